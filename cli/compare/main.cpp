// tracelet-compare: what differs between two traces.
#include "cli/compare/compare_run.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return tvr::compare_cli::compare_main(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
