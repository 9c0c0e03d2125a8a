// Standard output copied for the console: glibc's fopencookie makes a stream whose writes run our
// function, which passes them on to the previous standard output and keeps a copy per capture.
// The stream is fully buffered like standard output itself; take() flushes it, so nothing waits
// in it when a capture reads.

#include "platform/outputcapture.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace lumtar::platform {

struct OutputCopier {
    std::mutex lock; // guards the captures and their pending texts
    std::vector<OutputCapture*> captures;
    FILE* previous = nullptr;
    FILE* stream = nullptr;

    static OutputCopier& instance() {
        static OutputCopier copier;
        return copier;
    }

    // Runs under the stream's own lock, so writes arrive whole and in order.
    static ssize_t write(void*, const char* data, size_t size) {
        OutputCopier& copier = instance();
        std::fwrite(data, 1, size, copier.previous);
        std::fflush(copier.previous);
        std::lock_guard<std::mutex> guard(copier.lock);
        for (OutputCapture* capture : copier.captures) capture->pending.append(data, size);
        return ssize_t(size);
    }
};

namespace {
constexpr size_t StreamBuffer = 8192;
}

OutputCapture::OutputCapture() {
    OutputCopier& copier = OutputCopier::instance();
    {
        std::lock_guard<std::mutex> guard(copier.lock);
        copier.captures.push_back(this);
        if (copier.stream) return;
    }
    std::fflush(stdout);
    cookie_io_functions_t functions{};
    functions.write = &OutputCopier::write;
    FILE* stream = fopencookie(nullptr, "w", functions);
    if (!stream) return;
    std::setvbuf(stream, nullptr, _IOFBF, StreamBuffer);
    copier.previous = stdout;
    copier.stream = stream;
    stdout = stream;
}

OutputCapture::~OutputCapture() {
    OutputCopier& copier = OutputCopier::instance();
    if (copier.stream) std::fflush(copier.stream);
    std::unique_lock<std::mutex> guard(copier.lock);
    copier.captures.erase(std::find(copier.captures.begin(), copier.captures.end(), this));
    if (!copier.captures.empty() || !copier.stream) return;
    FILE* stream = copier.stream;
    copier.stream = nullptr;
    guard.unlock();
    stdout = copier.previous;
    std::fclose(stream);
}

std::string OutputCapture::take() {
    OutputCopier& copier = OutputCopier::instance();
    if (copier.stream) std::fflush(copier.stream);
    std::lock_guard<std::mutex> guard(copier.lock);
    std::string text;
    text.swap(pending);
    return text;
}

} // namespace lumtar::platform
