#include "core/open_file.h"

namespace tvr {

std::FILE* open_for_reading(const std::filesystem::path& path)
{
    return _wfopen(path.c_str(), L"rb");
}

} // namespace tvr
