// Pattern lists from arbitrary bytes: either a list whose canonical text parses back to the same
// patterns, or one of the four user-facing failures.
#include "core/filter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool known_failure(const char* what)
{
    return std::strcmp(what, "Use 1..8 hex digits per ID, with ? wildcards; separate IDs with commas") == 0 ||
           std::strcmp(what, "Invalid ID filter: use hexadecimal digits or ?") == 0 ||
           std::strcmp(what, "CAN ID exceeds 29 bits") == 0 ||
           std::strcmp(what, "A range runs from the lower ID to the higher one, for example 600-605") == 0;
}

void check_text(std::string_view text)
{
    std::vector<tvr::Pattern> list;
    try {
        list = tvr::patterns(text);
    } catch (const std::runtime_error& e) {
        if (!known_failure(e.what())) {
            std::abort();
        }
        return;
    }
    for (const tvr::Pattern& p : list) {
        // Wildcard digits carry no value, no fixed value exceeds 29 bits, and a range runs upwards.
        if (p.range ? p.mask != 0 || p.value > p.high || p.high > 0x1FFFFFFFu
                    : (p.value & ~p.mask) != 0 || p.value > 0x1FFFFFFFu) {
            std::abort();
        }
    }
    // The canonical text is ASCII and reads back as the same list.
    const std::u16string canonical = tvr::pattern_text(list);
    if (tvr::patterns(tvr::pattern_box_text(canonical)) != list) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exact-size copy so that any read past the text is seen.
    auto exact = std::make_unique<char[]>(size);
    if (size != 0) {
        std::memcpy(exact.get(), data, size);
    }
    check_text(std::string_view(exact.get(), size));

    // The same bytes as UTF-16 box text: anything non-ASCII must be refused before parsing.
    std::u16string box(size / 2, u'\0');
    for (std::size_t i = 0; i < box.size(); ++i) {
        box[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    try {
        const std::string narrow = tvr::pattern_box_text(box);
        for (char c : narrow) {
            if (static_cast<unsigned char>(c) > 0x7F) {
                std::abort();
            }
        }
        check_text(narrow);
    } catch (const std::runtime_error& e) {
        if (!known_failure(e.what())) {
            std::abort();
        }
    }
    return 0;
}
