#include "tests/engine/open_error_text.h"

namespace tvr::testing {

// ERROR_PATH_NOT_FOUND and ERROR_ACCESS_DENIED.
std::string missing_directory_open_error()
{
    return "Cannot open file (Windows error 3)";
}
std::string directory_open_error()
{
    return "Cannot open file (Windows error 5)";
}

} // namespace tvr::testing
