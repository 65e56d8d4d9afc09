// Systems without Windows' registry register no COM ports.
#include "link/com_ports.h"

std::vector<std::string> registered_com_ports()
{
    return {};
}

std::map<std::string, std::string> com_port_descriptions()
{
    return {};
}
