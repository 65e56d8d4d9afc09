#pragma once

#include <filesystem>

// Readings tied to names are health data: every file the console writes
// (the store and its -wal and -shm, kelvaro.ini, data_log and the exports)
// is readable by the user running it alone, 0600 for a file and 0700 for a
// folder, whatever the umask. On Windows these do nothing: a new file takes
// its folder's access list, which under the user's profile is the user's own.

// From now on, every file and folder this process creates is its user's
// alone, also those that libraries create (SQLite's -wal and -shm, a
// QSettings file, a workbook writer's scratch files).
void keep_new_files_private();

// An existing file or folder becomes its owner's alone, so that one written
// by an earlier version is closed too. Nothing when it is missing; an error
// (not our file, say) is left for the file's next use to tell.
void make_private(const std::filesystem::path& path);

// Creates an empty file that nothing else has claimed, its owner's alone.
// Throws std::filesystem::filesystem_error, with EEXIST when the name is taken.
void create_private_file(const std::filesystem::path& file);

// Creates a folder, its owner's alone, unless something of that name exists.
// Throws std::system_error when it cannot.
void create_private_folder(const std::filesystem::path& folder);
