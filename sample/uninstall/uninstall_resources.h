// The uninstaller's dialogs: the question before anything is removed, and the progress page.
// They share the installer's look: its icon, its progress bar and its line ids.
#pragma once

#include "wizard/resources.h"

inline constexpr WORD IDD_UNINSTALL_CONFIRM = 201;
inline constexpr WORD IDD_UNINSTALL_PROGRESS = 202;

inline constexpr int IDC_UNINSTALL_FOLDER = 2001;
inline constexpr int IDC_UNINSTALL_REMOVE = 2002;
inline constexpr int IDC_UNINSTALL_CANCEL = 2003;
