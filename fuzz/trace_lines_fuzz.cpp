// Any frame and rate either gives one well-formed line per writer or one of the known failure texts.
#include "core/formats/asc/asc_lines.h"
#include "core/formats/lin_csv/lin_csv_lines.h"
#include "core/text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

bool known_failure(std::string_view text)
{
    static constexpr std::string_view known[] = {
        "Invalid capture frame",
        "Invalid LIN frame",
        "CAN ID requires an explicit extended flag",
        "CAN FD cannot be RTR",
        "Invalid CAN FD payload length",
        "Invalid classic CAN flags/length",
        "Timestamp rate must be positive",
        "Invalid timestamp rate",
        "Invalid marker event",
    };
    for (std::string_view k : known)
        if (text == k)
            return true;
    return false;
}

// One line: printable text, a single "\r\n" at the very end.
void check_line(const std::string& line)
{
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
        std::abort();
    for (std::size_t i = 0; i + 2 < line.size(); ++i)
        if (line[i] < 0x20 || line[i] > 0x7E)
            std::abort();
}

template <typename Call> void run(Call call)
{
    try {
        check_line(call());
    } catch (const std::runtime_error& e) {
        if (!known_failure(e.what()))
            std::abort();
    }
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}
    template <typename T> T take()
    {
        T value{};
        const std::size_t n = size < sizeof(T) ? size : sizeof(T);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }

private:
    const std::uint8_t* data;
    std::size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    tvr::Frame f{};
    f.id = in.take<std::uint32_t>();
    f.bus = in.take<std::uint8_t>();
    f.length = in.take<std::uint8_t>();
    f.flags = in.take<std::uint16_t>();
    f.pid = in.take<std::uint8_t>();
    f.checksum = in.take<std::uint8_t>();
    f.checksum_type = in.take<std::uint8_t>();
    f.errors = in.take<std::uint8_t>();
    f.time = in.take<std::uint64_t>();
    f.marker_bits = in.take<std::uint8_t>();
    f.tx = (in.take<std::uint8_t>() & 1) != 0;
    const auto rate = in.take<std::uint32_t>();
    const auto number = in.take<std::uint32_t>();
    for (auto& byte : f.data)
        byte = in.take<std::uint8_t>();

    run([&] { return tvr::asc(f, rate); });
    run([&] { return tvr::lin_csv(f, rate); });
    run([&] { return tvr::asc_marker({0, f.time, number}, rate); });
    for (int base : {16, 10, 2}) {
        const std::string text = tvr::data_text(f, base);
        if (text.size() > 64 * 9)
            std::abort();
    }
    if (tvr::lin_errors(f).size() > 64)
        std::abort();
    return 0;
}
