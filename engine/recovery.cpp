#include "engine/recovery.h"

#include "core/formats/local_zone.h"
#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace tvr {

namespace {

constexpr std::string_view prefix = "unsaved-capture-";

} // namespace

std::filesystem::path recovery_trace_path(const std::filesystem::path& folder, std::int64_t unix_ns)
{
    const std::int64_t seconds = unix_ns / 1'000'000'000;
    const std::optional<std::tm> local = local_calendar(seconds);
    char name[64];
    if (local)
        std::snprintf(name, sizeof name, "%s%04d-%02d-%02d_%02d-%02d-%02d", prefix.data(),
                      local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                      local->tm_sec);
    else
        std::snprintf(name, sizeof name, "%s%lld", prefix.data(), static_cast<long long>(seconds));
    std::filesystem::path path = folder / (std::string(name) + ".asc");
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(path, ec); ++n)
        path = folder / (std::string(name) + "-" + std::to_string(n) + ".asc");
    return path;
}

std::vector<std::filesystem::path> recovery_traces(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> traces;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".asc") && it->is_regular_file(ec))
            traces.push_back(it->path());
    }
    // The names hold the time: in name order they are in time order.
    std::sort(traces.begin(), traces.end());
    return traces;
}

std::filesystem::path save_for_recovery(Engine& engine, const std::filesystem::path& folder)
{
    // Stopped as Stop does (the recording closed); a failure of it is what the status says, and the
    // frames in memory are then the only whole copy: they are saved either way.
    try {
        if (engine.active() || engine.boot_waiting())
            engine.stop_capture();
        engine.join_worker();
        engine.collect();
        engine.finish_recording();
    } catch (const std::exception&) {
    }
    if (!engine.capture().dirty() || (engine.store().size() == 0 && engine.store().markers().empty()))
        return {};
    std::filesystem::create_directories(folder);
    std::filesystem::path path = recovery_trace_path(folder, unix_ns(engine.clock().wall_now()));
    engine.files().save_whole(path);
    return path;
}

} // namespace tvr
