// Blocks for the retained lists, which reach a hundred megabytes in a long capture. The blocks ask
// the system for huge pages where it offers them, so that growing the lists does not spend most of
// its time taking page faults.
//
// Fresh memory still has to be cleared by the system before first use, and at full speed that
// clearing costs the collecting thread as much as the collecting itself. So the blocks come from a
// small reserve that a helper thread keeps filled with blocks the system has already cleared and
// handed out; a block given back refills the reserve first (a trimming capture reuses its memory) and
// goes back to the system once the reserve is full.
#pragma once

#include <cstddef>

namespace tvr {

namespace detail {

inline constexpr std::size_t large_block = std::size_t{2} << 20;
// Blocks the reserve keeps ready (16 MiB).
inline constexpr std::size_t reserve_blocks = 8;

// A block of large_block bytes, with undefined contents, and its return.
void* take_block();
void give_block(void* block) noexcept;

// Platform parts: a block of at least `bytes` (a multiple of large_block) and its release.
void* allocate_large(std::size_t bytes);
void free_large(void* block, std::size_t bytes) noexcept;

} // namespace detail

} // namespace tvr
