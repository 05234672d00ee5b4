// What tells a trace that holds nothing from a file that is no trace: a reading finds frames, marks,
// kinds it left out or the format's own header records, or it finds nothing at all.
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "tests/formats/written_trace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tvr {
namespace {

std::string random_bytes(std::size_t n)
{
    std::mt19937 random(7);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

TEST(NotATrace, EmptyTracesAreTracesAndOtherBytesAreNot)
{
    const Trace empty; // no frames: what a writer writes for a capture that held none
    struct Case {
        const TraceFormat& format;
        std::string bytes;
        bool trace;
        const char* what;
    } cases[] = {
        {asc_format(), written_trace(asc_format(), empty), true, "an ASC file of no frames"},
        {blf_format(), written_trace(blf_format(), empty), true, "a BLF file of no objects"},
        {trc_format(), written_trace(trc_format(), empty), true, "a TRC file of no frames"},
        {asc_format(), "date Mon Jan 4 10:00:00.000 am 2027\r\nbase hex timestamps absolute\r\n", true,
         "an ASC header"},
        {candump_format(), "(1.000000) can0 123#01\n", true, "one candump frame"},
        {candump_format(), "(1.000000) can7 123#01\n", true, "a candump frame on a bus not shown"},
        {asc_format(), "", false, "an empty ASC file"},
        {blf_format(), "", false, "a 0-byte BLF"},
        {candump_format(), "", false, "an empty candump log"},
        {trc_format(), "", false, "an empty TRC file"},
        {asc_format(), "hello\nthis is a letter\n", false, "text under an ASC name"},
        {candump_format(), "hello\nthis is a letter\n", false, "text read as candump"},
        {trc_format(), "hello\nthis is a letter\n", false, "text under a TRC name"},
        {blf_format(), written_trace(blf_format(), empty).substr(4), false, "a BLF without its signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(trace_evidence(read_trace_bytes(c.format, c.bytes).summary) != 0, c.trace);
    }
    // Random bytes under every readable name.
    for (const TraceFormat* f : trace_formats()) {
        if (!f->make_reader)
            continue;
        SCOPED_TRACE(std::string(f->name));
        EXPECT_EQ(trace_evidence(read_trace_bytes(*f, random_bytes(64 << 10)).summary), 0u);
    }
}

} // namespace
} // namespace tvr
