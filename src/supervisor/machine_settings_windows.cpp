// The machine-wide settings under ProgramData, found through the known
// folder (HKLM), not %ProgramData%, which any user can set for a session.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <array>

#include "supervisor/machine_settings.h"

namespace {

// NT SERVICE\TrustedInstaller, which owns what Windows itself installs.
constexpr const wchar_t* trusted_installer = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Whatever lets an account change the file, or put another in its place:
// on a folder FILE_WRITE_DATA adds a file and FILE_DELETE_CHILD removes one.
constexpr ACCESS_MASK changing_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC
                                        | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// Administrators, SYSTEM and TrustedInstaller: an elevated administrator's
// files belong to Administrators.
bool administrative(PSID account)
{
    if (IsWellKnownSid(account, WinBuiltinAdministratorsSid) || IsWellKnownSid(account, WinLocalSystemSid)) {
        return true;
    }
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(trusted_installer, &installer)) {
        return false;
    }
    const bool same = EqualSid(account, installer) != FALSE;
    LocalFree(installer);
    return same;
}

// Whether an ACE that applies to the object itself gives another account
// the right to change it. A missing access list gives everyone every right.
bool others_may_change(PACL access_list)
{
    if (access_list == nullptr) {
        return true;
    }
    for (DWORD index = 0; index < access_list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(access_list, index, &entry)) {
            return true;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) {
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & changing_rights) != 0 && !administrative(&allowed->SidStart)) {
            return true;
        }
    }
    return false;
}

// Owned by an administrative account and changed by none other, as the
// all-users installer leaves the folder. A path whose security cannot be
// read counts as exposed: nothing says it is not.
bool exposed(const std::filesystem::path& path)
{
    PSID owner = nullptr;
    PACL access_list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &access_list, nullptr, &descriptor)
        != ERROR_SUCCESS) {
        return true;
    }
    const bool changeable = owner == nullptr || !administrative(owner) || others_may_change(access_list);
    LocalFree(descriptor);
    return changeable;
}

}  // namespace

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

// As on Linux: the file and its folder, each owned by Administrators (or
// SYSTEM) and changed by none but those, or the kiosk's user could choose
// the PIN.
std::string machine_settings_exposure(const std::filesystem::path& file)
{
    for (const std::filesystem::path& path : std::array{file, file.parent_path()}) {
        if (exposed(path)) {
            return path.string() + " can be changed by others than administrators: make Administrators its owner, "
                                   "with write access for Administrators and SYSTEM only "
                                   "(icacls <path> /setowner *S-1-5-32-544, then /inheritance:r and /grant)";
        }
    }
    return {};
}
