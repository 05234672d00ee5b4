#include "cli/convert/std_streams.h"

#include <fcntl.h>
#include <io.h>

namespace tvr::convert_cli {

void binary_streams(std::FILE* in, std::FILE* out)
{
    _setmode(_fileno(in), _O_BINARY);
    _setmode(_fileno(out), _O_BINARY);
}

bool is_terminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

} // namespace tvr::convert_cli
