// tracelet-convert: a trace from one format to another.
#include "cli/arguments.h"
#include "cli/convert/convert_run.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return tvr::convert_cli::convert_main(std::vector<std::string>(argv + 1, argv + argc), stdin, stdout,
                                          stderr);
}
