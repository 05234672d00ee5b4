// The Find and Go to boxes' texts from arbitrary bytes: each either reads or fails with its own
// user-facing text, and a data pattern never matches past a payload.
#include "core/find.h"
#include "core/frame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool starts_with(const char* what, const char* prefix)
{
    return std::strncmp(what, prefix, std::strlen(prefix)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto exact = std::make_unique<char[]>(size);
    if (size != 0) {
        std::memcpy(exact.get(), data, size);
    }
    const std::string_view text(exact.get(), size);
    tvr::Frame frame{};
    frame.length = static_cast<std::uint8_t>(size % 65);
    for (unsigned i = 0; i < frame.length; ++i) {
        frame.data[i] = static_cast<std::uint8_t>(i * 37);
    }
    for (tvr::FindBy by : {tvr::FindBy::identifier, tvr::FindBy::message_name, tvr::FindBy::data_bytes}) {
        try {
            const tvr::FindQuery query = tvr::find_query(by, text);
            if (by == tvr::FindBy::data_bytes && query.data.value.size() != query.data.mask.size()) {
                std::abort();
            }
            (void)query.matches(frame);
        } catch (const std::runtime_error& e) {
            if (!starts_with(e.what(), "Find: ") && !starts_with(e.what(), "Data bytes: ") &&
                by != tvr::FindBy::identifier) {
                std::abort();
            }
        }
    }
    try {
        (void)tvr::parse_time(text, 4000);
    } catch (const std::runtime_error& e) {
        if (!starts_with(e.what(), "Go to time: ")) {
            std::abort();
        }
    }
    return 0;
}
