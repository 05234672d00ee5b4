// A simulated logger: the device side of the capture wire protocol for any of the known models,
// answering control transfers exactly as a transport would deliver them. Used by tests, benchmarks
// and the program's demo device.
//
// What it plays:
//   - identity: the bootloader identity while in the bootloader, the main identity otherwise;
//   - start main firmware (bootloader only): the transfer moves 0 bytes, then the device leaves the
//     bus and comes back after LoggerConfig::reboot_delay (measured on the injected clock) in main
//     firmware, with its main USB IDs;
//   - capabilities ("TVR3"), or a stall for a legacy device;
//   - capture control start/stop/teardown and acknowledge with 4-byte control replies;
//   - read batch ("TVB3"): the oldest queued frames that fit in 1024 bytes, numbered batches, the
//     loss counters, the queue level (including the batch's own frames) and status 1 while capture
//     runs, 0 after stop. A batch stays outstanding (and is sent again, unchanged, to a repeated
//     read) until the host acknowledges its sequence;
//   - legacy read (legacy devices): up to 64 queued classic frames as 16-byte records.
//
// Requests whose setup fields do not match the request table (direction, wValue, wIndex, wLength)
// are stalled, as is anything the current mode does not know (a bootloader answers only identity and
// start main; a legacy device stalls the capture requests).
//
// The queue holds at most `capacity` frames, counting the ones of the outstanding batch; a frame that
// arrives while the queue is full is counted in `lost`. `lost_aux` counts frames the bus controller
// overran before queueing them (overrun()). Both are cumulative from power-on. Frames are captured
// only while capture runs (always for a legacy device): CAN frames with LIN baud 0, LIN frames with a
// LIN baud; frames outside the advertised features, or that a legacy record cannot carry, are not
// captured at all. A capture start and a teardown empty the queue; a stop keeps it readable.
//
// Unplugged: while the device is off the bus every transfer returns no_device (-4, the USB library's
// "no device") and claims fail. Thread-safe: one lock around all state, so a host thread may read
// while a test thread feeds traffic, advances the clock or injects faults.
#pragma once

#include "core/control_transfer.h"
#include "core/device.h"
#include "core/frame.h"
#include "core/protocol.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace tvr::sim {

// The transfer outcome of a device that is not on the bus (LIBUSB_ERROR_NO_DEVICE).
inline constexpr int no_device = -4;
// A reply longer than the host's buffer (LIBUSB_ERROR_OVERFLOW).
inline constexpr int overflow = -8;

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A clock that moves only when told to; thread-safe.
class ManualClock {
public:
    std::chrono::steady_clock::time_point now() const;
    void advance(std::chrono::nanoseconds step);
    Clock clock(); // a Clock reading this object, which must outlive its users

private:
    mutable std::mutex lock_;
    std::chrono::steady_clock::time_point now_{};
};

// Produces the bus traffic the device sees. Called under the logger's lock before every transfer and
// by pump(), with the time since power-on; appends the frames received up to that time (raw_tick
// already set). Must not call back into the logger.
class TrafficSource {
public:
    virtual ~TrafficSource() = default;
    virtual void produce(std::chrono::nanoseconds since_power_on, std::uint32_t timestamp_hz,
                         std::vector<Frame>& out) = 0;
};

// A deterministic mix at a fixed rate: classic standard, classic extended, CAN FD with bit-rate switch
// (12 bytes), a remote request, and LIN on bus 0, in turn, with counting payloads.
class PatternTraffic : public TrafficSource {
public:
    explicit PatternTraffic(unsigned frames_per_second);
    void produce(std::chrono::nanoseconds since_power_on, std::uint32_t timestamp_hz,
                 std::vector<Frame>& out) override;
    // The n-th frame of the pattern (without raw_tick).
    static Frame pattern_frame(std::uint64_t n);

private:
    unsigned rate_;
    std::uint64_t produced_ = 0;
};

struct LoggerConfig {
    DeviceInfo main_identity;       // reported in main firmware
    DeviceInfo bootloader_identity; // reported in the bootloader
    bool starts_in_bootloader = false;
    bool legacy = false; // stalls capabilities, delivers 16-byte records
    // Main firmware keeps the bootloader USB IDs (the hardware 7 variant).
    bool main_keeps_bootloader_ids = false;
    std::uint16_t main_product_id = 0x0100;
    std::string product; // product string in main firmware
    std::string bootloader_product = "Nelvar Bootloader";
    std::string serial;
    std::vector<std::uint8_t> ports{1};
    std::uint32_t capture_features = capture_feature_extended | capture_feature_fd | capture_feature_lin;
    std::uint32_t timestamp_hz = 4000;
    std::uint32_t capacity = 4096; // frames the device queue holds
    std::uint16_t layout = layout_compact;
    std::uint32_t first_sequence = 1; // sequence of the first batch after power-on (never 0)
    std::uint32_t initial_lost = 0;   // loss counters at power-on
    std::uint32_t initial_lost_aux = 0;
    std::chrono::milliseconds reboot_delay{2000};
};

// The configuration of model `hardware_id` (any value; 1..26 are the known models): main firmware
// protocol 2.0 with CAN logging, bootloader protocol 1.0, every capture feature, compact batches,
// product string the model name, main product ID 0x0100 + hardware_id.
LoggerConfig model(unsigned hardware_id);

// What can go wrong with one transfer. Each fault fits only some requests (inject() checks):
enum class Fault {
    none,              // any request: answer normally (a placeholder in an attempt script)
    timeout,           // any request: the device does not answer (transfer_timeout); nothing changes
    stall,             // any request: the device rejects it (transfer_stall); nothing changes
    short_reply,       // replies with data: `bytes` fewer than the full reply
    long_reply,        // any request: `bytes` more than the reply (start main: moves bytes);
                       //   beyond the host's buffer the transfer fails with `overflow`
    wrong_magic,       // capabilities, read batch: "TVR2" / "TVB2"
    sequence_gap,      // read batch: a new batch skips `bytes` sequence numbers (default 1)
    counter_backwards, // read batch: `lost` drops by one for good (or `lost_aux` when lost is 0;
                       //   or queued exceeds capacity when both are 0)
    rate_change,       // read batch: the device's timestamp rate doubles from this batch on
    outside_features,  // read batch: the batch carries one frame of a kind the capabilities do not
                       //   advertise (CAN FD, else LIN, else extended)
    refused,           // acknowledge, capture control: control reply byte 0 is 0; nothing changes
    unplug,            // any request: the device leaves the bus (no_device) until plug()
};

struct FaultSpec {
    Fault fault = Fault::none;
    unsigned bytes = 1;              // short_reply, long_reply: by how much; sequence_gap: numbers skipped
    FaultSpec(Fault f) : fault(f) {} // NOLINT: a bare Fault reads naturally in scripts
    FaultSpec(Fault f, unsigned n) : fault(f), bytes(n) {}
};

// One transfer the device saw, for tests that check what the host sent.
struct TransferRecord {
    ControlSetup setup;
    unsigned timeout_ms = 0;
    int result = 0;
};

class Logger : public ControlEndpoint {
public:
    explicit Logger(LoggerConfig config, Clock clock = &std::chrono::steady_clock::now);
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Answers one control transfer: bytes moved, transfer_timeout, transfer_stall, no_device or
    // overflow. Throws std::invalid_argument when `buffer` is smaller than setup.length.
    int transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms) override;

    // Traffic. feed() offers frames as received from the bus, now; returns how many were captured
    // (queued or counted lost). A source, when set, is polled before every transfer and by pump().
    std::size_t feed(std::span<const Frame> frames);
    std::size_t feed(const Frame& frame) { return feed(std::span<const Frame>(&frame, 1)); }
    void set_source(std::unique_ptr<TrafficSource> source);
    void pump();
    void overrun(std::uint32_t frames); // the bus controller lost frames before queueing

    // Faults. fail_next appends one fault per coming transfer of `request` (Fault::none passes one
    // through); fail_always applies to every transfer of `request` until clear_faults().
    // Throws std::invalid_argument for a fault that does not fit the request. For example, two
    // time-outs and then a stall of the capabilities request, then normal answers:
    //   logger.fail_next(request_capabilities, {Fault::timeout, Fault::timeout, Fault::stall});
    //   logger.fail_next(request_identity, {{Fault::short_reply, 1}});  // an 11-byte identity
    void fail_next(std::uint8_t request, std::initializer_list<FaultSpec> attempts);
    void fail_always(std::uint8_t request, FaultSpec fault);
    void clear_faults();

    // The claim of the USB interface, for transport adapters: try_claim() fails while busy (another
    // program holds the device), while unplugged, or for the next `busy_claims` claims.
    void set_busy(bool held_elsewhere);
    void busy_claims(unsigned count);
    bool try_claim();
    void release();
    bool claimed() const;

    // The bus.
    void unplug();
    void plug(); // powers the device up again in its initial firmware, queue empty
    bool present() const;
    Device device() const; // the record a discovery would build (usb_id, ports, product, serial)
    std::uint32_t usb_id() const;

    // What the device did, for assertions.
    bool in_bootloader() const;
    bool capturing() const;
    std::uint16_t lin_baud() const;
    std::size_t queued() const;
    std::uint32_t lost() const;
    std::uint32_t lost_aux() const;
    std::uint32_t timestamp_hz() const;
    unsigned start_main_requests() const;
    unsigned claims() const;                       // successful claims so far
    std::vector<TransferRecord> transfers() const; // the last 4096 transfers, oldest first
    std::size_t transfer_count(std::uint8_t request) const;
    void clear_transfers();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tvr::sim
