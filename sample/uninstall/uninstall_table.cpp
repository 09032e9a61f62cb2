// The uninstaller's resource table is the program's own: its dialogs are made from it.
#include "sample/uninstall/uninstall_resources.h"

const RESOURCE_TABLE g_resourceTable = g_uninstallResourceTable;
