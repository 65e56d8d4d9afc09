#include "readings/private_files.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path)
{
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

constexpr mode_t file_mode = 0600;
constexpr mode_t folder_mode = 0700;

}  // namespace

void keep_new_files_private()
{
    umask(077);
}

void make_private(const std::filesystem::path& path)
{
    struct stat status {};
    // A link is not followed: what it points to is not ours to change.
    if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
        return;
    }
    chmod(path.c_str(), S_ISDIR(status.st_mode) ? folder_mode : file_mode);
}

void create_private_file(const std::filesystem::path& file)
{
    const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file_mode);
    if (descriptor < 0) {
        fail("cannot create", file);
    }
    // The umask may have taken more than the others' bits.
    const bool set = fchmod(descriptor, file_mode) == 0;
    close(descriptor);
    if (!set) {
        fail("cannot restrict", file);
    }
}

void create_private_folder(const std::filesystem::path& folder)
{
    if (mkdir(folder.c_str(), folder_mode) == 0) {
        // The umask may have taken the owner's own bits.
        chmod(folder.c_str(), folder_mode);
        return;
    }
    if (errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), folder.string());
    }
}
