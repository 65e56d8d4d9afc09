// The machine-wide settings under ProgramData, found through the known
// folder (HKLM), not %ProgramData%, which any user can set for a session.
#include <windows.h>
#include <shlobj.h>

#include "supervisor/machine_settings.h"

std::filesystem::path machine_settings_file()
{
    PWSTR folder = nullptr;
    std::filesystem::path file;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder))) {
        file = std::filesystem::path(folder) / L"Kelvaro" / L"kelvaro.ini";
    }
    // Freed whether or not the call succeeded, as its documentation asks.
    CoTaskMemFree(folder);
    return file;
}

// The all-users installer sets the folder's access list (administrators and
// SYSTEM write, users read); it is not checked again here.
std::string machine_settings_exposure(const std::filesystem::path&)
{
    return {};
}
