#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// Windows' own list of its COM ports, as Device Manager shows them.

// The ports registered under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, in port
// number order. None on other systems.
std::vector<std::string> registered_com_ports();

// What SetupAPI calls the device behind each port it knows, by port name:
// "USB-SERIAL CH340" for COM5. None on other systems.
std::map<std::string, std::string> com_port_descriptions();

// One value of the SERIALCOMM key as RegEnumValueW reads it: the Win32
// status, and the port when the value is a string.
struct RegistryValue {
    long status;
    std::string port;
};
// The two statuses that let the enumeration go on (ERROR_SUCCESS,
// ERROR_MORE_DATA), here so that the loop is the same on every system.
inline constexpr long registry_success = 0;
inline constexpr long registry_more_data = 234;
using RegistryValueReader = std::function<RegistryValue(unsigned long index)>;
// The ports of the values at index 0, 1 and on, in port number order. A
// value too long for a port's name (more data) is passed over; any other
// status ends the list, the end of the values or a failure alike (access
// denied, the key rewritten meanwhile), so a key that fails never holds
// the enumeration for good.
std::vector<std::string> registered_ports(const RegistryValueReader& read_value);

// COM2 before COM10; other names (a virtual port's CNCA0) after them, by name.
void sort_by_port_number(std::vector<std::string>& ports);

// A friendly name without the port that Windows appends to it:
// "USB-SERIAL CH340 (COM5)" is "USB-SERIAL CH340" for COM5. Empty when it
// names nothing but the port.
std::string device_description(const std::string& friendly_name, const std::string& port);
