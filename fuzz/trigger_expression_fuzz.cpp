// Start and stop conditions from arbitrary bytes: each either compiles or fails with an
// ExpressionError whose token lies inside the text, and a compiled condition takes every kind of
// input without fault.
#include "decode/dbc_reader.h"
#include "trigger/condition.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

std::shared_ptr<const tvr::Decoder> decoder()
{
    static const auto shared = [] {
        auto d = std::make_shared<tvr::Decoder>();
        d->add(std::make_shared<const tvr::Database>(
            tvr::read_dbc("BU_: ECU\n"
                          "BO_ 256 EngineData: 8 ECU\n"
                          " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16000] \"rpm\" ECU\n"
                          " SG_ GearPosition : 16|8@1+ (1,0) [0|7] \"\" ECU\n"
                          "BO_ 2147484160 Ext: 64 ECU\n"
                          " SG_ Wide : 500|12@0- (0.5,-3) [0|0] \"\" ECU\n"
                          "VAL_ 256 GearPosition 0 \"Park\" 1 \"Reverse\" ;\n",
                          "fuzz.dbc")));
        return std::shared_ptr<const tvr::Decoder>(d);
    }();
    return shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto exact = std::make_unique<char[]>(size);
    if (size != 0)
        std::memcpy(exact.get(), data, size);
    const std::string_view text(exact.get(), size);
    std::unique_ptr<tvr::TriggerCondition> condition;
    try {
        condition = tvr::condition_from_text(text, decoder());
    } catch (const tvr::ExpressionError& e) {
        if (e.at().begin > text.size() && size <= tvr::expression_text_limit)
            std::abort();
        (void)tvr::expression_error_text(text, e);
        return 0;
    }
    condition->set_clock(4000, 1'799'006'398'000'000'000, 3600);
    condition->arm(0);
    tvr::Frame frame{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        frame.id = i % 2 ? 0x100 : 0x200;
        frame.flags =
            static_cast<std::uint16_t>((i % 3 == 0 ? tvr::FD : 0) | (i % 4 == 0 ? tvr::Extended : 0));
        frame.bus = static_cast<std::uint8_t>(i % 3);
        frame.length = static_cast<std::uint8_t>(i % 3 == 0 ? 64 : i % 9);
        for (unsigned k = 0; k < frame.length; ++k)
            frame.data[k] = static_cast<std::uint8_t>(size * 31 + i * 7 + k);
        frame.time += 1000 * i;
        (void)condition->frame(frame);
        (void)condition->mark(i % 4, frame.time);
        (void)condition->loss(frame.time);
        (void)condition->at(frame.time + 1);
    }
    auto copy = condition->clone();
    (void)copy->at(0);
    return 0;
}
