// Putting one thing in place on disk, under the overwrite policy, recording what is created.
#include "engine/placement.h"

#include <cstring>

#include "engine/dll_server.h"
#include "engine/paths.h"
#include "journal/journal.h"
#include "platform/win32.h"

namespace {

// The first 'length' characters of path as a path of their own.
void CopyPrefix(char (&out)[kPathSize], const char* path, std::size_t length) {
    std::memcpy(out, path, length);
    out[length] = '\0';
}

bool FitsPathBuffer(const char* path) {
    return PathLength(path) < static_cast<std::size_t>(kPathSize);
}

// The same folder spelled with either separator: exact characters otherwise, case included.
bool IsSameFolder(const char* sourceDir, const char* destDir) {
    std::size_t length = std::strlen(sourceDir);
    if (length == 0 || length != std::strlen(destDir)) return false;
    for (std::size_t k = 0; k < length; ++k) {
        if (sourceDir[k] == destDir[k]) continue;
        if (IsPathSeparator(sourceDir[k]) && IsPathSeparator(destDir[k])) continue;
        return false;
    }
    return true;
}

}  // namespace

int CreateDirectoryChain(const char* path, LPSECURITY_ATTRIBUTES securityAttributes,
                         JournalEntry** journal) {
    if (!FitsPathBuffer(path)) return PLACE_FAILED;

    WIN32_FIND_DATAA found;
    if (ProbePath(path, &found)) {
        return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PLACE_LEFT : PLACE_FAILED;
    }

    if (CreateDirectoryA(path, securityAttributes)) {
        JournalRecord(journal, JOURNAL_DIRECTORY, path);
        return PLACE_DONE;
    }

    // Walk back to the deepest prefix that can be made: the shallowest missing level.
    char level[kPathSize];
    std::size_t length = std::strlen(path);
    std::size_t i = length == 0 ? 0 : length - 1;
    for (; i >= 1; --i) {
        if (!IsPathSeparator(path[i])) continue;
        CopyPrefix(level, path, i);
        if (CreateDirectoryA(level, securityAttributes)) {
            JournalRecord(journal, JOURNAL_DIRECTORY, level);
            break;
        }
    }
    if (i == 0) return PLACE_FAILED;

    // Then forward, one level at a time, down to the path itself.
    for (std::size_t j = i + 1; j < kPathSize; ++j) {
        if (!IsPathSeparator(path[j]) && path[j] != '\0') continue;
        // A separator right before this one (a trailing "\" or a doubled one) names the
        // level just made again: creating it a second time would fail on a chain that
        // was made whole.
        if (IsPathSeparator(path[j - 1])) {
            if (path[j] == '\0') return PLACE_DONE;
            continue;
        }
        CopyPrefix(level, path, j);
        if (!CreateDirectoryA(level, securityAttributes)) return PLACE_FAILED;
        JournalRecord(journal, JOURNAL_DIRECTORY, level);
        if (path[j] == '\0') return PLACE_DONE;
    }
    return PLACE_FAILED;
}

int CopyInstallFile(const char* name, const char* sourceDir, const char* destDir,
                    int overwriteReadOnly, int replaceNewer, JournalEntry** journal, int kind) {
    // An over-long path is the caller's error and is refused before anything is touched.
    char sourcePath[kPathSize];
    char destPath[kPathSize];
    if (!JoinFolderAndName(sourcePath, sourceDir, name) ||
        !JoinFolderAndName(destPath, destDir, name))
        return PLACE_FAILED;

    if (IsSameFolder(sourceDir, destDir))
        return PLACE_DONE;  // the file already is where it belongs

    WIN32_FIND_DATAA found;
    if (!ProbePath(destDir, &found) &&
        CreateDirectoryChain(destDir, nullptr, journal) == PLACE_FAILED) {
        return PLACE_FAILED;
    }

    if (CopyFileA(sourcePath, destPath, TRUE)) {
        JournalRecord(journal, kind, destPath);
        return PLACE_DONE;
    }

    // Something is in the way: decide whether it may be replaced.
    WIN32_FIND_DATAA dest;
    if (!ProbePath(destPath, &dest)) return PLACE_FAILED;
    if ((dest.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) != 0) {
        return PLACE_FAILED;
    }
    if ((dest.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        if (overwriteReadOnly == PLACE_KEEP_READONLY) return PLACE_LEFT;
        // Cleared for good, whatever the outcome below.
        if (!SetFileAttributesA(destPath, dest.dwFileAttributes - FILE_ATTRIBUTE_READONLY)) {
            return PLACE_FAILED;
        }
    }

    WIN32_FIND_DATAA source;
    if (!ProbePath(sourcePath, &source)) return PLACE_FAILED;
    if (CompareFileTime(&source.ftLastWriteTime, &dest.ftLastWriteTime) < 0 &&
        replaceNewer == PLACE_KEEP_NEWER) {
        return PLACE_LEFT;
    }

    // A replaced file is not recorded: a rollback must not delete what was there before.
    return CopyFileA(sourcePath, destPath, FALSE) ? PLACE_REPLACED : PLACE_FAILED;
}

int CopySystemFile(const char* name, const char* sourceDir, const char* systemDir,
                   JournalEntry** journal) {
    char placed[kPathSize];
    if (!JoinFolderAndName(placed, systemDir, name)) return PLACE_FAILED;
    WIN32_FIND_DATAA found;
    if (!ProbePath(placed, &found)) {
        // The machine loads its own copy from another folder of the search path: one of ours
        // in the system folder would come first for every program and shadow it.
        char elsewhere[kPathSize];
        if (SearchPathA(nullptr, name, nullptr, kPathSize, elsewhere, nullptr) != 0) {
            return PLACE_LEFT;
        }
    }
    return CopyInstallFile(name, sourceDir, systemDir, PLACE_OVERWRITE_READONLY, PLACE_KEEP_NEWER,
                           journal, JOURNAL_FILE);
}

int CopyFontFile(const char* name, const char* sourceDir, const char* fontsDir,
                 JournalEntry** /*journal: a font placement records nothing*/) {
    char destPath[kPathSize];
    char sourcePath[kPathSize];
    if (!JoinFolderAndName(destPath, fontsDir, name) ||
        !JoinFolderAndName(sourcePath, sourceDir, name))
        return PLACE_FAILED;

    WIN32_FIND_DATAA found;
    if (ProbePath(destPath, &found)) return PLACE_DONE;  // a font that is there is never replaced
    return CopyFileA(sourcePath, destPath, TRUE) ? PLACE_DONE : PLACE_FAILED;
}

int InstallDll(const char* name, const char* sourceDir, const char* destDir,
               JournalEntry** journal) {
    // CopyInstallFile answers PLACE_DONE both for a new copy and for a DLL that already sits in
    // its destination folder; the latter is not ours to delete or to record.
    bool alreadyInPlace =
        FitsPathBuffer(sourceDir) && FitsPathBuffer(destDir) && IsSameFolder(sourceDir, destDir);
    int copied = CopyInstallFile(name, sourceDir, destDir, PLACE_OVERWRITE_READONLY,
                                 PLACE_REPLACE_NEWER, nullptr, JOURNAL_FILE);
    if (copied == PLACE_FAILED) return PLACE_FAILED;
    bool newCopy = copied == PLACE_DONE && !alreadyInPlace;

    char path[kPathSize];
    if (!JoinFolderAndName(path, destDir, name))
        return PLACE_FAILED;  // refused already by the copy

    if (!RegisterDll(path)) {
        if (newCopy) DeleteFileForce(path, 1);
        return PLACE_UNREGISTERED;
    }
    if (newCopy) JournalRecord(journal, JOURNAL_DLL, path);
    return PLACE_DONE;
}

int RegisterDll(const char* path) {
    return CallDllServer(path, "DllRegisterServer");
}
