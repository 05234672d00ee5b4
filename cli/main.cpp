// tracelet-record: unattended recording of a logger's traffic to numbered ASC parts.
#include "cli/arguments.h"
#include "cli/record.h"
#include "usb/scan.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    try {
        args = tvr::cli::program_arguments(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tracelet-record: %s\n", error.what());
        return 2;
    }
    tvr::cli::System system;
    system.scan = [] { return tvr::scan(); };
    return tvr::cli::record_main(args, system);
}
