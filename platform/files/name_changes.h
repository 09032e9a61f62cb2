// The one place where this process makes, links in, renames and removes names: files, folders,
// links, hives and shell-link saves alike. Each change is made in a folder held open (so that a
// folder on the way swapped for a link after the lookup is never followed) and told to the
// folder-names layer (folder_names.h), which keeps its names exact by it. No other code changes
// a name.
//
// A folder on a write-protected drive (the installer's medium) refuses every change with
// EROFS, which the file calls answer with ERROR_WRITE_PROTECT.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/beneath.h"
#include "platform/files/folder_names.h"

namespace pg::machine {

struct HostPath;

class HeldFolder {
  public:
    // The folder that holds a looked-up path: as its lookup kept it (taken over), else opened
    // beneath its drive now. !ok() with errno when it cannot be opened.
    static HeldFolder Holding(HostPath& path);
    // A folder of the machine root's own (the hives' folder), opened by its host path.
    static HeldFolder AtHostPath(const std::string& dir);

    bool ok() const { return fd_.ok(); }
    int fd() const { return fd_.get(); }
    const std::string& dir() const { return dir_; }
    bool writeProtected() const { return writeProtected_; }

    // Each change answers true, or false with errno set.
    bool MakeFolder(const std::string& name, mode_t mode);
    bool RemoveFolder(const std::string& name);
    bool RemoveFile(const std::string& name);
    // Opens name with O_CREAT among flags, beneath this folder: -1 with errno.
    int Create(const std::string& name, int flags, mode_t mode);
    // A file without a name in this folder (O_TMPFILE), which changes no name yet: -1 with errno.
    int OpenUnnamed(int flags, mode_t mode);
    // Links an open file in under name, never replacing one (EEXIST): by its descriptor where
    // allowed (byDescriptor), else through its /proc name.
    bool LinkIn(int fileFd, const std::string& name, bool byDescriptor);
    // Renames from to to in this folder, replacing what is there unless noReplace.
    bool Rename(const std::string& from, const std::string& to, bool noReplace);
    // Removes the temporary names of ended processes with this tag; how many went.
    int RemoveLeftovers(std::string_view tag);
    // The same, the first time this process asks for this folder and tag only.
    int RemoveLeftoversOnce(std::string_view tag);

  private:
    HeldFolder(OwnedFd fd, std::string dir, std::optional<FolderStamp> seen, bool writeProtected)
        : fd_(std::move(fd)), dir_(std::move(dir)), seen_(seen), writeProtected_(writeProtected) {}
    // Runs one system call as a change of name, told to the folder-names layer.
    template <class Call>
    bool Change(const std::string& name, NameChanged what, Call call);

    OwnedFd fd_;
    std::string dir_;
    std::optional<FolderStamp> seen_;  // the folder's state when the path was looked up
    bool writeProtected_ = false;
};

}  // namespace pg::machine
