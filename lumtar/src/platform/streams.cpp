// Standard streams onto files. The file is opened first and put in place of the stream's
// descriptor only once it is open, so a failure never leaves the stream closed.
#include "lumtar/core/streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace lumtar {

bool redirectStream(FILE* stream, const char* path) {
    const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    std::fflush(stream);
    const bool moved = ::dup2(file, ::fileno(stream)) >= 0;
    ::close(file);
    return moved;
}

} // namespace lumtar
