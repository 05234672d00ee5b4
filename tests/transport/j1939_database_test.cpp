// A J1939 database matches frames by PGN whatever their source and priority, both as single frames
// and as transport messages; a database not marked J1939 keeps exact identifiers.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/j1939/j1939_transport.h"
#include "decode/transport/transport_csv.h"
#include "transport_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace tvr {
namespace {

using namespace test;

// Parses the DBC file again on each call, so two tests do not share a Database. The directory
// comes from the macro TVR_TRANSPORT_DATA, which the build has to define.
std::shared_ptr<const Database> demo_database()
{
    return std::make_shared<Database>(load_dbc(std::string(TVR_TRANSPORT_DATA) + "/j1939_demo.dbc"));
}

// EEC1 (PGN 61444) with engine speed 0x3E80 * 0.125 = 2000 rpm in bytes 3-4.
Frame eec1(std::uint8_t priority, std::uint8_t source)
{
    // The signal is little-endian: 0x80 comes first, then 0x3E, giving 0x3E80 = 16000. The last
    // two arguments are the time, 0 here, and the priority.
    return j1939(0xF004, 0xFF, source, {0, 0, 0, 0x80, 0x3E, 0, 0, 0}, 0, priority);
}

TEST(J1939Database, MessagesMatchByPgnFromAnySourceAndPriority)
{
    Decoder d;
    d.add(demo_database());
    // The four frames carry the same PGN and data and differ in priority and source, so a lookup
    // that compared whole identifiers could not find them all.
    for (const Frame& f : {eec1(3, 0xFE), eec1(3, 0x00), eec1(6, 0x17), eec1(0, 0x3D)}) {
        SCOPED_TRACE(f.id);
        std::vector<DecodedSignal> out;
        const DecodedMessage* m = d.decode(f, out);
        // Has to be an ASSERT: the next line dereferences m, which is null when nothing matched.
        ASSERT_TRUE(m);
        EXPECT_EQ(m->message->name, "EEC1");
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0].value, 2000);
    }
    // PDU1 parameter groups match whatever their destination; other PGNs and 11-bit frames do not.
    Frame other = eec1(3, 0x00);
    // 0xF005 is the PGN right after EEC1's 0xF004; priority, destination and source stay the same,
    // so the PGN alone has to rule the frame out.
    other.id = j1939_identifier(3, 0xF005, 0xFF, 0x00);
    Frame standard = eec1(3, 0x00);
    // 0x7FE fits in 11 bits, and clearing the flags makes the frame a standard one, which has no
    // room for a PGN.
    standard.id = 0x7FE;
    standard.flags = 0;
    EXPECT_FALSE(d.find(other));
    EXPECT_FALSE(d.find(standard));
}

TEST(J1939Database, OnlyMarkedDatabasesMatchByPgn)
{
    // 2364540158 is 0x8CF004FE: bit 31 marks an extended identifier in a DBC file, and the
    // remaining 0x0CF004FE is priority 3, PGN 0xF004, source 0xFE.
    const char* base = "VERSION \"\"\nBU_: E\nBO_ 2364540158 EEC1: 8 E\n SG_ EngineSpeed : 24|16@1+ "
                       "(0.125,0) [0|8031] \"rpm\" E\n";
    struct Case {
        const char* what;
        std::string tail;
        bool matches;
    };
    // A BA_ line gives an enum value by its index from 0, so 3 selects J1939PG and 1 ExtendedCAN,
    // while the BA_DEF_DEF_ line names the default by its text.
    const Case cases[] = {
        {"no marking", "", false},
        {"the message's VFrameFormat",
         "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\",\"J1939PG\";\n"
         "BA_ \"VFrameFormat\" BO_ 2364540158 3;\n",
         true},
        {"the VFrameFormat default",
         "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\",\"J1939PG\";\n"
         "BA_DEF_DEF_ \"VFrameFormat\" \"J1939PG\";\n",
         true},
        {"an extended CAN message",
         "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\",\"J1939PG\";\n"
         "BA_ \"VFrameFormat\" BO_ 2364540158 1;\n",
         false},
        {"the network's ProtocolType", "BA_DEF_ \"ProtocolType\" STRING;\nBA_ \"ProtocolType\" \"J1939\";\n",
         true},
        {"another ProtocolType", "BA_DEF_ \"ProtocolType\" STRING;\nBA_ \"ProtocolType\" \"CANopen\";\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder d;
        d.add(std::make_shared<Database>(read_dbc(std::string(base) + c.tail, "t.dbc")));
        EXPECT_TRUE(d.find(eec1(3, 0xFE))); // the exact identifier always
        // Priority 6 and source 0x17 both differ from the identifier in the DBC text, so this
        // frame can be found by its PGN and not by its exact identifier.
        EXPECT_EQ(d.find(eec1(6, 0x17)) != nullptr, c.matches);
    }
}

TEST(J1939Database, ATransportMessageIsDecodedByItsPgnAndWrittenAsCsv)
{
    Decoder d;
    d.add(demo_database());
    Keep keep;
    J1939Transport tp(keep, ticks_per_second);
    std::vector<TransportMessage> seen;
    struct Rows final : TransportSink {
        const Decoder* decoder;
        std::string csv;
        void message(const TransportMessage& m) override { append_transport_row(csv, m, 1000, decoder); }
    } rows;
    // Must be set before the first feed, since message() passes this pointer on and the struct
    // gives it no initial value.
    rows.decoder = &d;
    J1939Transport to_csv(rows, ticks_per_second);
    // CCVS1 (65265) of 9 bytes in a broadcast from 0x21: wheel speed 0x3200 / 256 = 50 km/h.
    const Frame frames[] = {
        j1939(0xEC00, 0xFF, 0x21, {32, 9, 0, 2, 0xFF, 0xF1, 0xFE, 0x00}, 1500),
        j1939(0xEB00, 0xFF, 0x21, {1, 0x00, 0x00, 0x32, 0x04, 0x05, 0x06, 0x07}, 1550),
        j1939(0xEB00, 0xFF, 0x21, {2, 0x08, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1600),
    };
    std::uint64_t n = 0;
    for (const Frame& f : frames)
        to_csv.feed(f, n++);
    // The row carries the time of the last packet, 1600 ticks at 1000 per second. The two packets
    // hold 14 bytes, and the announced size of 9 cuts off the five 0xFF of padding.
    EXPECT_EQ(rows.csv, "1.600000,1,J1939 BAM,21,FF,65265 CCVS1,9,WheelBasedVehicleSpeed 50 km/h,"
                        "00 00 32 04 05 06 07 08 09\n");
    std::string without;
    // Leaves out the decoder argument. The expected row still names CCVS1, so that name does not
    // depend on the database; the signal column is what stays empty.
    struct Plain final : TransportSink {
        std::string* csv;
        void message(const TransportMessage& m) override { append_transport_row(*csv, m, 1000); }
    } plain;
    plain.csv = &without;
    J1939Transport bare(plain, ticks_per_second);
    // Restarts the frame numbers so that the second transport sees the same input as the first.
    n = 0;
    for (const Frame& f : frames)
        bare.feed(f, n++);
    EXPECT_EQ(without, "1.600000,1,J1939 BAM,21,FF,65265 CCVS1,9,,00 00 32 04 05 06 07 08 09\n");
}

} // namespace
} // namespace tvr
