#include "export/export_folder.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

namespace {

int create_folder(const char* name)
{
#ifdef _WIN32
    // Windows folders take no permission bits: access follows the parent's.
    return _mkdir(name);
#else
    // Read and write alone (0666) would leave the folder without search
    // permission, and nobody could create a file in it. The umask trims the rest.
    return mkdir(name, 0777);
#endif
}

}  // namespace

void make_export_folder()
{
    // Anything already under the name is used as it is; writing into it tells.
    if (create_folder(export_folder_name) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), export_folder_name);
    }
}
