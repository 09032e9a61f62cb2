// pgsetup_floor_copy SOURCE DEST: the cheapest copy of a tree that a kill cannot tear, the floor
// that setup's install is measured against. Each file is written as an unnamed file in its
// folder (O_TMPFILE), filled inside the kernel (copy_file_range), given its mode and times and
// only then linked in under its name; a killed copy leaves each name absent or whole. Every
// source file and every destination folder is looked up afresh beneath its root
// (openat2 with RESOLVE_BENEATH), as setup looks up each path beneath its drive, so that a
// folder swapped for a link meanwhile is never followed. DEST must not exist yet.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int g_sourceRoot = -1;
static int g_destRoot = -1;

static void Die(const char* what, const char* path) {
    fprintf(stderr, "pgsetup_floor_copy: %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

// path opened beneath root: no link, "..", absolute name or magic link may lead out of it.
static int OpenBeneath(int root, const char* path, int flags, mode_t mode) {
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = (unsigned long long)(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return (int)syscall(SYS_openat2, root, *path ? path : ".", &how, sizeof how);
}

// The data, all of it: copy_file_range may move less than asked.
static void CopyData(int in, int out, off_t size, const char* path) {
    off_t done = 0;
    while (done < size) {
        ssize_t n = copy_file_range(in, NULL, out, NULL, (size_t)(size - done), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Die("cannot copy the data of", path);
        if (n == 0) break;  // the source became shorter meanwhile
        done += n;
    }
}

// Links the unnamed file in by its descriptor where the kernel allows that (root, or the
// opener's own credentials since Linux 6.10), else through its /proc/self/fd entry.
static int LinkUnnamed(int fd, int folder, const char* name) {
    static int byDescriptor = 1;
    if (byDescriptor) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno == EEXIST) return -1;
        byDescriptor = 0;
    }
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, folder, name, AT_SYMLINK_FOLLOW);
}

// One file: folder is its folder's path below both roots ("" for the root), name its name.
static void CopyFile(const char* folder, const char* name, const char* path) {
    int in = OpenBeneath(g_sourceRoot, path, O_RDONLY | O_NOFOLLOW, 0);
    if (in < 0) Die("cannot open", path);
    struct stat st;
    if (fstat(in, &st) != 0) Die("cannot stat", path);
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        Die("not a file:", path);
    }
    int dir = OpenBeneath(g_destRoot, folder, O_PATH | O_DIRECTORY, 0);
    if (dir < 0) Die("cannot open the folder of", path);
    int out = OpenBeneath(dir, "", O_WRONLY | O_TMPFILE, 0600);
    if (out < 0) Die("cannot make the unnamed file for", path);
    CopyData(in, out, st.st_size, path);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0)
        Die("cannot give its mode and times to", path);
    if (LinkUnnamed(out, dir, name) != 0) Die("cannot link in", path);
    close(out);
    close(dir);
    close(in);
}

static void CopyFolder(const char* folder);

// One entry of a folder; a folder is made (with the source's mode) and copied in turn.
static void CopyEntry(const char* folder, const char* name, unsigned char type) {
    char path[4096];
    int length = snprintf(path, sizeof path, "%s%s%s", folder, *folder ? "/" : "", name);
    if (length < 0 || (size_t)length >= sizeof path) {
        errno = ENAMETOOLONG;
        Die("cannot copy", name);
    }
    if (type == DT_UNKNOWN) {
        struct stat st;
        if (fstatat(g_sourceRoot, path, &st, AT_SYMLINK_NOFOLLOW) != 0) Die("cannot stat", path);
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) {
        CopyFile(folder, name, path);
        return;
    }
    int source = OpenBeneath(g_sourceRoot, path, O_PATH | O_DIRECTORY | O_NOFOLLOW, 0);
    struct stat st;
    if (source < 0 || fstat(source, &st) != 0) Die("cannot open the folder", path);
    close(source);
    int parent = OpenBeneath(g_destRoot, folder, O_PATH | O_DIRECTORY, 0);
    if (parent < 0 || mkdirat(parent, name, st.st_mode & 07777) != 0)
        Die("cannot make the folder", path);
    close(parent);
    CopyFolder(path);
}

static void CopyFolder(const char* folder) {
    int fd = OpenBeneath(g_sourceRoot, folder, O_RDONLY | O_DIRECTORY, 0);
    DIR* dir = fd < 0 ? NULL : fdopendir(fd);
    if (!dir) Die("cannot read the folder", *folder ? folder : ".");
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        CopyEntry(folder, entry->d_name, entry->d_type);
    }
    closedir(dir);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE DEST\n", argv[0]);
        return 2;
    }
    g_sourceRoot = open(argv[1], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_sourceRoot < 0) Die("cannot open", argv[1]);
    struct stat st;
    if (fstat(g_sourceRoot, &st) != 0 || mkdir(argv[2], st.st_mode & 07777) != 0)
        Die("cannot make", argv[2]);
    g_destRoot = open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (g_destRoot < 0) Die("cannot open", argv[2]);
    CopyFolder("");
    return 0;
}
