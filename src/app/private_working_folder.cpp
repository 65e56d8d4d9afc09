/*
 * Makes new files private first and only then the store, settings and exports already there, so
 * that nothing created meanwhile stays open to others.
 */
#include "app/private_working_folder.h"

#include <filesystem>
#include <string>

#include "export/export_folder.h"
#include "export/workbook_export.h"
#include "readings/private_files.h"
#include "readings/store.h"
#include "site/site_config.h"
#include "supervisor/wrong_pins_file.h"

void make_working_folder_private()
{
    keep_new_files_private();
    const std::string store = database_file_name;
    for (const std::string& file :
         {store, store + "-wal", store + "-shm", std::string(site_config_file_name),
          std::string(wrong_pins_file_name)}) {
        make_private(file);
    }
    make_private(export_folder_name);
    // If the folder is missing, the iterator starts at its end and the loop is skipped instead of
    // throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(export_folder_name, error)) {
        make_private(entry.path());
    }
    remove_unfinished_exports();
}
