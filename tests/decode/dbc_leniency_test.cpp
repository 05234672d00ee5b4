// DBC files as other tools write them: what the format's strict grammar refuses but the files in
// the wild hold is read, with a warning at line:column; what is no database is an error.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tvr {
namespace {

TEST(DbcLeniency, OddTokensLoadWithAWarning)
{
    struct Case {
        std::string text;
        std::string warning;          // the one warning expected
        const char* message;          // a message that must be there
        const char* signal = nullptr; // and a signal of it
    };
    const std::string bo = "BO_ 100 A: 8 X\n";
    const Case cases[] = {
        {"BO_ 1275 2017_5: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:1:10: the name 2017_5 starts with a digit", "2017_5", "S"},
        {bo + " SG_ 0_COUNTER : 0|4@1+ (1,0) [0|15] \"\" X\n",
         "t.dbc:2:6: the name 0_COUNTER starts with a digit", "A", "0_COUNTER"},
        {bo + " SG_ S m : 0|8@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:2:8: signal S: the multiplexer indicator 'm' has no value; the signal is read as always "
         "present",
         "A", "S"},
        {bo + " SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\nVAL_ 100 S 1.0 \"One\";\n",
         "t.dbc:3:12: the value 1.0 is written as a decimal; read as 1", "A", "S"},
        {"NS_ :\nCM_\nBA_DEF_\nBS_:\n" + bo, "t.dbc:1:5: the NS_ list starts at the left margin", "A"},
        {bo + "BO_ 100 B: 4 X\n",
         "t.dbc:2:1: message 0x64 (B) is defined again; the definition at line 1 is kept", "A"},
        {bo + " SG_ F : 0|32@1- (1,0) [0|0] \"\" X\nSIG_VALTYPE 100 F : 1;\n",
         "t.dbc:3:1: unknown statement SIG_VALTYPE skipped", "A", "F"},
        {bo + " SG_ Far : 56|16@1+ (1,0) [0|0] \"\" X\n",
         "t.dbc:2:2: signal Far needs 9 bytes, but message A is 8 bytes long; frames of that length do not "
         "hold it",
         "A", "Far"},
        {"BO_ 2048 Big: 8 X\n",
         "t.dbc:1:1: message Big has the standard identifier 0x800, above 0x7FF; it is read as the extended "
         "identifier 0x800 (extended)",
         "Big"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Database db;
        ASSERT_NO_THROW(db = read_dbc(c.text, "t.dbc"));
        EXPECT_EQ(db.warnings, std::vector<std::string>{c.warning});
        const DbcMessage* m = db.message(c.message);
        ASSERT_TRUE(m);
        if (c.signal) {
            EXPECT_TRUE(m->signal(c.signal));
        }
    }
}

TEST(DbcLeniency, WhatTheLenientReadingsMean)
{
    const Database db = read_dbc("NS_ :\nCM_\nBS_:\n"
                                 "BO_ 100 A: 8 X\n"
                                 " SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n"
                                 "BO_ 100 Again: 2 X\n"
                                 " SG_ Other : 0|8@1+ (1,0) [0|0] \"\" X\n"
                                 "BO_ 2048 Big: 8 X\n"
                                 "BO_ 200 Own: 8 X\n"
                                 "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\";\n"
                                 "BA_DEF_DEF_ \"VFrameFormat\" \"ExtendedCAN\";\n"
                                 "BA_ \"VFrameFormat\" BO_ 200 1;\n"
                                 "VAL_ 100 S 1.0 \"One\" 1e1 \"Ten\" -2.0 \"Minus\";\n",
                                 "t.dbc");
    // The first definition of 100 is kept, with its signal; the second is gone.
    ASSERT_EQ(db.messages.size(), 3u);
    EXPECT_EQ(db.message(100u)->name, "A");
    EXPECT_FALSE(db.message("Again"));
    const DbcSignal* s = db.message(100u)->signal("S");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s->values.find(1), "One");
    EXPECT_EQ(*s->values.find(10), "Ten");
    EXPECT_EQ(*s->values.find(-2), "Minus");
    // 2048 does not fit 11 bits: the extended identifier 0x800, and a frame with it decodes.
    EXPECT_TRUE(db.message("Big")->extended());
    EXPECT_EQ(db.message("Big")->can_id(), 0x800u);
    // Only a message's own frame format moves it; the default does not.
    EXPECT_FALSE(db.message(100u)->extended());
    EXPECT_TRUE(db.message("Own")->extended());
    // Warnings come in the order of the file.
    ASSERT_EQ(db.warnings.size(), 6u);
    EXPECT_TRUE(db.warnings[0].starts_with("t.dbc:1:5: the NS_ list")) << db.warnings[0];
    EXPECT_TRUE(db.warnings[1].starts_with("t.dbc:6:1: message 0x64 (Again)")) << db.warnings[1];
    EXPECT_TRUE(db.warnings[2].starts_with("t.dbc:8:1: message Big")) << db.warnings[2];
    EXPECT_TRUE(db.warnings[3].starts_with("t.dbc:13:12: the value 1.0")) << db.warnings[3];
    EXPECT_TRUE(db.warnings[4].starts_with("t.dbc:13:22: the value 1e1")) << db.warnings[4];
    EXPECT_EQ(db.warnings[5], "t.dbc:13:32: the value -2.0 is written as a decimal; read as -2");
}

TEST(DbcLeniency, WhatIsNoDatabaseIsAnError)
{
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "t.dbc:1:1: the file is empty: it holds no signal database"},
        {"\n  \r\n", "t.dbc:1:1: the file is empty: it holds no signal database"},
        {"VERSION \"\"\nNS_ :\n  CM_\n  BA_DEF_",
         "t.dbc:4:10: the file ends inside the NS_ list: it was cut short"},
    };
    for (const Case& c : cases) {
        try {
            read_dbc(c.text, "t.dbc");
            ADD_FAILURE() << "read without error: " << c.text;
        } catch (const DbcError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    const auto folder = std::filesystem::temp_directory_path();
    try {
        load_dbc(folder);
        ADD_FAILURE() << "a folder read as a database";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), folder.string() + " is a folder, not a signal database file");
    }
}

TEST(DbcLeniency, TextThatIsNotUtf8IsWindows1252)
{
    // Per mille, euro and en dash are 0x89, 0x80 and 0x96 in Windows-1252; Latin-1 has controls there.
    EXPECT_EQ(dbc_text_utf8("\x89 \x80 \x96 \xB0"), "\u2030 \u20AC \u2013 \u00B0");
    const Database db = read_dbc("BO_ 1 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\x89\" X\n", "t.dbc");
    EXPECT_EQ(db.messages[0].signal_list[0].unit, "\u2030");
}

} // namespace
} // namespace tvr
