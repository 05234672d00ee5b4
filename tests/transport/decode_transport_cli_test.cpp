// tracelet-decode --transport in-process: the rows of a small candump log with J1939 and ISO-TP
// traffic, what --j1939 and --isotp keep, a J1939 database's signals, and the refusals.
#include "cli/decode/decode_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace tvr {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(std::FILE* f)
{
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

Outcome run(const std::vector<std::string>& args)
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = decode_cli::decode_main(args, out, err, in);
    std::fclose(in);
    return {status, slurp(out), slurp(err)};
}

class TempFile {
public:
    TempFile(const std::string& text, const char* extension)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("tvr_transport_" + std::to_string(std::random_device{}()) + extension);
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// A DM1 broadcast, an OBD VIN request answered in three frames, a UDS request answered "pending",
// an ordinary J1939 frame, a UDS exchange on normal fixed 29-bit identifiers, and a stray
// consecutive frame on the second bus.
const char* const log_text = "(1700000000.000000) can0 1CECFF00#200A0002FFCAFE00\n"
                             "(1700000000.050000) can0 1CEBFF00#0104FF6E000003BE\n"
                             "(1700000000.100000) can0 1CEBFF00#02000201FFFFFFFF\n"
                             "(1700000000.200000) can0 7DF#0209020000000000\n"
                             "(1700000000.210000) can0 7E8#1014490201314731\n"
                             "(1700000000.215000) can0 7E0#3000000000000000\n"
                             "(1700000000.220000) can0 7E8#214A433534343452\n"
                             "(1700000000.225000) can0 7E8#2237323532333637\n"
                             "(1700000000.300000) can0 7E0#0322F190CCCCCCCC\n"
                             "(1700000000.310000) can0 7E8#037F2278CCCCCCCC\n"
                             "(1700000000.400000) can0 0CF00400#0000008000000000\n"
                             "(1700000000.450000) can0 18DA10F1#021003CCCCCCCCCC\n"
                             "(1700000000.460000) can0 18DAF110#065003003201F4CC\n"
                             "(1700000000.500000) can1 7E8#2337323532333637\n";

const std::string header = "time,bus,protocol,source,target,pgn_or_service,length,summary,data\n";
const std::string dm1 = "0.100000,1,J1939 BAM,00,FF,65226 DM1,10,\"MIL off, red stop off, amber warning on, "
                        "protect off; SPN 110 FMI 0 (above normal (most severe)) OC 3; SPN 190 FMI 2 "
                        "(erratic, intermittent or incorrect) OC 1\",04 FF 6E 00 00 03 BE 00 02 01\n";
const std::string vin_request = "0.200000,1,ISO-TP,7DF,,09 OBD vehicle information,2,VIN,09 02\n";
const std::string vin = "0.225000,1,ISO-TP,7E8,7E0,49 OBD vehicle information response,20,VIN "
                        "1G1JC5444R7252367,49 02 01 31 47 31 4A 43 35 34 34 34 52 37 32 35 32 33 36 37\n";
const std::string read = "0.300000,1,ISO-TP,7E0,7E8,22 ReadDataByIdentifier,3,F190 VIN,22 F1 90\n";
const std::string pending = "0.310000,1,ISO-TP,7E8,7E0,7F negative response,3,22 ReadDataByIdentifier "
                            "rejected: NRC 78 requestCorrectlyReceived-ResponsePending,7F 22 78\n";
const std::string session = "0.450000,1,ISO-TP,18DA10F1x,18DAF110x,10 DiagnosticSessionControl,2,03 "
                            "extendedDiagnosticSession,10 03\n";
const std::string session_answer = "0.460000,1,ISO-TP,18DAF110x,18DA10F1x,50 DiagnosticSessionControl "
                                   "response,6,\"03 extendedDiagnosticSession, P2 50 ms, P2* 5000 ms\",50 "
                                   "03 00 32 01 F4\n";
const std::string stray = "0.500000,2,ISO-TP,7E8,7E0,,8,consecutive frame 3 with no first frame,23 37 32 35 "
                          "32 33 36 37\n";

TEST(DecodeTransport, RowsNarrowedByProtocolAndPair)
{
    const TempFile log(log_text, ".log");
    const struct {
        std::vector<std::string> options;
        std::string rows;
    } cases[] = {
        {{"--transport"}, dm1 + vin_request + vin + read + pending + session + session_answer + stray},
        {{"--j1939"}, dm1},
        {{"--transport", "--isotp", "7E0:7E8"}, vin + read + pending + stray},
        {{"--isotp=18DA10F1x:18DAF110x", "--j1939"}, dm1 + session + session_answer},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(log.path());
        SCOPED_TRACE(args.front());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, header + c.rows);
        EXPECT_EQ(o.err, "");
    }
}

TEST(DecodeTransport, AJ1939DatabaseDecodesTheSignalsOfReassembledMessages)
{
    // CCVS1 from source 0x21 in a broadcast of 9 bytes: wheel speed 0x3200 / 256 = 50 km/h.
    const TempFile log("(1.000000) can0 1CECFF21#20090002FFF1FE00\n"
                       "(1.050000) can0 1CEBFF21#0100003204050607\n"
                       "(1.100000) can0 1CEBFF21#020809FFFFFFFFFF\n",
                       ".log");
    const Outcome o =
        run({"--transport", "--dbc", std::string(TVR_TRANSPORT_DATA) + "/j1939_demo.dbc", log.path()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, header +
                         "0.100000,1,J1939 BAM,21,FF,65265 CCVS1,9,WheelBasedVehicleSpeed 50 km/h,00 00 32 "
                         "04 05 06 07 08 09\n");
}

TEST(DecodeTransport, Refusals)
{
    const TempFile log(log_text, ".log");
    const TempFile not_a_trace("this is not a trace at all\n", ".log");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--transport", "--isotp", "7E0", log.path()}, 2, "Not an ISO-TP identifier pair: \"7E0\""},
        {{"--isotp"}, 2, "--isotp needs an identifier pair"},
        {{"--transport", "--wide", log.path()}, 2, "Choose one of"},
        {{"--transport"}, 2, "Give at least one trace file"},
        {{"--transport", not_a_trace.path()}, 1, "is not a trace this program reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

} // namespace
} // namespace tvr
