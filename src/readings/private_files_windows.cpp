// Private files on Windows: a new file takes its folder's access list, which
// under the user's profile is the user's own, so only creation is ours.
#include <windows.h>

#include <system_error>

#include "readings/private_files.h"

namespace {

// A name already taken reads as EEXIST, as on POSIX; any other reason keeps
// Windows' own code and text.
std::error_code creation_error(DWORD error)
{
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return std::make_error_code(std::errc::file_exists);
    }
    return {static_cast<int>(error), std::system_category()};
}

}  // namespace

void keep_new_files_private() {}

void make_private(const std::filesystem::path&) {}

// Win32's own exclusive creation: msvcrt's fopen refuses the "x" flag.
void create_private_file(const std::filesystem::path& file)
{
    const HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        throw std::filesystem::filesystem_error("cannot create", file, creation_error(GetLastError()));
    }
    CloseHandle(created);
}

void create_private_folder(const std::filesystem::path& folder)
{
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw std::system_error(creation_error(GetLastError()), folder.string());
    }
}
