#include "core/formats/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tvr {
namespace {

namespace fs = std::filesystem;

TEST(Registry, LooksUpByPathAndByName)
{
    ASSERT_FALSE(trace_formats().empty());
    EXPECT_EQ(trace_formats().front(), &default_format());
    EXPECT_EQ(default_format().name, "ASC");
    for (const TraceFormat* format : trace_formats()) {
        SCOPED_TRACE(std::string(format->name));
        ASSERT_FALSE(format->extensions.empty());
        for (std::string_view extension : format->extensions) {
            std::string upper(extension);
            for (char& c : upper)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            EXPECT_EQ(format_for_path("/data.d/run" + std::string(extension)), format);
            EXPECT_EQ(format_for_path("RUN" + upper), format);
            EXPECT_EQ(format_named(extension), format);
            EXPECT_EQ(format_named(extension.substr(1)), format);
        }
        EXPECT_EQ(format_named(format->name), format);
        EXPECT_EQ(format_for_filter(format->filter), format);
        EXPECT_TRUE(format->make_reader || format->make_writer);
    }
    for (const char* path : {"run", "/data.d/run", "run.", "run.as", "run.\xC3\xA4sc", ".hidden"})
        EXPECT_EQ(format_for_path(path), nullptr) << path;
    EXPECT_EQ(format_named(""), nullptr);
    EXPECT_EQ(format_named("zip"), nullptr);
    EXPECT_EQ(extension_of("/a.b/Run.ASC"), ".asc");
    EXPECT_EQ(extension_of("run"), "");
}

// Every recording format names its parts with its own extension, and reads those names back.
TEST(Registry, PartNamesForEveryRecordingFormat)
{
    for (const TraceFormat* format : trace_formats()) {
        if (!format->records)
            continue;
        const std::string extension(format->extensions.front());
        SCOPED_TRACE(extension);
        EXPECT_EQ(&recording_format("run" + extension), format);
        for (std::uint32_t number : {1u, 12u, 9999u, 10000u, 999999999u}) {
            const fs::path part = part_path("/data/run" + extension, number);
            std::string stem;
            std::uint32_t read = 0;
            ASSERT_TRUE(parse_part_name(part, stem, read)) << part;
            EXPECT_EQ(stem, "run");
            EXPECT_EQ(read, number);
            EXPECT_EQ(part.extension().string(), extension);
        }
        EXPECT_EQ(part_path("/data/run" + extension, 7), fs::path("/data/run_0007" + extension));
    }
    // A chosen extension that cannot hold a recording records the default format.
    EXPECT_EQ(part_path("/data/trace.csv", 1), fs::path("/data/trace_0001.asc"));
    EXPECT_EQ(part_path("/data/trace", 1), fs::path("/data/trace_0001.asc"));
    std::string stem;
    std::uint32_t number = 0;
    for (const char* name : {"run.asc", "run_001.asc", "run_00001.asc", "run_0000.asc", "run_12a4.asc",
                             "run_0001", "run_1234567890.asc"})
        EXPECT_FALSE(parse_part_name(name, stem, number)) << name;
}

TEST(Registry, DialogFilters)
{
    const std::vector<std::string> open = open_filters();
    ASSERT_GE(open.size(), 2u);
    EXPECT_EQ(open.front().rfind("All traces (*.asc", 0), 0u) << open.front();
    EXPECT_EQ(open[1], "ASC trace (*.asc)");
    for (const std::string& filter : export_filters(CarriesLin))
        EXPECT_TRUE(format_for_filter(filter)->can_carry(CarriesLin)) << filter;
    const std::vector<std::string> can = export_filters(CarriesCan);
    EXPECT_EQ(can.front(), "ASC trace (*.asc)");
    for (const std::string& filter : can)
        EXPECT_NE(filter, "LIN trace CSV (*.csv)");
}

} // namespace
} // namespace tvr
