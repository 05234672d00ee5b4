// Bus bit-rate settings as typed on the command line ("CAN1=500k/2M"): any text is read or refused
// with an error, and a rate that is read is one the load meter can use.
#include "analysis/bus_load.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tvr::BusRates rates;
    try {
        tvr::set_bus_rate(rates, text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const tvr::BusRate& r : rates.lanes)
        if (r.nominal == 0 || r.data == 0 || r.nominal > 100'000'000 || r.data > 100'000'000)
            std::abort();
    return 0;
}
