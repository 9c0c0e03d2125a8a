#pragma once
// Captures what the process writes to standard output (printf, puts, std::cout) at the file
// descriptor level, so engine messages can be compared word for word.
//
//   lumtar::test::CaptureStdout capture;
//   loadSomething();
//   EXPECT_EQ(capture.text(), "XML Parse Error: ...\n");

#include <string>

namespace lumtar::test {

class CaptureStdout {
public:
    CaptureStdout();  // starts capturing
    ~CaptureStdout(); // stops, restoring the previous standard output
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;

    // Everything written since the capture started (or since the last take()).
    std::string text();
    // Like text(), then starts afresh.
    std::string take();
    // Stops early and returns everything captured.
    std::string stop();

private:
    void flush();
    int savedFd = -1;
    int fileFd = -1;
    size_t consumed = 0;
};

} // namespace lumtar::test
