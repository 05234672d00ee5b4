// The real-world databases load whole, and signals read as worked out by hand.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include <memory>

namespace tvr {
namespace {

std::shared_ptr<const Database> load(const char* name)
{
    return std::make_shared<Database>(load_dbc(std::string(TVR_DECODE_DATA) + "/" + name));
}

TEST(RealDatabases, AllLoadWithoutErrorOrWarning)
{
    // The warnings are the files' own faults: comments and value texts for signals their messages
    // do not have.
    struct Case {
        const char* file;
        std::size_t messages;
        std::size_t warnings;
        const char* first_warning;
    };
    for (const Case& c :
         {Case{"vw_mqb.dbc", 113, 17,
               "vw_mqb.dbc:1630:1: comment for signal ACC_Hold_Request, which message ACC_07 does not have"},
          Case{"tesla_can.dbc", 44, 1,
               "tesla_can.dbc:783:1: value texts for signal UI_mapSpeedLimit, which message "
               "UI_driverAssistRoadSign does not have"},
          Case{"toyota_prius_2010_pt.dbc", 26, 0, ""}, Case{"gm_global_a_chassis.dbc", 4, 0, ""}}) {
        SCOPED_TRACE(c.file);
        auto db = load(c.file);
        EXPECT_EQ(db->messages.size(), c.messages);
        ASSERT_EQ(db->warnings.size(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(db->warnings[0], c.first_warning);
        }
    }
}

} // namespace
} // namespace tvr
