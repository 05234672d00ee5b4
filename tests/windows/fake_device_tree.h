// A device tree that tests build, played through the discovery's table of SetupAPI and registry
// calls with their Windows semantics (size queries, short buffers, end of enumeration). Under the
// emulator the real tree lists no USB devices, so this is where discovery meets its cases.
#pragma once

#include "usb/windows_usb.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvr::test {

// A registry value or device property: its type, its bytes, and optionally another size than the
// bytes' for the size query (to play values outside the size limit).
struct FakeValue {
    DWORD type = 0;
    std::vector<BYTE> data;
    std::optional<DWORD> reported_size;
};

// `text` as UTF-16 bytes with a terminating NUL; embedded NULs make a multi-string.
FakeValue wide(DWORD type, const std::wstring& text);

struct FakeDevice {
    std::wstring instance_id; // empty: reading the instance ID fails
    bool key_opens = true;    // the hardware registry key
    std::map<std::wstring, FakeValue> key_values;
    std::optional<FakeValue> service;         // SPDRP_SERVICE
    std::optional<FakeValue> location_paths;  // SPDRP_LOCATION_PATHS
    std::optional<FakeValue> bus_description; // DEVPKEY_Device_BusReportedDeviceDesc
};

struct FakeInterface {
    std::wstring guid;  // interface class
    std::wstring owner; // instance ID of its device
    std::wstring path;
    std::optional<DWORD> reported_size; // of the detail record
};

class FakeTree {
public:
    std::vector<FakeDevice> devices; // in enumeration order
    std::vector<FakeInterface> interfaces;
    DWORD list_error = 0; // the set of USB devices cannot be read

    // Everything opened and not yet released.
    int open_sets = 0;
    int open_keys = 0;

    // The call table, playing this tree (one tree at a time).
    windows_usb::DeviceTreeCalls calls();
};

} // namespace tvr::test
