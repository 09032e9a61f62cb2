#include "sample/uninstall/removal.h"

#include <cstring>

#include "journal/journal.h"
#include "journal/recovery_record.h"
#include "platform/win32.h"

namespace {

const char kSettingsKey[] = "Software\\Pelm\\Pageglow\\Startup";
const char kSavedFolderValue[] = "InstallDir";
constexpr std::size_t kMaxListed = 12;  // lines of the closing box, the rest counted

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] == '/' ? '\\' : a[i];
        char y = b[i] == '/' ? '\\' : b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Undoes one entry. True when it is gone now (also when it was gone already).
// A failed operation may still leave it gone (it was gone before), so only then is it looked at.
bool Undo(const UninstallEntry& entry) {
    return UndoJournalEntry(entry.kind, entry.path.c_str()) != 0 || !Exists(entry.path);
}

// The saved install folder goes with the install it names; one naming another folder (a later
// install elsewhere) stays. The keys stay: an empty key is harmless, and deleting a key that
// holds others deletes them too on some systems.
void ForgetSavedFolder(const std::string& folder) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    char saved[301] = {};  // the 300 bytes setup stores, and a terminator of our own
    DWORD size = sizeof saved - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, kSavedFolderValue, nullptr, &type, reinterpret_cast<BYTE*>(saved),
                         &size) == ERROR_SUCCESS &&
        SameFolder(std::string(saved), folder))
        RegDeleteValueA(key, kSavedFolderValue);
    RegCloseKey(key);
}

}  // namespace

bool PlanRemoval(const char* folder, RemovalPlan* plan) {
    *plan = RemovalPlan{};
    plan->folder = folder;
    plan->uninstallFile = plan->folder + "\\PG.UNI";
    plan->recoveryRecord = plan->folder + "\\" + kRecoveryRecordName;
    UninstallFileText record;
    UninstallReadResult recordRead = ReadUninstallFile(plan->recoveryRecord.c_str(), &record);
    if (recordRead.status == UninstallRead::Read) {
        for (const auto& block : record.blocks)
            for (auto entry = block.entries.rbegin(); entry != block.entries.rend(); ++entry)
                plan->steps.push_back(*entry);
    }
    const bool haveRecord = recordRead.status == UninstallRead::Read;

    UninstallFileText text;
    UninstallReadResult read = ReadUninstallFile(plan->uninstallFile.c_str(), &text);
    const std::string list = "the list of what was installed (" + plan->uninstallFile + ")";
    switch (read.status) {
        case UninstallRead::Read:
            break;
        case UninstallRead::Missing:
            if (haveRecord) return true;
            plan->problem = "Pelm PageGlow cannot be removed: " + list + " is missing.";
            return false;
        case UninstallRead::Unreadable:
            plan->problem = "Pelm PageGlow cannot be removed: " + list + " cannot be read.";
            return false;
        case UninstallRead::Malformed:
            plan->problem = "Pelm PageGlow cannot be removed: " + list + " is damaged at " +
                            read.error + ".\n\nNothing has been removed.";
            return false;
    }
    plan->cutLines = text.cutLines;
    for (auto block = text.blocks.rbegin(); block != text.blocks.rend(); ++block)
        for (const auto& entry : block->entries) plan->steps.push_back(entry);
    return true;
}

void CarryOutRemoval(const RemovalPlan& plan, RemovalProgress progress, void* context,
                     std::vector<std::string>* notRemoved) {
    const int total = static_cast<int>(plan.steps.size());
    int done = 0;
    for (const auto& step : plan.steps) {
        if (progress) progress(context, done, total, step.path.c_str());
        ++done;
        // Gone already: a link that a second install listed again, a file the user deleted.
        if (!Exists(step.path)) continue;
        if (Undo(step)) continue;
        notRemoved->push_back(step.path + (step.kind == JOURNAL_DIRECTORY
                                               ? " (the folder holds other files)"
                                               : " (in use or protected)"));
    }
    if (progress) progress(context, total, total, plan.uninstallFile.c_str());
    // The saved folder goes before the list: once the list is gone, a removal cut short there
    // could not be run again to finish it.
    ForgetSavedFolder(plan.folder);
    for (const std::string* own : {&plan.recoveryRecord, &plan.uninstallFile})
        if (Exists(*own) && !DeleteFileForce(own->c_str(), 1))
            notRemoved->push_back(*own + " (in use or protected)");
    if (!RemoveDirectoryA(plan.folder.c_str()) && Exists(plan.folder))
        notRemoved->push_back(plan.folder + " (the folder holds other files)");
}

std::string ClosingText(const std::vector<std::string>& notRemoved) {
    if (notRemoved.empty()) return "Pelm PageGlow has been removed from your computer.";
    std::string text = "Pelm PageGlow has been removed from your computer, except for:\n";
    for (std::size_t i = 0; i < notRemoved.size() && i < kMaxListed; ++i)
        text += "\n" + notRemoved[i];
    if (notRemoved.size() > kMaxListed)
        text += "\n... and " + std::to_string(notRemoved.size() - kMaxListed) + " more.";
    text += "\n\nThese can be removed by hand.";
    return text;
}
