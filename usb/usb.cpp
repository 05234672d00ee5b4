// The capture session: mode negotiation, acknowledged batches, legacy reads and teardown.
#include "usb/usb.h"

#include "core/device_model.h"
#include "core/legacy.h"
#include "usb/usb_error.h"
#include "usb/usb_impl.h"

#include <stdexcept>

namespace tvr {
namespace {

const char* const transfer_text = "Selected logger USB transfer";

bool valid_baud(unsigned baud)
{
    return baud == 0 || baud == 9600 || baud == 19200;
}

// The acknowledgement of a validated batch, shared by read and stop.
void acknowledge(Usb::Impl& impl)
{
    if (impl.pending_ack == 0) {
        return;
    }
    const int result = impl.transfer_retried(acknowledge_setup(impl.pending_ack), acknowledge_timeout_ms);
    check(result, transfer_text);
    if (!control_accepted(result, impl.buffer.data())) {
        throw std::runtime_error("Capture batch acknowledgement failed");
    }
    impl.pending_ack = 0;
}

void check_capabilities(const std::vector<Frame>& frames, std::uint32_t features)
{
    for (const Frame& frame : frames) {
        if (((frame.flags & FD) && !(features & capture_feature_fd)) ||
            ((frame.flags & LIN) && !(features & capture_feature_lin)) ||
            ((frame.flags & Extended) && !(features & capture_feature_extended))) {
            throw std::runtime_error("Frame exceeds advertised hardware capabilities");
        }
    }
}

std::vector<Frame> read_modern(Usb::Impl& impl)
{
    acknowledge(impl);
    const int result = impl.transfer_retried(read_batch_setup(), read_batch_timeout_ms);
    check(result, transfer_text);
    CaptureBatch batch = capture_batch(impl.buffer.data(), static_cast<std::size_t>(result));

    if (impl.last_sequence != 0 && batch.sequence != next_sequence(impl.last_sequence)) {
        throw std::runtime_error("Capture sequence discontinuity; start a new session");
    }
    if (batch.info.queued > impl.info.capacity || batch.info.lost < impl.info.lost ||
        batch.info.lost_aux < impl.info.lost_aux) {
        throw std::runtime_error("Capture counters reset or became invalid");
    }
    check_capabilities(batch.frames, impl.info.features);
    impl.last_sequence = batch.sequence;
    if (batch.info.timestamp_hz != impl.info.timestamp_hz) {
        throw std::runtime_error("Device timestamp rate changed during capture");
    }
    impl.pending_ack = batch.sequence;
    impl.info.queued = batch.info.queued;
    impl.info.lost_aux = batch.info.lost_aux;
    impl.info.lost = batch.info.lost;
    return std::move(batch.frames);
}

std::vector<Frame> read_legacy(Usb::Impl& impl)
{
    const int result = impl.transfer(legacy_read_setup(), legacy_read_timeout_ms);
    check(result, transfer_text);
    LegacyBlock block = decode(impl.buffer.data(), static_cast<std::uint32_t>(result));
    impl.bad_records += block.bad_records;
    return std::move(block.frames);
}

} // namespace

Usb::Usb(const Device& device, unsigned baud) : Usb(device, baud, default_usb_system()) {}

Usb::Usb(const Device& device, unsigned baud, UsbSystem system)
    : impl(std::make_unique<Impl>(std::move(system)))
{
    if (is_bootloader(device)) {
        throw std::runtime_error("Verify the selected device mode before starting capture.");
    }
    impl->product = device.product;
    if (!valid_baud(baud)) {
        throw std::runtime_error("Unsupported LIN baud rate");
    }
    impl->baud = baud;

    impl->link = open_link(device, impl->system, LinkUse::capture);
    Impl::Access access(*impl, false);
    const IdentityRequest identity = impl->link->capture_identity();
    int result = impl->transfer_retried(identity_setup(), identity_timeout_ms, false, identity.attempts);
    check(result, identity.failure_text);
    impl->identity = capture_device_info(device, impl->buffer.data(), static_cast<std::size_t>(result));

    result = impl->transfer_retried(capabilities_setup(), capabilities_timeout_ms, true);
    if (result == transfer_stall) {
        if (baud != 0) {
            throw std::runtime_error("LIN monitoring requires updated Sieve firmware");
        }
        if (const DeviceModel* model = find_model(impl->identity.hardware_id);
            model && model->truncated_legacy_layout) {
            throw std::runtime_error("This Sextant firmware uses the older truncated logger layout. Update "
                                     "its logger firmware for full CAN "
                                     "FD capture.");
        }
        return; // legacy mode; the guard releases the device
    }
    check(result, transfer_text);
    impl->info = capture_info(impl->buffer.data(), static_cast<std::size_t>(result));
    if (baud != 0 && !(impl->info.features & capture_feature_lin)) {
        throw std::runtime_error("This device does not advertise LIN monitoring");
    }

    impl->modern = true;
    result = impl->transfer(capture_control_setup(CaptureCommand::start, static_cast<std::uint16_t>(baud)),
                            capture_control_timeout_ms);
    check(result, transfer_text);
    if (!control_accepted(result, impl->buffer.data())) {
        throw std::runtime_error("Capture start was not acknowledged; retry manually");
    }
    // The loss counters are cumulative from power-on: what they held before this capture is the
    // baseline, so that only the loss of this capture is reported.
    impl->baseline_lost = impl->info.lost;
    impl->baseline_lost_aux = impl->info.lost_aux;
    impl->info.queued = 0;
    impl->last_sequence = 0;
}

Usb::~Usb()
{
    if (!impl->modern) {
        return;
    }
    try {
        Impl::Access access(*impl, false);
        check(impl->transfer_retried(capture_control_setup(CaptureCommand::stop), teardown_timeout_ms),
              transfer_text);
        if (impl->pending_ack == 0 && impl->info.queued == 0) {
            check(
                impl->transfer_retried(capture_control_setup(CaptureCommand::teardown), teardown_timeout_ms),
                transfer_text);
        }
    } catch (...) {
        // Teardown is best effort: the device may be gone or held elsewhere by now.
    }
}

std::vector<Frame> Usb::read()
{
    Impl::Access access(*impl, true);
    return impl->modern ? read_modern(*impl) : read_legacy(*impl);
}

void Usb::stop()
{
    if (!impl->modern) {
        return;
    }
    Impl::Access access(*impl, true);
    acknowledge(*impl);
    const int result =
        impl->transfer_retried(capture_control_setup(CaptureCommand::stop), capture_control_timeout_ms);
    check(result, transfer_text);
    if (!control_accepted(result, impl->buffer.data())) {
        throw std::runtime_error("Device did not acknowledge capture stop");
    }
}

CaptureInfo Usb::info() const
{
    CaptureInfo info = impl->info;
    info.lost -= impl->baseline_lost;
    info.lost_aux -= impl->baseline_lost_aux;
    return info;
}

std::uint64_t Usb::bad_records() const
{
    return impl->bad_records;
}

bool Usb::modern() const
{
    return impl->modern;
}

std::uint32_t Usb::hardware_id() const
{
    return impl->identity.hardware_id;
}

std::uint32_t Usb::timestamp_hz(unsigned fallback) const
{
    if (impl->modern) {
        return impl->info.timestamp_hz;
    }
    return legacy_timestamp_hz(impl->identity, impl->product, fallback);
}

} // namespace tvr
