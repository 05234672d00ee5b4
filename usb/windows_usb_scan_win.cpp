// Discovery of the maker's devices in the Windows device tree: instance IDs, registry settings and
// properties only, no USB traffic. Every read that fails leaves its field empty.
#include "usb/windows_usb.h"

#include <objbase.h>

#include <cstring>
#include <regex>

namespace tvr::windows_usb {
namespace {

// Anything read from the registry or the device tree must have a size in [1, size_limit].
constexpr DWORD size_limit = 0x100000;
constexpr DWORD instance_id_chars = 200;

// DEVPKEY_Device_BusReportedDeviceDesc of devpkey.h, spelt out here so that this file does not
// have to instantiate every key of that header.
constexpr DEVPROPKEY bus_reported_device_desc{
    {0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}}, 4};

bool within_limit(DWORD size)
{
    return size >= 1 && size <= size_limit;
}

const std::wregex& instance_pattern()
{
    static const std::wregex pattern(LR"(^USB\\VID_([0-9A-Fa-f]{4})&PID_([0-9A-Fa-f]{4})(?:&[^\\]*)?\\.*$)",
                                     std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

const std::wregex& location_pattern()
{
    static const std::wregex pattern(LR"(#USB\(([0-9]+)\))", std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

class DeviceSet {
public:
    DeviceSet(const DeviceTreeCalls& tree, HDEVINFO set) : tree(tree), set(set) {}
    ~DeviceSet() { tree.destroy_list(set); }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

private:
    const DeviceTreeCalls& tree;
    HDEVINFO set;
};

class RegistryKey {
public:
    RegistryKey(const DeviceTreeCalls& tree, HKEY key) : tree(tree), key(key) {}
    ~RegistryKey() { tree.close_key(key); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

private:
    const DeviceTreeCalls& tree;
    HKEY key;
};

// The UTF-16 text of a byte buffer, up to its first NUL.
std::wstring wide_text(const BYTE* data, std::size_t bytes)
{
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

std::string utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), bytes, nullptr, nullptr);
    }
    return out;
}

bool equal_ignoring_case(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

std::wstring instance_id(const DeviceTreeCalls& tree, HDEVINFO set, SP_DEVINFO_DATA& info)
{
    wchar_t id[instance_id_chars] = {};
    if (!tree.get_instance_id(set, &info, id, instance_id_chars, nullptr)) {
        return {};
    }
    id[instance_id_chars - 1] = L'\0';
    return id;
}

// One device registry property as text (the first string of a multi-string).
std::wstring property(const DeviceTreeCalls& tree, HDEVINFO set, SP_DEVINFO_DATA& info, DWORD code)
{
    DWORD type = 0;
    DWORD required = 0;
    // Some implementations report an absent property without setting an error code.
    SetLastError(0);
    tree.get_registry_property(set, &info, code, &type, nullptr, 0, &required);
    if (!within_limit(required)) {
        return {};
    }
    std::vector<BYTE> data(required + 2); // the two extra zero bytes end any text
    if (!tree.get_registry_property(set, &info, code, &type, data.data(), required, nullptr)) {
        return {};
    }
    return wide_text(data.data(), data.size());
}

std::wstring bus_description(const DeviceTreeCalls& tree, HDEVINFO set, SP_DEVINFO_DATA& info)
{
    DEVPROPTYPE type = DEVPROP_TYPE_EMPTY;
    DWORD required = 0;
    tree.get_device_property(set, &info, &bus_reported_device_desc, &type, nullptr, 0, &required, 0);
    if (type != DEVPROP_TYPE_STRING || !within_limit(required)) {
        return {};
    }
    std::vector<BYTE> data(required + 2);
    if (!tree.get_device_property(set, &info, &bus_reported_device_desc, &type, data.data(), required,
                                  nullptr, 0) ||
        type != DEVPROP_TYPE_STRING) {
        return {};
    }
    return wide_text(data.data(), data.size());
}

// Adds the strings of one interface-GUID value (string or multi-string) to `guids`.
void read_guids(const DeviceTreeCalls& tree, HKEY key, const wchar_t* name, std::vector<std::wstring>& guids)
{
    DWORD type = 0;
    DWORD size = 0;
    if (tree.query_value(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || !within_limit(size) ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return;
    }
    std::vector<BYTE> data(size + 2 * sizeof(wchar_t)); // zero tail: ends the last string and the list
    DWORD got = size;
    if (tree.query_value(key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return;
    }
    std::wstring all(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(all.data(), data.data(), all.size() * sizeof(wchar_t));
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find(L'\0', start);
        if (end == start) {
            break;
        }
        guids.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::wstring> interface_guids(const DeviceTreeCalls& tree, HDEVINFO set, SP_DEVINFO_DATA& info)
{
    std::vector<std::wstring> guids;
    const HKEY key = tree.open_dev_reg_key(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == nullptr || key == INVALID_HANDLE_VALUE) {
        return guids;
    }
    RegistryKey release(tree, key);
    read_guids(tree, key, L"DeviceInterfaceGUIDs", guids);
    read_guids(tree, key, L"DeviceInterfaceGUID", guids);
    return guids;
}

// The device path of the first present interface of class `guid_text` that belongs to `instance`.
std::wstring find_interface(const DeviceTreeCalls& tree, const std::wstring& guid_text,
                            const std::wstring& instance)
{
    GUID guid{};
    if (FAILED(IIDFromString(guid_text.c_str(), &guid))) {
        return {};
    }
    const HDEVINFO set = tree.get_class_devs(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        return {};
    }
    DeviceSet release(tree, set);
    constexpr DWORD path_offset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        if (!tree.enum_interfaces(set, nullptr, &guid, index, &entry)) {
            return {};
        }
        DWORD required = 0;
        tree.get_interface_detail(set, &entry, nullptr, 0, &required, nullptr);
        if (!within_limit(required) || required < path_offset + sizeof(wchar_t)) {
            continue;
        }
        // DWORD elements keep the detail record aligned; the zero tail ends the path.
        std::vector<DWORD> storage((required + 2 * sizeof(wchar_t) + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA owner{};
        owner.cbSize = sizeof owner;
        if (!tree.get_interface_detail(set, &entry, detail, required, nullptr, &owner)) {
            continue;
        }
        if (equal_ignoring_case(instance_id(tree, set, owner), instance)) {
            const auto* bytes = reinterpret_cast<const BYTE*>(storage.data());
            return wide_text(bytes + path_offset, storage.size() * sizeof(DWORD) - path_offset);
        }
    }
}

std::vector<std::uint8_t> port_path(const std::wstring& location)
{
    std::vector<std::uint8_t> ports;
    for (std::wsregex_iterator it(location.begin(), location.end(), location_pattern()), end; it != end;
         ++it) {
        unsigned value = 0;
        for (const wchar_t digit : (*it)[1].str()) {
            value = std::min(value * 10 + static_cast<unsigned>(digit - L'0'), 256u); // 256: too large
        }
        if (value <= 255) {
            ports.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return ports;
}

std::uint16_t hex16(const std::wstring& digits)
{
    return static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
}

} // namespace

std::vector<Device> scan()
{
    return scan(device_tree());
}

std::vector<Device> scan(const DeviceTreeCalls& tree)
{
    const HDEVINFO set = tree.get_class_devs(nullptr, L"USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) {
        throw Error("Read Windows USB device list", GetLastError());
    }
    DeviceSet release(tree, set);

    std::vector<Device> devices;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        if (!tree.enum_device_info(set, index, &info)) {
            break;
        }
        const std::wstring id = instance_id(tree, set, info);
        std::wsmatch ids;
        // Interfaces of composite devices are not listed; their parent device is.
        if (!std::regex_match(id, ids, instance_pattern()) || id.find(L"&MI_") != std::wstring::npos) {
            continue;
        }
        Device device;
        const std::uint16_t vendor = hex16(ids[1].str());
        const std::uint16_t product = hex16(ids[2].str());
        if (!is_logger_usb_id(vendor, product)) {
            continue;
        }
        device.usb_id = make_usb_id(vendor, product);
        device.instance_id = id;

        for (const std::wstring& guid : interface_guids(tree, set, info)) {
            device.interface_path = find_interface(tree, guid, id);
            if (!device.interface_path.empty()) {
                break;
            }
        }
        device.winusb = equal_ignoring_case(property(tree, set, info, SPDRP_SERVICE), L"WinUSB") &&
                        !device.interface_path.empty();
        device.location_path = property(tree, set, info, SPDRP_LOCATION_PATHS);
        device.ports = port_path(device.location_path);
        device.product = utf8(bus_description(tree, set, info));
        device.serial = utf8(id.substr(id.rfind(L'\\') + 1));
        device.display_label = device_label(device, 0);
        devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace tvr::windows_usb
