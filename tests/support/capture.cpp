/*
 * Points descriptor 1 at an unlinked temporary file, so every writer's output lands there; text()
 * rereads the file from its start and drops the bytes take() already returned, and stop() puts the
 * saved descriptor back.
 */
#include "support/capture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace lumtar::test {

CaptureStdout::CaptureStdout() {
    // Buffered output goes out first, to the old standard output.
    flush();
    char name[] = "/tmp/lumtar-stdout-XXXXXX";
    fileFd = mkstemp(name);
    if (fileFd < 0) {
        std::perror("CaptureStdout: mkstemp");
        std::abort();
    }
    unlink(name);
    savedFd = dup(STDOUT_FILENO);
    dup2(fileFd, STDOUT_FILENO);
}

CaptureStdout::~CaptureStdout() { stop(); }

void CaptureStdout::flush() {
    std::cout.flush();
    std::fflush(stdout);
}

std::string CaptureStdout::text() {
    if (fileFd < 0) return {};
    flush();
    std::string all;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread leaves alone the file offset that redirected standard output shares and writes at.
        ssize_t n = pread(fileFd, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        all.append(buffer, size_t(n));
        offset += n;
    }
    return all.substr(consumed < all.size() ? consumed : all.size());
}

std::string CaptureStdout::take() {
    std::string t = text();
    consumed += t.size();
    return t;
}

std::string CaptureStdout::stop() {
    if (fileFd < 0) return {};
    std::string t = text();
    dup2(savedFd, STDOUT_FILENO);
    close(savedFd);
    close(fileFd);
    savedFd = fileFd = -1;
    return t;
}

} // namespace lumtar::test
