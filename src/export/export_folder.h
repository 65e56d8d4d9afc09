#pragma once

// The folder data_log in the working directory, where every export goes.
inline constexpr const char* export_folder_name = "data_log";

// Creates data_log, its owner's alone, when nothing of that name exists.
// Throws std::system_error when it cannot.
void make_export_folder();

// The folder workbook_scratch in the working directory, made by the first
// workbook: the writer's temporary files go there, in the user's own folder,
// not the system's shared one (on Windows, msvcrt's tmpfile() writes to the
// root of the drive, where a user may not write).
inline constexpr const char* workbook_scratch_folder_name = "workbook_scratch";
