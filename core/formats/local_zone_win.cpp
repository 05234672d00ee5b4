#include "core/formats/local_zone.h"

namespace tvr {

std::optional<std::tm> local_calendar(std::int64_t unix_s)
{
    const auto t = static_cast<std::time_t>(unix_s);
    std::tm out{};
    if (::localtime_s(&out, &t) != 0)
        return std::nullopt;
    return out;
}

} // namespace tvr
