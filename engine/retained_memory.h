// Storage for the retained lists, which reach a hundred megabytes in a long capture. Large blocks ask
// the system for huge pages where it offers them, so that growing the lists does not spend most of
// its time taking page faults.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tvr {

namespace detail {

inline constexpr std::size_t large_block = std::size_t{2} << 20;

// Platform parts: a block of at least `bytes` (a multiple of large_block) and its release.
void* allocate_large(std::size_t bytes);
void free_large(void* block, std::size_t bytes) noexcept;

} // namespace detail

template <class T> struct RetainedAllocator {
    using value_type = T;

    RetainedAllocator() = default;
    template <class U> RetainedAllocator(const RetainedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detail::large_block)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(detail::allocate_large(rounded(bytes)));
    }

    void deallocate(T* block, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < detail::large_block)
            ::operator delete(block);
        else
            detail::free_large(block, rounded(bytes));
    }

    friend bool operator==(const RetainedAllocator&, const RetainedAllocator&) = default;

private:
    static std::size_t rounded(std::size_t bytes)
    {
        return (bytes + detail::large_block - 1) / detail::large_block * detail::large_block;
    }
};

// A vector of retained values (frames, indices, rows).
template <class T> using RetainedVector = std::vector<T, RetainedAllocator<T>>;

} // namespace tvr
