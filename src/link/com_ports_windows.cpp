// Windows' COM ports from its registry and SetupAPI: the ports it has
// registered, so that nothing is opened blind, and the names Device Manager
// gives their devices.
#include <windows.h>
// The GUIDs of devguid.h defined here, not looked for in a library.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <QString>

#include "link/com_ports.h"

namespace {

std::string utf8(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

// A REG_SZ value of a key as read, empty when it is none. The registry does
// not promise a terminating null, hence the room for one.
std::string string_value(HKEY key, const wchar_t* name)
{
    wchar_t value[256] = {};
    DWORD type = 0;
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS
        || type != REG_SZ) {
        return {};
    }
    return utf8(value);
}

// The port a device of the Ports class is given, from its own key.
std::string port_of(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    const HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string port = string_value(key, L"PortName");
    RegCloseKey(key);
    return port;
}

std::string friendly_name_of(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    wchar_t name[256] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                           reinterpret_cast<BYTE*>(name), sizeof name - sizeof(wchar_t),
                                           nullptr)) {
        return {};
    }
    return utf8(name);
}

}  // namespace

static_assert(registry_success == ERROR_SUCCESS && registry_more_data == ERROR_MORE_DATA);

std::vector<std::string> registered_com_ports()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS) {
        return {};  // no port registered at all
    }
    std::vector<std::string> ports = registered_ports([key](unsigned long index) {
        wchar_t name[256];
        DWORD name_length = sizeof name / sizeof name[0];
        wchar_t port[64] = {};
        DWORD size = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        RegistryValue value{RegEnumValueW(key, static_cast<DWORD>(index), name, &name_length, nullptr, &type,
                                          reinterpret_cast<BYTE*>(port), &size),
                            {}};
        if (value.status == ERROR_SUCCESS && type == REG_SZ) {
            value.port = utf8(port);
        }
        return value;
    });
    RegCloseKey(key);
    return ports;
}

std::map<std::string, std::string> com_port_descriptions()
{
    std::map<std::string, std::string> descriptions;
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return descriptions;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::string port = port_of(devices, device);
        const std::string description = device_description(friendly_name_of(devices, device), port);
        if (!port.empty() && !description.empty()) {
            descriptions.emplace(port, description);
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return descriptions;
}
