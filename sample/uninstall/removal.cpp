#include "sample/uninstall/removal.h"

#include <algorithm>
#include <cstring>

#include "journal/journal.h"
#include "journal/recovery_record.h"
#include "platform/win32.h"

namespace {

const char kSettingsKey[] = "Software\\Pelm\\Pageglow\\Startup";
const char kSavedFolderValue[] = "InstallDir";
constexpr std::size_t kMaxListed = 12;  // lines of the closing box, the rest counted

bool Exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}
bool Exists(const std::string& path) {
    return Exists(path.c_str());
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
bool Undo(int kind, const char* path) {
    return UndoJournalEntry(kind, path) != 0 || !Exists(path);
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

// Takes the entries of a file into the steps as they are read, in the file's order, and notes
// where each block's begin.
class StepSink : public UninstallLineReader::Sink {
  public:
    explicit StepSink(RemovalSteps* steps) : steps_(steps) {}
    void Header(int, bool) override { blockStarts.push_back(steps_->size()); }
    void Entry(int kind, std::string_view path, int) override { steps_->Add(kind, path); }
    void CutLine(int line) override { cutLines.push_back(line); }
    void Length(std::uint64_t bytes) override { steps_->Reserve(bytes); }

    std::vector<std::size_t> blockStarts;
    std::vector<int> cutLines;

  private:
    RemovalSteps* steps_;
};

// Counts what a file holds from where its handle stands.
class CountSink : public UninstallLineReader::Sink {
  public:
    void Header(int, bool) override { ++lines; }
    void Entry(int, std::string_view, int) override { ++lines; }
    void CutLine(int) override { ++lines; }
    int lines = 0;
};

std::uint64_t LengthOf(HANDLE file) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// Whether the uninstall file holds more than the plan read, or other bytes: another program
// appended a block during the removal (or is appending one). What was added is read: the
// headers, entries and cut lines it holds, in *added.
bool ChangedMeanwhile(const RemovalPlan& plan, int* added) {
    *added = 0;
    HANDLE file =
        CreateFileA(plan.uninstallFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::uint64_t length = LengthOf(file);
    bool changed = length != plan.uninstallBytes;
    if (length > plan.uninstallBytes) {
        LONG high = static_cast<LONG>(plan.uninstallBytes >> 32);
        SetLastError(ERROR_SUCCESS);
        if (SetFilePointer(file, static_cast<LONG>(plan.uninstallBytes & 0xFFFFFFFFu), &high,
                           FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
            GetLastError() == ERROR_SUCCESS) {
            CountSink counted;
            UninstallLineReader reader(&counted);
            // Read from the middle of the file: a first line that is no header stands out as
            // malformed, which counts as something added all the same.
            UninstallReadResult read = ReadUninstallHandle(file, &reader);
            *added = counted.lines + (read.status == UninstallRead::Read ? 0 : 1);
        }
    }
    CloseHandle(file);
    return changed;
}

std::string ProblemWith(const std::string& list, const UninstallReadResult& read) {
    const std::string start = "Pelm PageGlow cannot be removed: ";
    switch (read.status) {
        case UninstallRead::Read:
            return "";
        case UninstallRead::Missing:
            return start + "the list of what was installed (" + list + ") is missing.";
        case UninstallRead::Unreadable:
            return start + "the list of what was installed (" + list + ") cannot be read.";
        case UninstallRead::Malformed:
            return start + "the list of what was installed (" + list + ") is damaged at " +
                   read.error + ".\n\nNothing has been removed.";
        case UninstallRead::TooLarge:
            return start + TooLargeText(list.c_str(), read.size) + ".\n\nNothing has been removed.";
    }
    return "";
}

}  // namespace

void RemovalSteps::Reserve(std::uint64_t fileBytes) {
    // A line holds its path and at least three bytes more ("1 ", a line end), so a file of
    // n bytes holds at most n / 4 entries and fewer than n bytes of paths and terminators.
    const std::uint64_t entries = fileBytes / 4 + 1;
    text_.reserve(text_.size() + static_cast<std::size_t>(fileBytes));
    at_.reserve(at_.size() + static_cast<std::size_t>(entries));
    kinds_.reserve(kinds_.size() + static_cast<std::size_t>(entries));
}

void RemovalSteps::Add(int kind, std::string_view path) {
    at_.push_back(static_cast<std::uint32_t>(text_.size()));
    kinds_.push_back(kind);
    text_.append(path);
    text_.push_back('\0');
}

void RemovalSteps::Reverse(std::size_t from, std::size_t to) {
    std::reverse(at_.begin() + static_cast<std::ptrdiff_t>(from),
                 at_.begin() + static_cast<std::ptrdiff_t>(to));
    std::reverse(kinds_.begin() + static_cast<std::ptrdiff_t>(from),
                 kinds_.begin() + static_cast<std::ptrdiff_t>(to));
}

bool PlanRemoval(const char* folder, RemovalPlan* plan) {
    *plan = RemovalPlan{};
    plan->folder = folder;
    plan->uninstallFile = plan->folder + "\\PG.UNI";
    plan->recoveryRecord = plan->folder + "\\" + kRecoveryRecordName;

    // The record's entries, newest first: each of its blocks turned round in its place.
    StepSink record(&plan->steps);
    UninstallReadResult recordRead = ReadUninstallFile(plan->recoveryRecord.c_str(), &record);
    if (recordRead.status == UninstallRead::TooLarge) {
        plan->problem = ProblemWith(plan->recoveryRecord, recordRead);
        return false;
    }
    const bool haveRecord = recordRead.status == UninstallRead::Read;
    if (haveRecord) {
        record.blockStarts.push_back(plan->steps.size());
        for (std::size_t b = 0; b + 1 < record.blockStarts.size(); ++b)
            plan->steps.Reverse(record.blockStarts[b], record.blockStarts[b + 1]);
    } else {
        plan->steps = RemovalSteps{};  // what a damaged record held before its bad line
    }
    const std::size_t fromRecord = plan->steps.size();

    StepSink list(&plan->steps);
    UninstallLineReader reader(&list);
    UninstallReadResult read;
    HANDLE file =
        CreateFileA(plan->uninstallFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        read.status = error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND) ||
                              error == static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                          ? UninstallRead::Missing
                          : UninstallRead::Unreadable;
    } else {
        read = ReadUninstallHandle(file, &reader);
        plan->uninstallBytes = reader.FedBytes();
        CloseHandle(file);
    }
    if (read.status == UninstallRead::Missing && haveRecord) return true;
    if (read.status != UninstallRead::Read) {
        plan->problem = ProblemWith(plan->uninstallFile, read);
        plan->steps = RemovalSteps{};
        return false;
    }
    plan->cutLines = std::move(list.cutLines);
    // The newest block first, each in its own order: all of them turned round, then each
    // block turned back in its new place.
    const std::size_t end = plan->steps.size();
    plan->steps.Reverse(fromRecord, end);
    list.blockStarts.push_back(end);
    for (std::size_t b = 0; b + 1 < list.blockStarts.size(); ++b) {
        const std::size_t begin = fromRecord + (end - list.blockStarts[b + 1]);
        const std::size_t stop = fromRecord + (end - list.blockStarts[b]);
        plan->steps.Reverse(begin, stop);
    }
    return true;
}

void CarryOutRemoval(const RemovalPlan& plan, RemovalProgress progress, void* context,
                     std::vector<std::string>* notRemoved) {
    const int total = static_cast<int>(plan.steps.size());
    for (int done = 0; done < total; ++done) {
        const RemovalSteps::Step step = plan.steps[static_cast<std::size_t>(done)];
        if (progress) progress(context, done, total, step.path);
        // Gone already: a link that a second install listed again, a file the user deleted.
        if (!Exists(step.path)) continue;
        if (Undo(step.kind, step.path)) continue;
        notRemoved->push_back(std::string(step.path) + (step.kind == JOURNAL_DIRECTORY
                                                            ? " (the folder holds other files)"
                                                            : " (in use or protected)"));
    }
    if (progress) progress(context, total, total, plan.uninstallFile.c_str());
    // The saved folder goes before the list: once the list is gone, a removal cut short there
    // could not be run again to finish it.
    ForgetSavedFolder(plan.folder);
    if (Exists(plan.recoveryRecord) && !DeleteFileForce(plan.recoveryRecord.c_str(), 1))
        notRemoved->push_back(plan.recoveryRecord + " (in use or protected)");
    // Blocks added meanwhile were not undone: the file stays, with them, for another removal.
    int added = 0;
    if (Exists(plan.uninstallFile)) {
        if (ChangedMeanwhile(plan, &added)) {
            notRemoved->push_back(plan.uninstallFile + " (another program added " +
                                  std::to_string(added) + " lines to it during the removal)");
        } else if (!DeleteFileForce(plan.uninstallFile.c_str(), 1)) {
            notRemoved->push_back(plan.uninstallFile + " (in use or protected)");
        }
    }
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
