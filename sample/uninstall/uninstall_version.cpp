// The uninstaller's version resource.
#include "platform/resource_description.h"

extern const VERSIONDEF g_versionInfo = {
    {1, 0, 0, 0}, {1, 0, 0, 0}, "Pelm", "PageGlow", "PageGlow Uninstaller", "UnInstall.exe",
};
