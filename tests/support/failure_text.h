// Failure messages as text, so that tests compare them with plain string equality.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace tvr::testing {

// The text of the runtime error a call throws, or "" when it returns.
template <typename Call> std::string failure_text(Call&& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// The message of any exception a call throws, or "no error" when it returns (a failed comparison
// then says plainly that nothing was thrown).
template <typename Call> std::string error_text(Call&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace tvr::testing
