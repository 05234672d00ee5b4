// Reading DBC files: every grammar element from one hand-written file (Latin-1, CRLF, sections out
// of order), and a table of errors with their place and what was expected.
#include "decode/dbc_reader.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvr {
namespace {

Database grammar()
{
    return load_dbc(std::string(TVR_DECODE_DATA) + "/grammar.dbc");
}

TEST(DbcReader, ReadsEveryGrammarElement)
{
    const Database db = grammar();
    EXPECT_EQ(db.file, "grammar.dbc");
    EXPECT_EQ(db.version, "1.2 test");
    EXPECT_EQ(db.comment, "The network's comment");
    EXPECT_TRUE(db.warnings.empty()) << db.warnings.front();
    ASSERT_EQ(db.nodes.size(), 3u);
    EXPECT_EQ(db.nodes[0].name, "Engine");
    EXPECT_EQ(db.nodes[0].comment, "Engine control unit");
    ASSERT_EQ(db.nodes[0].attributes.size(), 1u);
    EXPECT_EQ(std::get<double>(db.nodes[0].attributes[0].value), 16);
    ASSERT_EQ(db.value_tables.size(), 1u);
    EXPECT_EQ(db.value_tables[0].first, "Gears");
    EXPECT_EQ(*db.value_tables[0].second.find(3), "Drive");
    ASSERT_EQ(db.attributes.size(), 1u);
    EXPECT_EQ(std::get<std::string>(db.attributes[0].value), "CAN FD");

    // Sorted by identifier: the standard one, the extended one, the holder of loose signals.
    ASSERT_EQ(db.messages.size(), 3u);
    const DbcMessage& engine = db.messages[0];
    EXPECT_EQ(engine.id, 100u);
    EXPECT_FALSE(engine.extended());
    EXPECT_EQ(engine.name, "EngineData");
    EXPECT_EQ(engine.length, 8u);
    EXPECT_EQ(engine.transmitter, "Engine");
    EXPECT_EQ(engine.transmitters, (std::vector<std::string>{"Engine", "Tester"}));
    EXPECT_EQ(engine.comment, "Sent every 100 ms.\nSays \"hello\" across two lines; with a semicolon");
    EXPECT_EQ(engine.cycle_time_ms, 100.0);
    EXPECT_FALSE(engine.fd);

    const DbcSignal& t = engine.signal_list[0];
    EXPECT_EQ(t.name, "Temperature");
    EXPECT_EQ(t.layout.start_bit, 0);
    EXPECT_EQ(t.layout.length, 8);
    EXPECT_EQ(t.layout.order, ByteOrder::Intel);
    EXPECT_EQ(t.layout.type, ValueType::Signed);
    EXPECT_EQ(t.layout.factor, 0.5);
    EXPECT_EQ(t.layout.offset, -40);
    EXPECT_EQ(t.minimum, -104);
    EXPECT_EQ(t.maximum, 23.5);
    EXPECT_EQ(t.unit, "\xC2\xB0"
                      "C"); // Latin-1 degree sign, now UTF-8
    EXPECT_EQ(t.receivers, (std::vector<std::string>{"Gateway", "Tester"}));
    EXPECT_EQ(t.comment, "Comment before its message: sections come in any order");
    EXPECT_EQ(t.start_value, 80.0);
    EXPECT_EQ(*t.values.find(-1), "Sensor fault");
    EXPECT_EQ(*t.values.find(127), "Not available");
    EXPECT_EQ(t.values.find(0), nullptr);
    const DbcSignal& speed = engine.signal_list[1];
    EXPECT_EQ(speed.layout.order, ByteOrder::Motorola);
    EXPECT_EQ(speed.layout.start_bit, 23);
    EXPECT_EQ(speed.layout.type, ValueType::Unsigned);
    EXPECT_EQ(engine.signal_list[2].receivers, (std::vector<std::string>{"Gateway", "Tester"}));
    EXPECT_EQ(engine.signal_list[1].start_value, 0.0); // the default

    const DbcMessage& fd = db.messages[1];
    EXPECT_EQ(fd.id, 0x99000000u);
    EXPECT_TRUE(fd.extended());
    EXPECT_EQ(fd.can_id(), 0x19000000u);
    EXPECT_EQ(fd.length, 64u);
    EXPECT_TRUE(fd.fd);             // VFrameFormat given by its index, 5: ExtendedCAN_FD
    EXPECT_FALSE(fd.cycle_time_ms); // the default, 0, means none
    EXPECT_EQ(fd.comment, "");
    EXPECT_EQ(fd.signal("Pressure")->comment, "Only when Mode is 1");
    EXPECT_EQ(fd.signal("Ratio")->layout.type, ValueType::Float32);
    EXPECT_EQ(fd.signal("Precise")->layout.type, ValueType::Float64);

    auto index = [&](const char* name) {
        return static_cast<std::size_t>(fd.signal(name) - fd.signal_list.data());
    };
    const DbcSignal& mode = *fd.signal("Mode");
    EXPECT_TRUE(mode.multiplexor);
    EXPECT_FALSE(mode.mux_switch);
    EXPECT_EQ(*mode.values.find(2), "Level");
    struct Mux {
        const char* signal;
        const char* multiplexor;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    for (const Mux& m : {Mux{"Pressure", "Mode", {{1, 1}}}, Mux{"Level", "Mode", {{2, 2}}},
                         Mux{"Sub", "Mode", {{3, 3}}}, Mux{"Deep", "Sub", {{4, 7}, {10, 10}}}}) {
        SCOPED_TRACE(m.signal);
        const DbcSignal& s = *fd.signal(m.signal);
        ASSERT_TRUE(s.mux_switch);
        EXPECT_EQ(*s.mux_switch, index(m.multiplexor));
        ASSERT_EQ(s.mux_ranges.size(), m.ranges.size());
        for (std::size_t i = 0; i < m.ranges.size(); ++i) {
            EXPECT_EQ(s.mux_ranges[i].low, m.ranges[i].first);
            EXPECT_EQ(s.mux_ranges[i].high, m.ranges[i].second);
        }
    }
    EXPECT_TRUE(fd.signal("Sub")->multiplexor);
    EXPECT_EQ(db.messages[2].name, "VECTOR__INDEPENDENT_SIG_MSG");
}

TEST(DbcReader, LineEndsAndEncodingsReadTheSame)
{
    std::ifstream in(std::string(TVR_DECODE_DATA) + "/grammar.dbc", std::ios::binary);
    std::string crlf_latin1((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lf_utf8 = dbc_text_utf8(crlf_latin1);
    std::erase(lf_utf8, '\r');
    const Database a = read_dbc(crlf_latin1, "a.dbc");
    const Database b = read_dbc("\xEF\xBB\xBF" + lf_utf8, "b.dbc");
    ASSERT_EQ(a.messages.size(), b.messages.size());
    EXPECT_EQ(a.messages[0].signal_list[0].unit, b.messages[0].signal_list[0].unit);
    EXPECT_EQ(a.messages[0].comment, b.messages[0].comment);
    // UTF-8 is kept as it is, not read as Latin-1 a second time.
    EXPECT_EQ(dbc_text_utf8("\xC3\xA4"), "\xC3\xA4");
    EXPECT_EQ(dbc_text_utf8("\xE4"), "\xC3\xA4");
}

TEST(DbcReader, ErrorsNameThePlaceAndWhatWasExpected)
{
    const std::string ok = "BO_ 100 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"BO_ 100 Foo 8 X\n", "t.dbc:1:13: expected ':' after the message name, found '8'"},
        {"\n  SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:2:3: expected SG_ only in the lines after its message's BO_"},
        {"BO_ 1 A: 8 X\n SG_ S : 0|8@2+ (1,0) [0|0] \"\" X\n",
         "t.dbc:2:14: expected the byte order, 1 (Intel) or 0 (Motorola), found '2'"},
        {"BO_ 1 A: 8 X\n SG_ S : 0|8@1* (1,0) [0|0] \"\" X\n",
         "t.dbc:2:15: expected '+' (unsigned) or '-' (signed) after the byte order, found '*'"},
        {"BO_ 1 A: 8 X\n SG_ S : 0|65@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:2:12: expected the signal length in bits (1..64), found '65'"},
        {"BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ T x1 : 8|8@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:3:8: expected a multiplexer indicator (M, m<value> or m<value>M) or ':', found 'x1'"},
        {"BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0 \"\" X\n",
         "t.dbc:2:28: expected ']' after the maximum, found a text"},
        {"BO_ 1 A: 80 X\n", "t.dbc:1:10: expected the message length in bytes (0..64), found '80'"},
        {ok + "CM_ SG_ 100 S \"never closed;\n\nBO_ 2 B: 8 X\n",
         "t.dbc:3:15: expected '\"' to close the text that starts here"},
        {"CM_ \"\xC3\xA4\xC3\xB6\" x\n", "t.dbc:1:10: expected ';' to end the comment, found 'x'"},
        {"CM_ \"\xE4\xF6\" x\n", "t.dbc:1:10: expected ';' to end the comment, found 'x'"}, // Latin-1
        {"CM_ XX_ 1 \"a\";\n",
         "t.dbc:1:5: expected a comment text or BU_, BO_, SG_ or EV_ after CM_, found 'XX_'"},
        {ok + "VAL_ 100 S 0 \"zero\" junk\n",
         "t.dbc:3:21: expected ';' to end the value texts, found 'junk'"},
        {"BA_DEF_ BO_ \"A\" NUMBER 0 1;\n",
         "t.dbc:1:17: expected the attribute type INT, HEX, FLOAT, STRING or ENUM, found 'NUMBER'"},
        {"SIG_VALTYPE_ 100 S : 3;\n",
         "t.dbc:1:22: expected the value type 0 (integer), 1 (float) or 2 (double), found '3'"},
        {"SG_MUL_VAL_ 100 S M 5-2;\n", "t.dbc:1:1: expected a range whose last value is not below its first"},
        {"123\n", "t.dbc:1:1: expected a section keyword such as BO_, SG_, CM_ or VAL_, found '123'"},
        {"BO_ 4294967296 A: 8 X\n", "t.dbc:1:5: expected a message identifier, found '4294967296'"},
        // Checks that need the whole file.
        {ok + " SG_ S : 8|8@1+ (1,0) [0|0] \"\" X\n", "t.dbc:3:2: signal S is defined twice in message A"},
        {ok + " SG_ T m1 : 8|8@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:3:2: expected a multiplexor signal (M) in message A for the multiplexed signal T"},
        {ok + " SG_ F : 8|16@1+ (1,0) [0|0] \"\" X\nSIG_VALTYPE_ 100 F : 1;\n",
         "t.dbc:3:2: signal F: A float signal is 32 bits long, not 16"},
        {ok + " SG_ T : 8|8@1+ (1,0) [0|0] \"\" X\nSG_MUL_VAL_ 100 S T 1-1;\nSG_MUL_VAL_ 100 T S 1-1;\n",
         "t.dbc:2:2: signal S is multiplexed by itself through its multiplexors"},
    };
    for (const Case& c : cases) {
        try {
            read_dbc(c.text, "t.dbc");
            ADD_FAILURE() << "read without error: " << c.text;
        } catch (const DbcError& e) {
            EXPECT_EQ(e.what(), c.error) << c.text;
            EXPECT_EQ(e.file(), "t.dbc");
        }
    }
}

TEST(DbcReader, FrameFormatsMarkCanFdAndExtendedMessages)
{
    const Database db =
        read_dbc("BO_ 256 Plain: 8 X\n"
                 "BO_ 257 ExtendedByFormat: 8 X\n"
                 "BO_ 259 FdByFormat: 64 X\n"
                 "BO_ 2147483906 Taken: 8 X\n"
                 "BO_ 258 Clash: 8 X\n"
                 "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"reserved\","
                 "\"J1939PG\",\"StandardCAN_FD\",\"ExtendedCAN_FD\";\n"
                 "BA_ \"VFrameFormat\" BO_ 257 1;\n"
                 "BA_ \"VFrameFormat\" BO_ 259 \"StandardCAN_FD\";\n"
                 "BA_ \"VFrameFormat\" BO_ 258 \"ExtendedCAN\";\n",
                 "f.dbc");
    const DbcMessage* plain = db.message("Plain");
    const DbcMessage* extended = db.message("ExtendedByFormat");
    EXPECT_FALSE(plain->extended());
    EXPECT_FALSE(plain->fd);
    EXPECT_TRUE(extended->extended());
    EXPECT_EQ(extended->can_id(), 257u);
    EXPECT_EQ(db.message(0x80000101u), extended); // still found by its identifier, now extended
    EXPECT_TRUE(db.message("FdByFormat")->fd);
    EXPECT_FALSE(db.message("FdByFormat")->extended());
    // 258 cannot become 0x80000102: that identifier is another message's.
    EXPECT_FALSE(db.message("Clash")->extended());
    EXPECT_EQ(db.warnings,
              (std::vector<std::string>{"f.dbc:5:1: message Clash has an extended frame format, but its "
                                        "extended identifier 0x102 (extended) is another message's; it "
                                        "stays a standard one"}));
}

TEST(DbcReader, ForgivesWhatRealFilesDo)
{
    // Unknown sections are skipped whole, strings with ';' inside them too; a missing ';' before the
    // next statement is forgiven; references to what the file lacks load the rest with a warning.
    const Database db = read_dbc("VERSION \"\"\n"
                                 "FUTURE_SECTION_ 1 2 \"a;b\" 3;\n"
                                 "FILTER\n"
                                 "BO_ 1 A: 8 X\n"
                                 " SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n"
                                 "CM_ BO_ 1 \"no semicolon\"\n"
                                 "CM_ SG_ 1 Missing \"for no signal\";\n"
                                 "VAL_ 7 S 1 \"for no message\";\n"
                                 "BA_ \"Undefined\" BO_ 1 5;\n",
                                 "r.dbc");
    ASSERT_EQ(db.messages.size(), 1u);
    EXPECT_EQ(db.messages[0].comment, "no semicolon");
    ASSERT_EQ(db.messages[0].attributes.size(), 1u);
    EXPECT_EQ(db.warnings, (std::vector<std::string>{
                               "r.dbc:2:1: unknown statement FUTURE_SECTION_ skipped",
                               "r.dbc:7:1: comment for signal Missing, which message A does not have",
                               "r.dbc:8:1: value texts for message 0x7, which the file does not define"}));
    EXPECT_THROW(load_dbc("/nonexistent/x.dbc"), std::runtime_error);
}

} // namespace
} // namespace tvr
