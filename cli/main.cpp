// tracelet-record: unattended recording of a logger's traffic to numbered ASC parts.
#include "cli/record.h"
#include "usb/scan.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    tvr::cli::System system;
    system.scan = [] { return tvr::scan(); };
    return tvr::cli::record_main(args, system);
}
