#pragma once
// A copy of standard output for whoever asks: while any capture lives, standard output is a stream
// that writes every byte on to where standard output went before (the log file) and also keeps it
// for each capture until the capture takes it. Writes from any thread are kept in order.

#include <string>

namespace lumtar::platform {

class OutputCapture {
public:
    // Puts the copying stream in place when this is the first capture.
    OutputCapture();
    // Puts the previous standard output back when this is the last capture.
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Flushes standard output and returns what was written since the capture began or since the
    // last take.
    std::string take();

private:
    friend struct OutputCopier;
    std::string pending;
};

} // namespace lumtar::platform
