// Any bytes through the capability parser: it either throws its own error or returns fields that
// keep the rules it checks.
#include "core/protocol.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const tvr::CaptureInfo info = tvr::capture_info(data, size);
        if (size != tvr::capability_reply_size || info.timestamp_hz == 0 || info.capacity == 0 ||
            info.queued > info.capacity)
            std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
