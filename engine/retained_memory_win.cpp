#include "engine/retained_memory.h"

#include <new>

namespace tvr::detail {

void* allocate_large(std::size_t bytes)
{
    return ::operator new(bytes);
}

void free_large(void* block, std::size_t) noexcept
{
    ::operator delete(block);
}

} // namespace tvr::detail
