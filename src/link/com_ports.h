#pragma once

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

// COM2 before COM10; other names (a virtual port's CNCA0) after them, by name.
void sort_by_port_number(std::vector<std::string>& ports);

// A friendly name without the port that Windows appends to it:
// "USB-SERIAL CH340 (COM5)" is "USB-SERIAL CH340" for COM5. Empty when it
// names nothing but the port.
std::string device_description(const std::string& friendly_name, const std::string& port);
