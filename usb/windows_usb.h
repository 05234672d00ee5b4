// The WinUSB transport and discovery through the Windows device tree. Windows code only: this header
// brings in the Windows SDK.
#pragma once

#include "core/device.h"
#include "usb/windows_usb_error.h"
#include "usb/winusb_session.h"

#include <windows.h>

#include <setupapi.h>
#include <winusb.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tvr::windows_usb {

// The operating-system functions behind every WinUSB session, every release of a device and every
// busy-wait. One table per process; tests replace entries (and restore them) to play a device.
struct Calls {
    decltype(&CreateFileW) open_file;
    decltype(&CloseHandle) close_handle;
    decltype(&WinUsb_Initialize) initialize;
    decltype(&WinUsb_Free) free;
    decltype(&WinUsb_SetPipePolicy) set_pipe_policy;
    decltype(&WinUsb_ControlTransfer) control_transfer;
    decltype(&SwitchToThread) yield;
    decltype(&Sleep) sleep;
};

Calls& api();

// A WinUSB connection to one device-interface path. The WinUSB handle is freed before the file
// handle is closed.
class Session final : public WinusbSession {
public:
    // Throws Error "Open selected logger device" or "Access selected logger device (another
    // application may be using this module)" with the Windows error code.
    explicit Session(const std::wstring& interface_path);
    ~Session() override;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Control read on endpoint 0: bytes moved; -9 when the device stalled (general failure, 31) and
    // report_stall is set; -7 for the time-out codes 121, 1460 and 995; throws Error otherwise.
    int read(std::uint8_t request, std::span<std::uint8_t> buffer, unsigned timeout_ms, std::uint16_t value,
             std::uint16_t index, bool report_stall) override;
    void start_main() override;

private:
    HANDLE file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb = nullptr;
};

// The device-tree reads of discovery. The real table calls SetupAPI and the registry; tests pass a
// table that plays a device tree of their own.
struct DeviceTreeCalls {
    decltype(&SetupDiGetClassDevsW) get_class_devs;
    decltype(&SetupDiEnumDeviceInfo) enum_device_info;
    decltype(&SetupDiGetDeviceInstanceIdW) get_instance_id;
    decltype(&SetupDiOpenDevRegKey) open_dev_reg_key;
    decltype(&RegQueryValueExW) query_value;
    decltype(&RegCloseKey) close_key;
    decltype(&SetupDiEnumDeviceInterfaces) enum_interfaces;
    decltype(&SetupDiGetDeviceInterfaceDetailW) get_interface_detail;
    decltype(&SetupDiGetDeviceRegistryPropertyW) get_registry_property;
    decltype(&SetupDiGetDevicePropertyW) get_device_property;
    decltype(&SetupDiDestroyDeviceInfoList) destroy_list;
};

const DeviceTreeCalls& device_tree();

// The maker's devices and bootloaders present on USB, in enumeration order, without any USB
// traffic. Throws Error "Read Windows USB device list" when the device set cannot be read.
std::vector<Device> scan();
std::vector<Device> scan(const DeviceTreeCalls& tree);

} // namespace tvr::windows_usb
