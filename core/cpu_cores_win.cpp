#include "core/cpu_cores.h"

#include <windows.h>

#include <bitset>
#include <thread>

namespace tvr {

unsigned usable_cores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        const auto count = std::bitset<sizeof(DWORD_PTR) * 8>(process).count();
        return static_cast<unsigned>(count);
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

} // namespace tvr
