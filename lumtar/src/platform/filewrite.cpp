#include "platform/filewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumtar::platform {

namespace {

// The file of the last record, identified by its device and inode.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile() { close(); }

    // The open descriptor for the path: the one kept when the path still names its file, else a
    // new one; -1 when the file cannot be opened.
    int open(const char* path, bool append) {
        if (append && descriptor >= 0 && this->path == path) {
            struct stat named;
            if (stat(path, &named) == 0 && named.st_dev == device && named.st_ino == inode) return descriptor;
        }
        close();
        const int opened = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        struct stat opens;
        if (opened < 0 || fstat(opened, &opens) != 0) {
            if (opened >= 0) ::close(opened);
            return -1;
        }
        descriptor = opened;
        device = opens.st_dev;
        inode = opens.st_ino;
        this->path = path;
        return descriptor;
    }

private:
    void close() {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }

    std::string path;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

} // namespace

bool writeRecord(const char* path, const void* data, size_t size, bool append) {
    static RecordFile file;
    const int descriptor = file.open(path, append);
    if (descriptor < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace lumtar::platform
