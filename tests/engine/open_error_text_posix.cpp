#include "tests/engine/open_error_text.h"

namespace tvr::testing {

std::string missing_directory_open_error()
{
    return "Cannot open file (No such file or directory, error 2)";
}
std::string directory_open_error()
{
    return "Cannot open file (Is a directory, error 21)";
}

} // namespace tvr::testing
