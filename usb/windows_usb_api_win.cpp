#include "usb/windows_usb.h"

namespace tvr::windows_usb {

Calls& api()
{
    static Calls calls{CreateFileW,          CloseHandle,
                       WinUsb_Initialize,    WinUsb_Free,
                       WinUsb_SetPipePolicy, WinUsb_ControlTransfer,
                       SwitchToThread,       Sleep};
    return calls;
}

const DeviceTreeCalls& device_tree()
{
    static const DeviceTreeCalls tree{SetupDiGetClassDevsW,
                                      SetupDiEnumDeviceInfo,
                                      SetupDiGetDeviceInstanceIdW,
                                      SetupDiOpenDevRegKey,
                                      RegQueryValueExW,
                                      RegCloseKey,
                                      SetupDiEnumDeviceInterfaces,
                                      SetupDiGetDeviceInterfaceDetailW,
                                      SetupDiGetDeviceRegistryPropertyW,
                                      SetupDiGetDevicePropertyW,
                                      SetupDiDestroyDeviceInfoList};
    return tree;
}

} // namespace tvr::windows_usb
