#include "engine/retained_memory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace tvr::detail {

void* allocate_large(std::size_t bytes)
{
    void* block = std::aligned_alloc(large_block, bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    ::madvise(block, bytes, MADV_HUGEPAGE); // only advice: without huge pages the block still works
    return block;
}

void free_large(void* block, std::size_t) noexcept
{
    std::free(block);
}

} // namespace tvr::detail
