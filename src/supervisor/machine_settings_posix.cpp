#include "supervisor/machine_settings.h"

#include <sys/stat.h>

std::filesystem::path machine_settings_file()
{
    return "/etc/kelvaro/kelvaro.ini";
}

// Root's own, written by root alone, as a package or an administrator
// leaves it; its folder too, or the file could be swapped for another.
std::string machine_settings_exposure(const std::filesystem::path& file)
{
    for (const std::filesystem::path& path : {file, file.parent_path()}) {
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
            return path.string() + " can be changed by others than root: make it root's, with no write access "
                                   "for group and others (chown root:root, chmod go-w)";
        }
    }
    return {};
}
