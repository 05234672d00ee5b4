#include "core/formats/blf/blf_container.h"

#include "core/formats/blf/blf_layout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <zlib.h>

namespace tvr {

struct BlfDeflater::State {
    z_stream stream{};
    bool ready = false;
};

BlfDeflater::BlfDeflater(int level) : state_(std::make_unique<State>()), level_(level)
{
    if (level < 0 || level > 9)
        throw std::runtime_error("Invalid BLF compression level");
    if (level == 0)
        return;
    if (deflateInit(&state_->stream, level) != Z_OK)
        throw std::runtime_error("Cannot start BLF compression");
    state_->ready = true;
}

BlfDeflater::~BlfDeflater()
{
    if (state_->ready)
        deflateEnd(&state_->stream);
}

std::size_t BlfDeflater::append_container(std::string& out, std::string_view payload)
{
    const std::size_t at = out.size();
    std::size_t data_size = payload.size();
    if (level_ == 0) {
        out.resize(at + blf_container_header_size);
        out.append(payload);
    } else {
        z_stream& z = state_->stream;
        deflateReset(&z);
        uLong bound = deflateBound(&z, static_cast<uLong>(payload.size()));
        out.resize(at + blf_container_header_size + bound);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
        z.avail_in = static_cast<uInt>(payload.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at + blf_container_header_size);
        z.avail_out = static_cast<uInt>(bound);
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
            out.resize(at);
            throw std::runtime_error("BLF compression failed");
        }
        data_size = z.total_out;
        out.resize(at + blf_container_header_size + data_size);
    }
    const auto size = static_cast<std::uint32_t>(blf_container_header_size + data_size);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data() + at);
    std::memset(p, 0, blf_container_header_size);
    std::memcpy(p, "LOBJ", 4);
    blf_put16(p + 4, static_cast<std::uint16_t>(blf_base_header_size));
    blf_put16(p + 6, 1);
    blf_put32(p + 8, size);
    blf_put32(p + 12, blf_log_container);
    blf_put16(p + 16, level_ == 0 ? blf_uncompressed : blf_zlib);
    blf_put32(p + 24, static_cast<std::uint32_t>(payload.size()));
    out.append(size % 4, '\0');
    return size + size % 4;
}

struct BlfInflater::State {
    z_stream stream{};
    bool ready = false;
};

// zlib's state (some kilobytes) is made on the first container: the index keeps a reader copy for
// every block of a trace, and most of them never inflate anything.
BlfInflater::BlfInflater() = default;

BlfInflater::~BlfInflater()
{
    if (state_ && state_->ready)
        inflateEnd(&state_->stream);
}

void BlfInflater::inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                          std::size_t most, bool& whole)
{
    whole = false;
    out.clear();
    // CMF: deflate with a window of at most 32 KiB; FLG: no preset dictionary; both a multiple of 31.
    if (size < 2 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[0] * 256 + data[1]) % 31 != 0 ||
        (data[1] & 0x20))
        return;
    if (!state_) {
        auto state = std::make_unique<State>();
        // The zlib wrapper: the header is checked here as well, and zlib checks the trailing Adler-32
        // sum, so that a damaged container is told apart from one whose data only looks like objects.
        if (inflateInit2(&state->stream, 15) != Z_OK)
            throw std::runtime_error("Cannot start BLF decompression");
        state->ready = true;
        state_ = std::move(state);
    }
    z_stream& z = state_->stream;
    inflateReset(&z);
    constexpr std::size_t step = std::numeric_limits<uInt>::max();
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size < step ? size : step);
    // Room grows with what the data gives, up to `most`: a container that claims far more than its
    // data holds costs what the data holds, not what it claims.
    std::size_t have = 0;
    std::size_t want = std::min(most, std::max<std::size_t>(size * 4, 64 * 1024));
    for (;;) {
        out.resize(want);
        z.next_out = out.data() + have;
        z.avail_out = static_cast<uInt>(std::min(want - have, step));
        const int rc = ::inflate(&z, Z_FINISH);
        have = static_cast<std::size_t>(z.next_out - out.data());
        if (rc == Z_STREAM_END) {
            whole = true;
            break;
        }
        // Damaged data, the input's end before the stream's, or no more room allowed.
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || z.avail_out != 0 || want >= most)
            break;
        want = std::min(most, want * 2);
    }
    out.resize(have);
}

} // namespace tvr
