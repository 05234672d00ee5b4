// Small generated traces for the index tests: mixed classic, extended and CAN FD traffic on three
// buses, with marks, written by a format's own writer to files of a scratch folder; and checks of a
// source against a whole reading.
#pragma once

#include "core/formats/memory_output.h"
#include "core/formats/registry.h"
#include "core/formats/trace.h"
#include "core/frame_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tvr::test {

struct Scratch {
    Scratch()
    {
        dir = std::filesystem::temp_directory_path() /
              ("tvr-index-" + std::to_string(std::random_device()()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

// `count` frames at 1 us resolution; every frame takes one of 40 messages.
inline std::vector<Frame> traffic(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Frame> frames;
    frames.reserve(count);
    std::uint64_t time = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Frame f{};
        const std::uint32_t message = random() % 40;
        f.bus = static_cast<std::uint8_t>(message % 3);
        f.id = message < 30 ? 0x100 + message : 0x18DA0000 + message;
        if (message >= 30)
            f.flags |= Extended;
        if (message % 4 == 1) {
            f.flags |= FD | BRS;
            constexpr std::uint8_t fd_lengths[] = {12, 16, 20, 24, 32, 48, 64};
            f.length = fd_lengths[message % 7];
        } else {
            f.length = static_cast<std::uint8_t>(message % 9);
        }
        for (unsigned b = 0; b < f.length; ++b)
            f.data[b] = static_cast<std::uint8_t>(random());
        time += 1 + random() % 700;
        f.time = time;
        f.raw_tick = static_cast<std::uint32_t>(time);
        frames.push_back(f);
    }
    return frames;
}

// Writes frames[begin, end) with a mark before every `mark_every`-th frame.
inline std::string written(const TraceFormat& format, const std::vector<Frame>& frames, std::size_t begin,
                           std::size_t end, std::size_t mark_every, TraceRole role)
{
    MemoryOutput output;
    WriterSettings settings;
    settings.tick_hz = 1'000'000;
    settings.role = role;
    settings.start_unix_ns = 1'700'000'000'000'000'000;
    auto writer = format.make_writer(output, settings);
    writer->begin();
    writer->capture(true, 3);
    for (std::size_t i = begin; i < end; ++i) {
        if (mark_every != 0 && i % mark_every == mark_every / 2)
            writer->marker({0, frames[i].time, static_cast<std::uint32_t>(1 + i % 3)});
        writer->frame(frames[i]);
    }
    writer->stop("Stopped by the test");
    writer->finish();
    return output.bytes();
}

inline void save(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same fields of two frames that a reading gives meaning to.
inline bool same_frame(const Frame& a, const Frame& b)
{
    if (a.id != b.id || a.bus != b.bus || a.length != b.length || a.flags != b.flags || a.time != b.time ||
        a.marker_bits != b.marker_bits || a.is_tx() != b.is_tx() || a.pid != b.pid ||
        a.checksum != b.checksum || a.checksum_type != b.checksum_type || a.errors != b.errors)
        return false;
    for (unsigned i = 0; i < a.length; ++i)
        if (a.data[i] != b.data[i])
            return false;
    return true;
}

// The per-message figures a source gathered (count, first and last time) equal those of a whole
// reading.
inline void expect_messages_as_whole(const FrameSource& source, const Trace& whole)
{
    MessageSummaries expected;
    for (const Frame& f : whole.frames) {
        MessageSummary& m = expected[message_key(f)];
        if (m.count++ == 0)
            m.first_time = f.time;
        m.last_time = f.time;
    }
    const MessageSummaries messages = source.messages();
    ASSERT_EQ(messages.size(), expected.size());
    for (const auto& [key, m] : expected) {
        ASSERT_TRUE(messages.count(key));
        EXPECT_EQ(messages.at(key).count, m.count);
        EXPECT_EQ(messages.at(key).first_time, m.first_time);
        EXPECT_EQ(messages.at(key).last_time, m.last_time);
    }
}

} // namespace tvr::test
