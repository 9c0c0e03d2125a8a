// POSIX forms of the no-replace file operations.

#include "platform/fileops.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumtar::platform {

bool pathExists(const char* path) {
    struct stat info;
    return path && lstat(path, &info) == 0;
}

bool isRegularFile(const char* path) {
    struct stat info;
    return path && lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::string canonicalPath(const char* path) {
    if (!path) return {};
    char* resolved = realpath(path, nullptr);
    if (!resolved) return {};
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// A file system without the no-replace rename gets a hard link, which fails as well when the new
// name exists, and the old name is then removed.
bool renameNoReplace(const char* from, const char* to) {
    if (!from || !to) return false;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

FILE* createNewFile(const char* path) {
    if (!path) return nullptr;
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "wb");
    if (!file) close(descriptor);
    return file;
}

bool removeFile(const char* path) { return path && unlink(path) == 0; }

// The permission bits decide for root too, whom access() lets write anything.
bool isWriteProtected(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return access(path, W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

} // namespace lumtar::platform
