// Standard output written by several threads at once reaches the console and the log whole and
// in each thread's order.
#include "lumtar/gui/console.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace lumtar;

TEST(ConsoleThreads, LinesFromManyThreadsArriveWhole) {
    test::CaptureStdout log;
    Console console(nullptr, Point(640, 400), 1000);
    constexpr int Threads = 4, Lines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < Lines; ++i) std::printf("thread %d line %d\n", t, i);
        });
    for (std::thread& writer : writers) writer.join();
    console.update();

    const script::TextRing& lines = console.getOutput();
    ASSERT_EQ(lines.count(), 1 + Threads * Lines);
    std::vector<int> next(Threads, 0);
    for (int age = 1; age < lines.count(); ++age) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(lines.lineByAge(age), "thread %d line %d", &t, &i), 2) << lines.lineByAge(age);
        ASSERT_TRUE(t >= 0 && t < Threads);
        EXPECT_EQ(i, next[size_t(t)]++);
    }
    // The log got the same lines in the same order.
    std::string shown;
    for (int age = 0; age < lines.count(); ++age) shown += std::string(lines.lineByAge(age)) + "\n";
    EXPECT_EQ(log.text(), shown);
}
