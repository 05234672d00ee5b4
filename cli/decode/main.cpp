// tracelet-decode: signal values of recorded traces as CSV.
#include "cli/decode/decode_run.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return tvr::decode_cli::decode_main(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr,
                                        stdin);
}
