// Logger files with diagnostic traffic: every answer of the two ECUs in the unfinalized file decodes
// (one on an OBD identifier, one found from its first and consecutive frames, the tester's frames
// not being in the file), with the time-outs at its end where the ECU's first frames go unanswered;
// the finalized file's OBD-II answers decode to values.
#include "cli/decode/decode_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

namespace tvr {
namespace {

const std::string mf4_dir = TVR_MF4_DATA;

std::string transport_csv(const std::string& file)
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = decode_cli::decode_main({"--transport", mf4_dir + "/" + file}, out, err, in);
    EXPECT_EQ(status, 0);
    std::string text;
    std::rewind(out);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        text.append(buf, n);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return text;
}

// Rows by "source service: fault or first words of the summary".
std::map<std::string, int> kinds(const std::string& csv)
{
    std::map<std::string, int> out;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted)
                cells.push_back(std::exchange(cell, {}));
            else
                cell += c;
        }
        cells.push_back(cell);
        const std::string& summary = cells.at(7);
        out[cells.at(3) + " " + cells.at(5) + ": " + summary.substr(0, summary.find(' '))]++;
    }
    return out;
}

TEST(TransportRealFiles, DiagnosticAnswersOfLoggerFilesDecode)
{
    const std::map<std::string, int> unfinalized = kinds(transport_csv("logger_unfinalized_00000170.MF4"));
    const std::map<std::string, int> expected = {
        {"7BB 62 ReadDataByIdentifier response: 0100", 150},
        {"7EC 62 ReadDataByIdentifier response: 0101", 120},
        {"7EC 62 ReadDataByIdentifier response: N_Bs", 30},
    };
    EXPECT_EQ(unfinalized, expected);

    const std::map<std::string, int> finalized = kinds(transport_csv("logger_finalized_00000005.MF4"));
    int values = 0;
    for (const auto& [kind, count] : finalized) {
        EXPECT_EQ(kind.rfind("7E8 41 OBD current data response: ", 0), 0u) << kind;
        values += count;
    }
    EXPECT_EQ(values, 541);
    EXPECT_GT(finalized.count("7E8 41 OBD current data response: engine"), 0u);
}

} // namespace
} // namespace tvr
