/*
 * Gives the fuzz process its own folder and readings store, and replaces the store once the
 * reported rows reach rows_kept. enter_temp_store comes first, since the store is found through
 * the current folder.
 */
#include "temp_store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "readings/store.h"

namespace {

constexpr int rows_kept = 5000;
int rows_in_store = 0;
std::string folder;

void remove_folder()
{
    // With an error code, a failed removal does not throw during exit.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void enter_temp_store()
{
    const bool in_memory = std::filesystem::is_directory("/dev/shm");
    folder = std::string(in_memory ? "/dev/shm" : "/tmp") + "/kelvaro_fuzz_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) {
        std::perror("kelvaro fuzz: temporary folder");
        std::abort();
    }
    std::atexit(remove_folder);
    database_creation();
}

void keep_temp_store_small(int rows_since_last_call)
{
    rows_in_store += rows_since_last_call;
    if (rows_in_store < rows_kept) {
        return;
    }
    std::filesystem::remove(database_file_name);
    database_creation();
    rows_in_store = 0;
}
