#pragma once

// The folder data_log in the working directory, where every export goes.
inline constexpr const char* export_folder_name = "data_log";

// Creates data_log, its owner's alone, when nothing of that name exists.
// Throws std::system_error when it cannot.
void make_export_folder();
