#include "core/open_file.h"

namespace tvr {

std::FILE* open_for_reading(const std::filesystem::path& path)
{
    return std::fopen(path.c_str(), "rb");
}

} // namespace tvr
