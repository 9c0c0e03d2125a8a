#include "platform/filewrite.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumtar::platform {

bool writeRecord(const char* path, const void* data, size_t size, bool append) {
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (descriptor < 0) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        size -= size_t(written);
    }
    close(descriptor);
    return true;
}

} // namespace lumtar::platform
