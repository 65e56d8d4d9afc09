// [roles] as another account reads it: roles_probe <user file> <machine file>
// prints what read_supervisor_settings made of them, one "key=value" a line,
// with its log on standard error. The test runs it as an unprivileged user,
// where a folder's or a file's permissions bite as they do on a kiosk.
#include <iostream>

#include "supervisor/supervisor_settings.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: roles_probe <user file> <machine file>\n";
        return 2;
    }
    const SupervisorSettings settings = read_supervisor_settings(argv[1], std::cerr, argv[2]);
    std::cout << "pin_hash=" << settings.pin_hash << "\nmachine_wide=" << settings.machine_wide
              << "\ndamaged=" << settings.damaged << "\n";
    return 0;
}
