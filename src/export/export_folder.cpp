#include "export/export_folder.h"

#include "readings/private_files.h"

void make_export_folder()
{
    // Anything already under the name is used as it is; writing into it tells.
    create_private_folder(export_folder_name);
}
