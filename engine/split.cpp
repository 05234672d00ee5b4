#include "engine/capture.h"

namespace tvr {

std::uint64_t split_bytes(int choice)
{
    switch (choice) {
    case split_8mb:
        return 8'388'608;
    case split_250k_frames:
        return std::uint64_t{1} << 40; // only the frame limit starts new parts
    default:
        return 33'554'432;
    }
}

std::uint64_t Choices::split_size() const
{
    return split_bytes(split_choice());
}

} // namespace tvr
