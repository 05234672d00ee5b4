#include "cli/convert/std_streams.h"

#include <unistd.h>

namespace tvr::convert_cli {

void binary_streams(std::FILE*, std::FILE*) {}

bool is_terminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace tvr::convert_cli
