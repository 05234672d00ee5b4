#include "sim/logger.h"

#include "sim/encode.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace tvr::sim {

namespace {

constexpr std::size_t log_limit = 4096;
constexpr std::size_t legacy_records_per_read = legacy_read_size / 16;

bool valid_baud(std::uint16_t baud)
{
    return baud == 0 || baud == 9600 || baud == 19200;
}

bool has_data_stage(std::uint8_t request)
{
    return request != request_start_main;
}

void check_fits(std::uint8_t request, const FaultSpec& spec, std::uint32_t capture_features)
{
    bool fits = true;
    switch (spec.fault) {
    case Fault::none:
    case Fault::timeout:
    case Fault::stall:
    case Fault::long_reply:
    case Fault::unplug:
        break;
    case Fault::short_reply:
        fits = has_data_stage(request);
        break;
    case Fault::wrong_magic:
        fits = request == request_capabilities || request == request_read_batch;
        break;
    case Fault::sequence_gap:
        fits = request == request_read_batch && spec.bytes > 0;
        break;
    case Fault::counter_backwards:
    case Fault::rate_change:
        fits = request == request_read_batch;
        break;
    case Fault::outside_features: {
        constexpr std::uint32_t all = capture_feature_extended | capture_feature_fd | capture_feature_lin;
        fits = request == request_read_batch && (capture_features & all) != all;
        break;
    }
    case Fault::refused:
        fits = request == request_acknowledge_batch || request == request_capture_control;
        break;
    }
    if (!fits)
        throw std::invalid_argument("simulated fault does not fit request " + std::to_string(request));
}

// A frame of a kind the capture features do not cover.
Frame unadvertised_frame(std::uint32_t features, std::uint32_t tick)
{
    Frame f{};
    f.raw_tick = tick;
    if (!(features & capture_feature_fd)) {
        f.id = 0x123;
        f.flags = FD;
        f.length = 12;
    } else if (!(features & capture_feature_lin)) {
        f.id = 0x10;
        f.flags = LIN;
        f.length = 2;
    } else {
        f.id = 0x1ABCDE;
        f.flags = Extended;
        f.length = 8;
    }
    return f;
}

} // namespace

struct Logger::State {
    LoggerConfig config;
    Clock clock;
    mutable std::mutex lock;

    // Bus and firmware.
    std::chrono::steady_clock::time_point powered_at{};
    bool on_bus = true;
    std::optional<std::chrono::steady_clock::time_point> back_at; // rebooting into main firmware
    bool bootloader = false;

    // Capture.
    bool capturing = false;
    std::uint16_t baud = 0;
    std::deque<Frame> queue;
    std::uint32_t lost = 0;
    std::uint32_t lost_aux = 0;
    std::uint32_t hz = 0;
    std::uint32_t next_seq = 1;
    bool counters_invalid = false; // the next batch reports more queued frames than capacity
    struct Outstanding {
        std::uint32_t sequence = 0;
        std::size_t queued_frames = 0; // frames of the queue's front that the batch carries
        std::vector<std::uint8_t> bytes;
    };
    std::optional<Outstanding> outstanding;
    std::optional<std::uint32_t> last_acked;

    // Faults and claims.
    std::map<std::uint8_t, std::deque<FaultSpec>> scripts;
    std::map<std::uint8_t, FaultSpec> always;
    bool busy = false;
    unsigned busy_count = 0;
    bool claimed = false;
    unsigned claims = 0;
    unsigned start_main_count = 0;

    // Traffic and records.
    std::unique_ptr<TrafficSource> source;
    std::vector<Frame> produced;
    std::deque<TransferRecord> log;
    std::map<std::uint8_t, std::size_t> counts;

    void power_on(std::chrono::steady_clock::time_point now, bool in_bootloader)
    {
        powered_at = now;
        on_bus = true;
        back_at.reset();
        bootloader = in_bootloader;
        capturing = false;
        baud = 0;
        queue.clear();
        lost = config.initial_lost;
        lost_aux = config.initial_lost_aux;
        hz = config.timestamp_hz;
        next_seq = config.first_sequence == 0 ? 1 : config.first_sequence;
        counters_invalid = false;
        outstanding.reset();
        last_acked.reset();
        claimed = false;
    }

    std::uint32_t usb_id() const
    {
        if (bootloader || config.main_keeps_bootloader_ids)
            return bootloader_usb_id;
        return make_usb_id(maker_vendor_id, config.main_product_id);
    }

    void leave_bus()
    {
        on_bus = false;
        claimed = false;
    }

    // Brings a rebooting device back once its delay has passed, then lets the traffic arrive.
    void settle()
    {
        const auto now = clock();
        if (back_at && now >= *back_at)
            power_on(now, false);
        if (source && on_bus && !bootloader) {
            produced.clear();
            source->produce(now - powered_at, hz, produced);
            for (const Frame& f : produced)
                capture(f);
        }
    }

    bool captures(const Frame& f) const
    {
        if (!on_bus || bootloader)
            return false;
        if (config.legacy)
            return fits_legacy_record(f);
        if (!capturing || (baud != 0) != f.is_lin())
            return false;
        const std::uint32_t features = config.capture_features;
        if ((f.flags & FD) && !(features & capture_feature_fd))
            return false;
        if ((f.flags & LIN) && !(features & capture_feature_lin))
            return false;
        return !(f.flags & Extended) || (features & capture_feature_extended);
    }

    bool capture(const Frame& f)
    {
        if (!captures(f))
            return false;
        if (queue.size() >= config.capacity)
            ++lost;
        else
            queue.push_back(f);
        return true;
    }

    FaultSpec next_fault(std::uint8_t request)
    {
        auto script = scripts.find(request);
        if (script != scripts.end() && !script->second.empty()) {
            FaultSpec f = script->second.front();
            script->second.pop_front();
            return f;
        }
        auto persistent = always.find(request);
        return persistent != always.end() ? persistent->second : FaultSpec(Fault::none);
    }

    // The setup fields each request must carry; anything else is stalled.
    static bool well_formed(const ControlSetup& s)
    {
        switch (s.request) {
        case request_identity:
            return s.request_type == request_type_in && s.value == 0 && s.index == 0 &&
                   s.length == identity_reply_size;
        case request_start_main:
            return s.request_type == request_type_out && s.value == 1 && s.index == 0 && s.length == 0;
        case request_legacy_read:
            return s.request_type == request_type_in && s.value == 0 && s.index == 0 &&
                   s.length == legacy_read_size;
        case request_capabilities:
            return s.request_type == request_type_in && s.value == 0 && s.index == 0 &&
                   s.length == capability_reply_size;
        case request_read_batch:
            return s.request_type == request_type_in && s.value == 0 && s.index == 0 &&
                   s.length == batch_max_size;
        case request_acknowledge_batch:
            return s.request_type == request_type_in && s.length == control_reply_size;
        case request_capture_control:
            return s.request_type == request_type_in && s.length == control_reply_size &&
                   (s.value == 1 || (s.value <= 2 && s.index == 0));
        default:
            return false;
        }
    }

    bool answers(std::uint8_t request) const
    {
        if (bootloader)
            return request == request_identity || request == request_start_main;
        switch (request) {
        case request_identity:
            return true;
        case request_legacy_read:
            return config.legacy;
        case request_capabilities:
        case request_read_batch:
        case request_acknowledge_batch:
        case request_capture_control:
            return !config.legacy;
        default:
            return false; // start main in main firmware
        }
    }

    std::vector<std::uint8_t> identity() const
    {
        const auto bytes = encode_identity(bootloader ? config.bootloader_identity : config.main_identity);
        return {bytes.begin(), bytes.end()};
    }

    std::vector<std::uint8_t> capabilities(const FaultSpec& fault) const
    {
        CapabilityFields fields;
        fields.info = {hz,
                       config.capture_features,
                       config.capacity,
                       lost,
                       lost_aux,
                       static_cast<std::uint32_t>(queue.size())};
        fields.layout = config.layout;
        if (fault.fault == Fault::wrong_magic)
            fields.magic[3] = '2';
        const auto bytes = encode_capabilities(fields);
        return {bytes.begin(), bytes.end()};
    }

    std::vector<std::uint8_t> read_batch(const FaultSpec& fault)
    {
        const bool alters = fault.fault == Fault::sequence_gap || fault.fault == Fault::counter_backwards ||
                            fault.fault == Fault::rate_change || fault.fault == Fault::outside_features;
        if (outstanding && !alters)
            return outstanding->bytes; // not acknowledged yet: the same batch again
        outstanding.reset();

        std::uint32_t sequence = next_seq;
        if (fault.fault == Fault::sequence_gap)
            for (unsigned i = 0; i < fault.bytes; ++i)
                sequence = next_sequence(sequence);
        next_seq = next_sequence(sequence);
        if (fault.fault == Fault::rate_change)
            hz = hz <= 0x7FFFFFFF ? hz * 2 : hz + 1;
        if (fault.fault == Fault::counter_backwards) {
            if (lost > 0)
                --lost;
            else if (lost_aux > 0)
                --lost_aux;
            else
                counters_invalid = true;
        }

        // The oldest frames that fit, leaving room for an extra record when one is asked for.
        const std::size_t room =
            batch_max_size -
            (fault.fault == Fault::outside_features ? record_header_size + fixed_payload_size : 0);
        std::vector<Frame> frames;
        std::size_t size = batch_header_size;
        for (const Frame& f : queue) {
            const std::size_t need = record_size(f, config.layout);
            if (size + need > room)
                break;
            size += need;
            frames.push_back(f);
        }
        std::size_t from_queue = frames.size();
        if (fault.fault == Fault::outside_features) {
            // The extra frame never entered the queue, yet the queue level must cover every record of
            // the batch. When the batch would carry a full queue, one queued frame waits for the next
            // batch, so the level stays within the capacity and the extra frame is the only fault.
            if (from_queue > 0 && from_queue == queue.size() && queue.size() >= config.capacity) {
                frames.pop_back();
                --from_queue;
            }
            frames.push_back(
                unadvertised_frame(config.capture_features, frames.empty() ? 0 : frames.back().raw_tick));
        }

        BatchHeader header;
        header.sequence = sequence;
        header.lost = lost;
        header.lost_aux = lost_aux;
        header.layout = config.layout;
        header.timestamp_hz = hz;
        header.status = capturing ? 1 : 0;
        header.queued = static_cast<std::uint32_t>(std::max(queue.size(), frames.size()));
        if (counters_invalid) {
            header.queued = std::max<std::uint32_t>(config.capacity + 1, header.queued);
            counters_invalid = false;
        }
        outstanding = Outstanding{sequence, from_queue, encode_batch(header, frames)};
        return outstanding->bytes;
    }

    std::vector<std::uint8_t> control(bool accepted) const
    {
        const auto bytes = encode_control_reply(accepted);
        return {bytes.begin(), bytes.end()};
    }

    std::vector<std::uint8_t> acknowledge(const ControlSetup& setup, const FaultSpec& fault)
    {
        if (fault.fault == Fault::refused)
            return control(false);
        const std::uint32_t sequence = acknowledged_sequence(setup);
        if (outstanding && outstanding->sequence == sequence) {
            queue.erase(queue.begin(),
                        queue.begin() + static_cast<std::ptrdiff_t>(outstanding->queued_frames));
            outstanding.reset();
            last_acked = sequence;
            return control(true);
        }
        return control(last_acked == sequence); // a repeated acknowledgement is harmless
    }

    std::vector<std::uint8_t> capture_control(const ControlSetup& setup, const FaultSpec& fault)
    {
        if (fault.fault == Fault::refused)
            return control(false);
        switch (static_cast<CaptureCommand>(setup.value)) {
        case CaptureCommand::start:
            if (!valid_baud(setup.index) ||
                (setup.index != 0 && !(config.capture_features & capture_feature_lin)))
                return control(false);
            capturing = true;
            baud = setup.index;
            queue.clear();
            outstanding.reset();
            break;
        case CaptureCommand::stop:
            capturing = false;
            break;
        case CaptureCommand::teardown:
            capturing = false;
            queue.clear();
            outstanding.reset();
            break;
        }
        return control(true);
    }

    std::vector<std::uint8_t> legacy_read()
    {
        const std::size_t n = std::min(queue.size(), legacy_records_per_read);
        std::vector<Frame> frames(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(n));
        return encode_legacy(frames);
    }

    int answer(const ControlSetup& setup, std::span<std::uint8_t> buffer, const FaultSpec& fault)
    {
        switch (fault.fault) {
        case Fault::timeout:
            return transfer_timeout;
        case Fault::stall:
            return transfer_stall;
        case Fault::unplug:
            leave_bus();
            return no_device;
        default:
            break;
        }
        if (!well_formed(setup) || !answers(setup.request))
            return transfer_stall;

        if (setup.request == request_start_main) {
            ++start_main_count;
            leave_bus();
            back_at = clock() + config.reboot_delay;
            return fault.fault == Fault::long_reply ? static_cast<int>(fault.bytes) : 0;
        }

        std::vector<std::uint8_t> reply;
        switch (setup.request) {
        case request_identity:
            reply = identity();
            break;
        case request_capabilities:
            reply = capabilities(fault);
            break;
        case request_read_batch:
            reply = read_batch(fault);
            if (fault.fault == Fault::wrong_magic)
                reply[3] = '2';
            break;
        case request_acknowledge_batch:
            reply = acknowledge(setup, fault);
            break;
        case request_capture_control:
            reply = capture_control(setup, fault);
            break;
        default:
            reply = legacy_read();
            break;
        }
        if (fault.fault == Fault::short_reply)
            reply.resize(reply.size() - std::min<std::size_t>(fault.bytes, reply.size()));
        if (fault.fault == Fault::long_reply)
            reply.resize(reply.size() + fault.bytes, 0);
        if (reply.size() > setup.length)
            return overflow;
        std::copy(reply.begin(), reply.end(), buffer.begin());
        return static_cast<int>(reply.size());
    }
};

Logger::Logger(LoggerConfig config, Clock clock) : state_(std::make_unique<State>())
{
    state_->config = std::move(config);
    state_->clock = std::move(clock);
    state_->power_on(state_->clock(), state_->config.starts_in_bootloader);
}

Logger::~Logger() = default;

int Logger::transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer, unsigned timeout_ms)
{
    if (buffer.size() < setup.length)
        throw std::invalid_argument("control transfer buffer is smaller than wLength");
    std::lock_guard hold(state_->lock);
    State& s = *state_;
    s.settle();
    int result = no_device;
    if (s.on_bus)
        result = s.answer(setup, buffer, s.next_fault(setup.request));
    s.log.push_back({setup, timeout_ms, result});
    if (s.log.size() > log_limit)
        s.log.pop_front();
    ++s.counts[setup.request];
    return result;
}

std::size_t Logger::feed(std::span<const Frame> frames)
{
    std::lock_guard hold(state_->lock);
    state_->settle();
    std::size_t captured = 0;
    for (const Frame& f : frames)
        captured += state_->capture(f) ? 1 : 0;
    return captured;
}

void Logger::set_source(std::unique_ptr<TrafficSource> source)
{
    std::lock_guard hold(state_->lock);
    state_->source = std::move(source);
}

void Logger::pump()
{
    std::lock_guard hold(state_->lock);
    state_->settle();
}

void Logger::overrun(std::uint32_t frames)
{
    std::lock_guard hold(state_->lock);
    state_->lost_aux += frames;
}

void Logger::fail_next(std::uint8_t request, std::initializer_list<FaultSpec> attempts)
{
    std::lock_guard hold(state_->lock);
    for (const FaultSpec& f : attempts)
        check_fits(request, f, state_->config.capture_features);
    auto& script = state_->scripts[request];
    script.insert(script.end(), attempts.begin(), attempts.end());
}

void Logger::fail_always(std::uint8_t request, FaultSpec fault)
{
    std::lock_guard hold(state_->lock);
    check_fits(request, fault, state_->config.capture_features);
    state_->always.insert_or_assign(request, fault);
}

void Logger::clear_faults()
{
    std::lock_guard hold(state_->lock);
    state_->scripts.clear();
    state_->always.clear();
    state_->busy = false;
    state_->busy_count = 0;
}

void Logger::set_busy(bool held_elsewhere)
{
    std::lock_guard hold(state_->lock);
    state_->busy = held_elsewhere;
}

void Logger::busy_claims(unsigned count)
{
    std::lock_guard hold(state_->lock);
    state_->busy_count = count;
}

bool Logger::try_claim()
{
    std::lock_guard hold(state_->lock);
    State& s = *state_;
    s.settle();
    if (!s.on_bus || s.busy)
        return false;
    if (s.busy_count > 0) {
        --s.busy_count;
        return false;
    }
    s.claimed = true;
    ++s.claims;
    return true;
}

void Logger::release()
{
    std::lock_guard hold(state_->lock);
    state_->claimed = false;
}

bool Logger::claimed() const
{
    std::lock_guard hold(state_->lock);
    return state_->claimed;
}

void Logger::unplug()
{
    std::lock_guard hold(state_->lock);
    state_->leave_bus();
    state_->back_at.reset();
}

void Logger::plug()
{
    std::lock_guard hold(state_->lock);
    state_->power_on(state_->clock(), state_->config.starts_in_bootloader);
}

bool Logger::present() const
{
    std::lock_guard hold(state_->lock);
    state_->settle();
    return state_->on_bus;
}

std::uint32_t Logger::usb_id() const
{
    std::lock_guard hold(state_->lock);
    state_->settle();
    return state_->usb_id();
}

Device Logger::device() const
{
    std::lock_guard hold(state_->lock);
    state_->settle();
    const State& s = *state_;
    Device d;
    d.usb_id = s.usb_id();
    d.usb_bus = 1;
    d.ports = s.config.ports;
    d.product = s.bootloader ? s.config.bootloader_product : s.config.product;
    d.serial = s.config.serial;
    d.display_label = device_label(d, 0);
    return d;
}

bool Logger::in_bootloader() const
{
    std::lock_guard hold(state_->lock);
    state_->settle();
    return state_->bootloader;
}

bool Logger::capturing() const
{
    std::lock_guard hold(state_->lock);
    return state_->capturing;
}

std::uint16_t Logger::lin_baud() const
{
    std::lock_guard hold(state_->lock);
    return state_->baud;
}

std::size_t Logger::queued() const
{
    std::lock_guard hold(state_->lock);
    return state_->queue.size();
}

std::uint32_t Logger::lost() const
{
    std::lock_guard hold(state_->lock);
    return state_->lost;
}

std::uint32_t Logger::lost_aux() const
{
    std::lock_guard hold(state_->lock);
    return state_->lost_aux;
}

std::uint32_t Logger::timestamp_hz() const
{
    std::lock_guard hold(state_->lock);
    return state_->hz;
}

unsigned Logger::start_main_requests() const
{
    std::lock_guard hold(state_->lock);
    return state_->start_main_count;
}

unsigned Logger::claims() const
{
    std::lock_guard hold(state_->lock);
    return state_->claims;
}

std::vector<TransferRecord> Logger::transfers() const
{
    std::lock_guard hold(state_->lock);
    return {state_->log.begin(), state_->log.end()};
}

std::size_t Logger::transfer_count(std::uint8_t request) const
{
    std::lock_guard hold(state_->lock);
    auto it = state_->counts.find(request);
    return it == state_->counts.end() ? 0 : it->second;
}

void Logger::clear_transfers()
{
    std::lock_guard hold(state_->lock);
    state_->log.clear();
    state_->counts.clear();
}

} // namespace tvr::sim
