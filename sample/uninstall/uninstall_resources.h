// The uninstaller's dialogs: the question before anything is removed, and the progress page.
// They share the installer's look: its icon, its progress bar and its line ids.
#pragma once

#include "wizard/resources.h"

inline constexpr WORD IDD_UNINSTALL_CONFIRM = 201;
inline constexpr WORD IDD_UNINSTALL_PROGRESS = 202;

inline constexpr int IDC_UNINSTALL_FOLDER = 2001;
inline constexpr int IDC_UNINSTALL_REMOVE = 2002;
inline constexpr int IDC_UNINSTALL_CANCEL = 2003;

// The uninstaller's dialogs and icon under a name of their own, so that a program that knows the
// installer's table (the Windows scripted user) can know this one beside it. In the uninstaller
// itself it is the program's table, g_resourceTable (uninstall_table.cpp).
extern const RESOURCE_TABLE g_uninstallResourceTable;
