// The text of the runtime error a call throws, or "" when it returns: lets a table of cases compare
// failure messages with plain string equality.
#pragma once

#include <stdexcept>
#include <string>

namespace tvr::testing {

template <typename Call> std::string failure_text(Call&& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace tvr::testing
