// A list of retained values (frames, list indices, rows) kept in fixed 2 MiB blocks. A stored value
// never moves: growing costs no copies and no second buffer, and a reference stays valid until the
// value is dropped. Dropping the oldest values only advances the start and releases whole blocks.
#pragma once

#include "engine/retained_memory.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace tvr {

template <class T> class ChunkedList {
    static_assert(std::is_trivially_copyable_v<T>, "values are stored as plain bytes");

public:
    using value_type = T;
    static constexpr std::size_t block_values = detail::large_block / sizeof(T);

    // Random-access iterators; `Const` chooses a read-only one.
    template <bool Const> class basic_iterator {
        using List = std::conditional_t<Const, const ChunkedList, ChunkedList>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        basic_iterator() = default;
        basic_iterator(List* list, std::size_t at) : list(list), at(at) {}
        operator basic_iterator<true>() const { return {list, at}; }

        reference operator*() const { return (*list)[at]; }
        pointer operator->() const { return &(*list)[at]; }
        reference operator[](difference_type n) const { return (*list)[at + static_cast<std::size_t>(n)]; }
        basic_iterator& operator++() { return ++at, *this; }
        basic_iterator operator++(int) { return {list, at++}; }
        basic_iterator& operator--() { return --at, *this; }
        basic_iterator operator--(int) { return {list, at--}; }
        basic_iterator& operator+=(difference_type n) { return at += static_cast<std::size_t>(n), *this; }
        basic_iterator& operator-=(difference_type n) { return at -= static_cast<std::size_t>(n), *this; }
        friend basic_iterator operator+(basic_iterator i, difference_type n) { return i += n; }
        friend basic_iterator operator+(difference_type n, basic_iterator i) { return i += n; }
        friend basic_iterator operator-(basic_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const basic_iterator& a, const basic_iterator& b)
        {
            return static_cast<difference_type>(a.at) - static_cast<difference_type>(b.at);
        }
        friend bool operator==(const basic_iterator& a, const basic_iterator& b) { return a.at == b.at; }
        friend auto operator<=>(const basic_iterator& a, const basic_iterator& b) { return a.at <=> b.at; }

    private:
        List* list = nullptr;
        std::size_t at = 0;
    };
    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;

    ChunkedList() = default;
    ChunkedList(const ChunkedList&) = delete;
    ChunkedList& operator=(const ChunkedList&) = delete;
    ChunkedList(ChunkedList&& other) noexcept { swap(other); }
    ChunkedList& operator=(ChunkedList&& other) noexcept
    {
        ChunkedList(std::move(other)).swap(*this);
        return *this;
    }
    ~ChunkedList() { release(); }

    void swap(ChunkedList& other) noexcept
    {
        blocks.swap(other.blocks);
        std::swap(head, other.head);
        std::swap(count, other.count);
        std::swap(next, other.next);
        std::swap(limit, other.limit);
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }

    const T& operator[](std::size_t i) const { return at(head + i); }
    T& operator[](std::size_t i) { return at(head + i); }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[count - 1]; }
    T& back() { return (*this)[count - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, count}; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, count}; }

    void push_back(const T& value)
    {
        if (next == limit)
            grow();
        std::memcpy(static_cast<void*>(next), &value, sizeof(T));
        ++next;
        ++count;
    }

    // Appends `n` values in as few copies as the blocks allow.
    void append(const T* values, std::size_t n)
    {
        while (n > 0) {
            if (next == limit)
                grow();
            const std::size_t room = static_cast<std::size_t>(limit - next);
            const std::size_t part = n < room ? n : room;
            std::memcpy(static_cast<void*>(next), values, part * sizeof(T));
            next += part;
            count += part;
            values += part;
            n -= part;
        }
    }

    // Drops the oldest `n` values (at most size()); value i + n becomes value i.
    void drop_front(std::size_t n)
    {
        if (n >= count) {
            clear();
            return;
        }
        head += n;
        count -= n;
        std::size_t whole = head / block_values;
        if (whole > 0) {
            for (std::size_t b = 0; b < whole; ++b)
                detail::give_block(blocks[b]);
            blocks.erase(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(whole));
            head -= whole * block_values;
        }
    }

    // Drops every value and gives the memory back.
    void clear()
    {
        release();
        blocks.clear();
        blocks.shrink_to_fit();
        head = 0;
        count = 0;
        next = limit = nullptr;
    }

    // Drops the values after the first `n`, keeping the memory for new ones.
    void truncate(std::size_t n)
    {
        if (n >= count)
            return;
        count = n;
        const std::size_t end = head + count;
        // Keep the block that holds the new end (or the first block when empty), release the rest.
        const std::size_t keep = end == 0 ? (blocks.empty() ? 0 : 1) : (end - 1) / block_values + 1;
        for (std::size_t b = keep; b < blocks.size(); ++b)
            detail::give_block(blocks[b]);
        blocks.resize(keep);
        if (blocks.empty()) {
            next = limit = nullptr;
            return;
        }
        T* last = blocks.back();
        next = last + (end - (keep - 1) * block_values);
        limit = last + block_values;
    }

    // Bytes held in blocks, counting their unused room.
    std::size_t reserved_bytes() const { return blocks.size() * detail::large_block; }

private:
    T& at(std::size_t position) const { return blocks[position / block_values][position % block_values]; }

#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    void
    grow()
    {
        blocks.push_back(static_cast<T*>(detail::take_block()));
        next = blocks.back();
        limit = next + block_values;
    }

    void release()
    {
        for (T* block : blocks)
            detail::give_block(block);
    }

    std::vector<T*> blocks; // value at position p (from the first block's start) is in block p / block_values
    std::size_t head = 0;   // position of value 0
    std::size_t count = 0;
    T* next = nullptr; // where the next value goes; equals `limit` when the last block is full
    T* limit = nullptr;
};

} // namespace tvr
