// Arbitrary bytes as a DBC file: reading either fails with a located error or gives a database the
// decoder can use on any frame.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<char> exact(data, data + size);
    std::shared_ptr<tvr::Database> db;
    try {
        db = std::make_shared<tvr::Database>(
            tvr::read_dbc(std::string_view(exact.data(), exact.size()), "f.dbc"));
    } catch (const tvr::DbcError& e) {
        if (e.line() == 0 || e.column() == 0)
            std::abort();
        return 0;
    }
    for (const tvr::DbcMessage& m : db->messages)
        for (const tvr::DbcSignal& s : m.signal_list)
            if (s.mux_switch && *s.mux_switch >= m.signal_list.size())
                std::abort();
    tvr::Decoder decoder;
    decoder.add(db);
    // Every message once, with the input's first bytes as payload and every length.
    tvr::Frame f{};
    if (size > 0) // an empty input may come with no data pointer at all
        std::memcpy(f.data, data, size < 64 ? size : 64);
    std::vector<tvr::DecodedSignal> out;
    for (const tvr::DecodedMessage& m : decoder.messages()) {
        f.id = m.message->can_id();
        f.flags = m.message->extended() ? tvr::Extended : 0;
        f.length = static_cast<std::uint8_t>(size % 65);
        out.clear();
        decoder.decode(f, out);
        for (const tvr::DecodedSignal& s : out)
            if (!s.signal || (s.in_frame && s.label() && s.label()->size() > size))
                std::abort();
        for (std::size_t i = 0; i < m.message->signal_list.size(); ++i)
            tvr::Decoder::decode_signal(m, i, f);
    }
    return 0;
}
