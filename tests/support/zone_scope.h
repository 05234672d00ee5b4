// Sets the process's local time zone (the TZ variable, as the C library reads it) for a test's
// lifetime, so that dates written as local time are the same on every machine.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tvr::testing {

class ZoneScope {
public:
    explicit ZoneScope(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            before_ = old;
        set(tz);
    }
    ~ZoneScope() { set(before_ ? before_->c_str() : nullptr); }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    static void set(const char* tz)
    {
#ifdef _WIN32
        ::_putenv_s("TZ", tz ? tz : "");
        ::_tzset();
#else
        if (tz)
            ::setenv("TZ", tz, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
#endif
    }

    std::optional<std::string> before_;
};

// Central European time with its daylight saving rule, written out so that no zone database is needed.
inline constexpr const char* central_european_zone = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace tvr::testing
