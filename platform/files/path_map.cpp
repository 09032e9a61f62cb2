// Machine paths to host paths and back.
//
// Every machine path is on a drive: "X:\a\b" on drive X, "\a\b" on the current drive C:, and
// "a\b" below the current folder. A drive's host folder is the target of its link
// <root>/dosdevices/x:, kept open; every component below it is opened beneath that folder, so
// a link that leads out of the drive makes the path unreachable rather than leading the call
// to another part of the host. Each component is found the way Windows finds it: the exact
// spelling first, else the entry of its folder that matches it ignoring case
// (folder_index.cpp). Names are code page 1252 on the machine and UTF-8 on the host.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/files/beneath.h"
#include "platform/files/drives.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/names.h"
#include "platform/testing.h"

namespace pg::machine {
namespace {

constexpr int kDriveC = 2;

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A machine path taken apart: its drive and its components in host spelling, "." and ".."
// already taken (never above the drive's root).
struct ParsedPath {
    int drive = kDriveC;
    std::vector<std::string> parts;
};

// The components of the part of a path after its drive, each checked and trimmed as Windows
// normalizes a path: a component ending in one dot loses it, and the last one, unless a
// separator follows it, loses all its trailing dots and blanks. A device name is no ordinary
// file: as the last name it fails the call (no device is opened), and on the way to another
// name it is no folder, even where the host holds one so named.
bool SplitComponents(std::string_view rest, ParsedPath* out, DWORD* error) {
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i])) ++i;
        std::size_t end = i;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(i, end - i);
        const bool last = end >= rest.size();
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!out->parts.empty()) out->parts.pop_back();
            continue;
        }
        if (DWORD bad = names::CheckComponent(part)) {
            *error = bad;
            return false;
        }
        if (last) {
            part = names::Trimmed(part);
            if (part.empty()) continue;  // only dots and blanks: the folder itself
        } else if (part.back() == '.' && part.find_first_not_of('.') != std::string_view::npos) {
            part.remove_suffix(1);
        }
        out->parts.push_back(names::AnsiToHost(part));
    }
    // After "." and "..": a device name that ".." took away names nothing.
    const bool endsInName = !rest.empty() && !IsSeparator(rest.back());
    for (std::size_t k = 0; k < out->parts.size(); ++k) {
        if (!names::IsDeviceName(out->parts[k])) continue;
        const bool lastName = k + 1 == out->parts.size() && endsInName;
        *error = lastName ? names::DeviceError(out->parts[k]) : DWORD{ERROR_PATH_NOT_FOUND};
        return false;
    }
    return true;
}

std::optional<ParsedPath> Parse(std::string_view machinePath, DWORD* error) {
    ParsedPath out;
    std::string relative;
    std::string_view rest = machinePath;
    if (machinePath.size() >= 2 && machinePath[1] == ':' && IsDriveLetter(machinePath[0])) {
        out.drive = FoldAscii(machinePath[0]) - 'a';
        rest = machinePath.substr(2);
    } else if (machinePath.size() >= 2 && IsSeparator(machinePath[0]) &&
               IsSeparator(machinePath[1])) {
        *error = ERROR_PATH_NOT_FOUND;  // a network or device path: this machine has none
        return std::nullopt;
    } else if (!IsSeparator(machinePath[0])) {
        const std::string current = CurrentFolder();
        out.drive = FoldAscii(current[0]) - 'a';
        relative = current.substr(2) + "\\" + std::string(machinePath);
        rest = relative;
    }
    if (!SplitComponents(rest, &out, error)) return std::nullopt;
    return out;
}

std::string JoinBelow(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

std::string HostOf(const DriveFolder& drive, const std::string& below) {
    if (below.empty()) return drive.dir;
    return drive.dir == "/" ? "/" + below : drive.dir + "/" + below;
}

enum class Look { Found, Missing, Out };

// Opens below on the drive and takes its stat().
Look LookAt(const DriveFolder& drive, const std::string& below, int flags, struct stat* st) {
    OwnedFd fd(OpenBeneath(drive.fd, below, O_PATH | flags));
    if (!fd.ok()) return LeadsOut(errno) ? Look::Out : Look::Missing;
    return fstat(fd.get(), st) == 0 ? Look::Found : Look::Missing;
}

// The same for a caller that reads the file next: opened for reading, kept in *readable when it
// is a regular file. Without blocking, so that a pipe found there waits for no writer; nullopt
// when it cannot be opened so (no read permission, say), and LookAt then answers.
std::optional<Look> LookAtReadable(const DriveFolder& drive, const std::string& below,
                                   struct stat* st, OwnedFd* readable) {
    OwnedFd fd(OpenBeneath(drive.fd, below, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!fd.ok()) {
        if (LeadsOut(errno)) return Look::Out;
        return errno == ENOENT || errno == ENOTDIR ? std::optional(Look::Missing) : std::nullopt;
    }
    if (fstat(fd.get(), st) != 0) return Look::Missing;
    if (S_ISREG(st->st_mode)) *readable = std::move(fd);
    return Look::Found;
}

// The name of folder below matching name ignoring case: "" when none, nullopt when below is
// not a folder. *seen gets the folder's state that was looked at.
std::optional<std::string> FoldedIn(const DriveFolder& drive, const std::string& below,
                                    const std::string& name, FolderStamp* seen,
                                    OwnedFd* keepFolder = nullptr) {
    return Folders().Find(drive.fd, below, HostOf(drive, below), name, seen, keepFolder);
}

class Resolver {
  public:
    Resolver(const DriveFolder& drive, ParsedPath parsed, unsigned keep)
        : drive_(drive), parts_(std::move(parsed.parts)), keep_(keep) {}

    std::optional<HostPath> Run(DWORD* error) {
        out_.driveFd = drive_.fd;
        out_.writeProtected = drive_.writeProtected;
        out_.isDriveRoot = parts_.empty();
        out_.below = JoinBelow(parts_, parts_.size());
        out_.path = HostOf(drive_, out_.below);
        if (out_.path.size() >= PATH_MAX) return Refuse(error, ERROR_FILENAME_EXCED_RANGE);
        if (parts_.empty()) {
            out_.exists = out_.parentExists = fstat(drive_.fd, &out_.st) == 0;
            return std::move(out_);
        }
        if (NewNameInKnownFolder()) return std::move(out_);
        if ((keep_ & kKeepNameHolder) && NameInFolderAsSpelt()) return std::move(out_);
        std::optional<Look> look;
        if (keep_ & kKeepReadable)
            look = LookAtReadable(drive_, out_.below, &out_.st, &out_.readable);
        if (!look) look = LookAt(drive_, out_.below, 0, &out_.st);
        switch (*look) {
            case Look::Found:
                out_.exists = out_.parentExists = true;
                return std::move(out_);
            case Look::Out:
                return Refuse(error, ERROR_PATH_NOT_FOUND);
            case Look::Missing:
                break;
        }
        return Walk(error);
    }

  private:
    OwnedFd* KeptHolder() { return (keep_ & kKeepHolder) ? &out_.holder : nullptr; }

    std::optional<HostPath> Refuse(DWORD* error, DWORD why) {
        *error = why;
        return std::nullopt;
    }

    // The usual case for a file being made: the names of its folder are at hand, and the
    // folder's state tells whether they are current and then that the name is not there in any
    // case. Only for ASCII names: a folder that matches names ignoring case itself may fold
    // others too.
    bool NewNameInKnownFolder() {
        const std::string& last = parts_.back();
        const std::string parent = JoinBelow(parts_, parts_.size() - 1);
        if (!names::IsAscii(last) || !Folders().KnownAbsent(HostOf(drive_, parent), last))
            return false;
        FolderStamp seen;
        auto folded = FoldedIn(drive_, parent, last, &seen, KeptHolder());
        if (!folded || !folded->empty()) {
            out_.holder = OwnedFd();
            return false;
        }
        out_.folder = seen;
        out_.parentExists = true;
        return true;
    }

    // A call that changes the name itself (a delete, a removal) acts in the folder that holds
    // it: that folder as spelt is opened, and the name looked at in it, its link not followed.
    // One walk of the path where a look at it and an open of its folder make two. A name there
    // only ignoring case, a link (the look describes its target), or a missing name or folder
    // is looked up as usual.
    bool NameInFolderAsSpelt() {
        OwnedFd folder(
            OpenBeneath(drive_.fd, JoinBelow(parts_, parts_.size() - 1), O_PATH | O_DIRECTORY));
        struct stat st {};
        if (!folder.ok() ||
            fstatat(folder.get(), parts_.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(st.st_mode)) {
            return false;
        }
        out_.st = st;
        out_.exists = out_.parentExists = true;
        out_.holder = std::move(folder);
        return true;
    }

    // Component by component: the exact name, else a match ignoring case. Missing components
    // keep their spelling.
    std::optional<HostPath> Walk(DWORD* error) {
        std::vector<std::string> found = parts_;
        std::size_t matched = 0;
        struct stat st {};
        for (; matched + 1 < parts_.size(); ++matched) {
            const std::string folder = JoinBelow(found, matched);
            std::string next = JoinBelow(found, matched + 1);
            Look look = LookAt(drive_, next, O_DIRECTORY, &st);
            if (look == Look::Missing) {
                auto folded = FoldedIn(drive_, folder, parts_[matched], nullptr);
                if (!folded || folded->empty()) break;
                found[matched] = *folded;
                look = LookAt(drive_, JoinBelow(found, matched + 1), O_DIRECTORY, &st);
            }
            if (look == Look::Out) return Refuse(error, ERROR_PATH_NOT_FOUND);
            if (look == Look::Missing) break;
        }
        out_.parentExists = matched + 1 == parts_.size();
        if (out_.parentExists) {
            FolderStamp seen;
            auto folded =
                FoldedIn(drive_, JoinBelow(found, matched), parts_.back(), &seen, KeptHolder());
            if (folded) out_.folder = seen;
            if (folded && !folded->empty()) {
                found.back() = *folded;
                switch (LookAt(drive_, JoinBelow(found, found.size()), 0, &out_.st)) {
                    case Look::Found:
                        out_.exists = true;
                        break;
                    case Look::Out:
                        return Refuse(error, ERROR_PATH_NOT_FOUND);
                    case Look::Missing:
                        break;
                }
            }
        }
        out_.below = JoinBelow(found, found.size());
        out_.path = HostOf(drive_, out_.below);
        if (out_.path.size() >= PATH_MAX) return Refuse(error, ERROR_FILENAME_EXCED_RANGE);
        return std::move(out_);
    }

    const DriveFolder& drive_;
    std::vector<std::string> parts_;
    const unsigned keep_;
    HostPath out_;
};

}  // namespace

std::string_view BaseName(std::string_view hostPath) {
    std::size_t slash = hostPath.rfind('/');
    return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

bool FewerCallsInUse() {
    return Tuning().fewerCalls;
}

std::optional<HostPath> Resolve(std::string_view machinePath, DWORD* error, unsigned keep) {
    DWORD ignored = 0;
    if (!error) error = &ignored;
    *error = ERROR_PATH_NOT_FOUND;
    if (machinePath.empty()) return std::nullopt;
    auto parsed = Parse(machinePath, error);
    if (!parsed) return std::nullopt;
    DriveFolder drive;
    if (!OpenDrive(parsed->drive, &drive)) return std::nullopt;
    if (!FewerCallsInUse()) keep = kKeepNothing;
    auto resolved = Resolver(drive, std::move(*parsed), keep).Run(error);
    // What a caller does with the path comes after this: whatever changed on the way is met by
    // its own open beneath the drive.
    faults::Reached("Resolved", machinePath);
    return resolved;
}

std::optional<std::string> ToHost(std::string_view machinePath) {
    auto resolved = Resolve(machinePath);
    if (!resolved) return std::nullopt;
    return std::move(resolved->path);
}

std::string ToMachine(const std::string& hostPath) {
    char buffer[PATH_MAX];
    return CanonicalToMachine(realpath(hostPath.c_str(), buffer) ? std::string(buffer) : hostPath);
}

std::string CanonicalToMachine(const std::string& canonical) {
    // The drive whose folder holds the path most closely; of two links to one folder, the
    // first letter.
    int bestDrive = -1;
    std::size_t bestLength = 0;
    const std::array<bool, 26> links = DriveLinks();  // most letters have none
    for (int index = 0; index < 26; ++index) {
        DriveFolder drive;
        if (!links[static_cast<std::size_t>(index)] || !OpenDrive(index, &drive)) continue;
        const std::string& dir = drive.dir;
        const bool top = dir == "/";
        if (!top && canonical.compare(0, dir.size(), dir) != 0) continue;
        if (!top && canonical.size() != dir.size() && canonical[dir.size()] != '/') continue;
        if (bestDrive < 0 || dir.size() > bestLength) {
            bestDrive = index;
            bestLength = dir.size();
        }
    }
    if (bestDrive < 0) return {};

    std::string out;
    out += static_cast<char>('A' + bestDrive);
    out += ":\\";
    std::string_view tail = std::string_view(canonical).substr(bestLength == 1 ? 0 : bestLength);
    while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
    for (char c : names::HostToAnsi(tail)) out += c == '/' ? '\\' : c;
    return out;
}

}  // namespace pg::machine
