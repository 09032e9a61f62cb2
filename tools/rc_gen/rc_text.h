// The resource description written out as a resource script (.rc) for the Windows resource
// compiler, and its icons as .ico files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/resource_description.h"

namespace pg::rc {

// The script of every dialog of the table as a DIALOGEX and every icon as an ICON statement;
// iconFile names the .ico file written for an icon id. Fails (false, with the reason in error)
// on an item class the description does not define or a text the script cannot carry.
bool WriteScript(const RESOURCE_TABLE& table, const std::function<std::string(WORD)>& iconFile,
                 std::string& script, std::string& error);

// The script of the version resource (VERSIONINFO 1): the fixed file and product versions of a
// Windows program (VFT_APP) and its StringFileInfo texts for US English, code page 1252. Fails
// (false, with the reason in error) on a text the script cannot carry.
bool WriteVersionScript(const VERSIONDEF& version, std::string& script, std::string& error);

// The .ico file of one icon: a single 4-bit image with the icon's palette and a transparency
// mask ('.' pixels). Fails on a row of the wrong length or a digit outside the palette.
bool IconFile(const ICONDEF& icon, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace pg::rc
