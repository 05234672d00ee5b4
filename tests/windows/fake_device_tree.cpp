#include "fake_device_tree.h"

#include <objbase.h>

#include <cstddef>
#include <cstring>

namespace tvr::test {
namespace {

FakeTree* tree = nullptr;

struct FakeSet {
    bool of_interfaces = false;
    std::vector<std::size_t> members; // indices into devices or interfaces
};

struct FakeKey {
    std::size_t device;
};

FakeSet& set_of(HDEVINFO set)
{
    return *static_cast<FakeSet*>(set);
}

BOOL fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

DWORD reported(const FakeValue& value)
{
    return value.reported_size.value_or(static_cast<DWORD>(value.data.size()));
}

GUID parse(const std::wstring& text)
{
    GUID guid{};
    IIDFromString(text.c_str(), &guid);
    return guid;
}

HDEVINFO WINAPI get_class_devs(const GUID* guid, PCWSTR enumerator, HWND, DWORD flags)
{
    auto* set = new FakeSet;
    if (guid == nullptr) {
        if (tree->list_error != 0 || enumerator == nullptr || std::wstring(enumerator) != L"USB" ||
            flags != (DIGCF_PRESENT | DIGCF_ALLCLASSES)) {
            delete set;
            SetLastError(tree->list_error != 0 ? tree->list_error : ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        for (std::size_t i = 0; i < tree->devices.size(); ++i) {
            set->members.push_back(i);
        }
    } else {
        if (flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
            delete set;
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        set->of_interfaces = true;
        for (std::size_t i = 0; i < tree->interfaces.size(); ++i) {
            if (IsEqualGUID(parse(tree->interfaces[i].guid), *guid)) {
                set->members.push_back(i);
            }
        }
    }
    ++tree->open_sets;
    return set;
}

BOOL WINAPI destroy_list(HDEVINFO set)
{
    delete &set_of(set);
    --tree->open_sets;
    return TRUE;
}

BOOL WINAPI enum_device_info(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data)
{
    if (set_of(set).of_interfaces || index >= set_of(set).members.size()) {
        return fail(ERROR_NO_MORE_ITEMS);
    }
    data->Reserved = set_of(set).members[index];
    return TRUE;
}

BOOL WINAPI get_instance_id(HDEVINFO set, PSP_DEVINFO_DATA data, PWSTR id, DWORD size, PDWORD required)
{
    const std::wstring& text = set_of(set).of_interfaces ? tree->interfaces[data->Reserved].owner
                                                         : tree->devices[data->Reserved].instance_id;
    if (text.empty()) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    if (required) {
        *required = static_cast<DWORD>(text.size() + 1);
    }
    if (size < text.size() + 1) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(id, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return TRUE;
}

HKEY WINAPI open_dev_reg_key(HDEVINFO, PSP_DEVINFO_DATA data, DWORD scope, DWORD, DWORD key_type, REGSAM)
{
    if (!tree->devices[data->Reserved].key_opens || scope != DICS_FLAG_GLOBAL || key_type != DIREG_DEV) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    ++tree->open_keys;
    return reinterpret_cast<HKEY>(new FakeKey{data->Reserved});
}

LSTATUS WINAPI close_key(HKEY key)
{
    delete reinterpret_cast<FakeKey*>(key);
    --tree->open_keys;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI query_value(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    const auto& values = tree->devices[reinterpret_cast<FakeKey*>(key)->device].key_values;
    const auto found = values.find(name);
    if (found == values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const FakeValue& value = found->second;
    if (type) {
        *type = value.type;
    }
    if (data == nullptr) {
        *size = reported(value);
        return ERROR_SUCCESS;
    }
    if (*size < value.data.size()) {
        *size = static_cast<DWORD>(value.data.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.data(), value.data.size());
    *size = static_cast<DWORD>(value.data.size());
    return ERROR_SUCCESS;
}

BOOL WINAPI enum_interfaces(HDEVINFO set, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                            PSP_DEVICE_INTERFACE_DATA data)
{
    if (!set_of(set).of_interfaces || index >= set_of(set).members.size()) {
        return fail(ERROR_NO_MORE_ITEMS);
    }
    data->Reserved = set_of(set).members[index];
    return TRUE;
}

BOOL WINAPI get_interface_detail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA entry,
                                 PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                                 PSP_DEVINFO_DATA owner)
{
    const FakeInterface& found = tree->interfaces[entry->Reserved];
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                            (found.path.size() + 1) * sizeof(wchar_t));
    if (required) {
        *required = found.reported_size.value_or(needed);
    }
    if (detail == nullptr || size < needed) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return fail(ERROR_INVALID_USER_BUFFER);
    }
    std::memcpy(detail->DevicePath, found.path.c_str(), (found.path.size() + 1) * sizeof(wchar_t));
    if (owner) {
        owner->Reserved = entry->Reserved;
    }
    return TRUE;
}

BOOL answer(const std::optional<FakeValue>& value, PDWORD type, PBYTE buffer, DWORD size, PDWORD required)
{
    if (type) {
        *type = value->type;
    }
    if (required) {
        *required = reported(*value);
    }
    if (buffer == nullptr || size < value->data.size()) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, value->data.data(), value->data.size());
    return TRUE;
}

BOOL WINAPI get_registry_property(HDEVINFO, PSP_DEVINFO_DATA data, DWORD property, PDWORD type, PBYTE buffer,
                                  DWORD size, PDWORD required)
{
    const FakeDevice& device = tree->devices[data->Reserved];
    if (property == SPDRP_LOCATION_PATHS) {
        // As under the emulator: absent, without an error code.
        return device.location_paths ? answer(device.location_paths, type, buffer, size, required) : FALSE;
    }
    if (property == SPDRP_SERVICE && device.service) {
        return answer(device.service, type, buffer, size, required);
    }
    return fail(ERROR_INVALID_DATA);
}

BOOL WINAPI get_device_property(HDEVINFO, PSP_DEVINFO_DATA data, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                PBYTE buffer, DWORD size, PDWORD required, DWORD)
{
    // DEVPKEY_Device_BusReportedDeviceDesc
    const GUID bus_reported{0x540b947e, 0x8b40, 0x45bc, {0xa8, 0xa2, 0x6a, 0x0b, 0x89, 0x4c, 0xbd, 0xa2}};
    const FakeDevice& device = tree->devices[data->Reserved];
    if (!IsEqualGUID(key->fmtid, bus_reported) || key->pid != 4 || !device.bus_description) {
        return fail(ERROR_NOT_FOUND);
    }
    DWORD value_type = 0;
    const BOOL ok = answer(device.bus_description, &value_type, buffer, size, required);
    *type = value_type;
    return ok;
}

} // namespace

FakeValue wide(DWORD type, const std::wstring& text)
{
    FakeValue value{type, std::vector<BYTE>((text.size() + 1) * sizeof(wchar_t)), std::nullopt};
    std::memcpy(value.data.data(), text.c_str(), value.data.size());
    return value;
}

windows_usb::DeviceTreeCalls FakeTree::calls()
{
    tree = this;
    return {get_class_devs,        enum_device_info,    get_instance_id, open_dev_reg_key,
            query_value,           close_key,           enum_interfaces, get_interface_detail,
            get_registry_property, get_device_property, destroy_list};
}

} // namespace tvr::test
