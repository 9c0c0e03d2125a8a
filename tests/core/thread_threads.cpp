/*
 * Exercises lumtar::Thread from the owner's side: start runs a plain function, a member function
 * or a lambda with one int on a new thread, isRunning stays true from start until that call
 * returns, and the worker frees its own record afterwards. Owners poll isRunning instead of
 * joining, so every test waits through waitUntilIdle. Also covered are the warning on destroying a
 * running Thread, the report when thread creation fails, and how priority maps to niceness.
 */
#include "lumtar/core/thread.h"

#include "support/capture.h"
#include "support/threadfailure.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using lumtar::Thread;
using lumtar::test::CaptureStdout;

namespace {

// Polls the flag as owners do; false when the worker has not finished within ten seconds.
bool waitUntilIdle(const Thread& thread) {
    // At most 10000 polls of one millisecond each, so roughly ten seconds before giving up.
    for (int i = 0; i < 10000 && thread.isRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !thread.isRunning();
}

void waitFor(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

std::atomic<int> plainResult{0};
void storeTwice(int value) { plainResult = value * 2; }

// A virtual work lets the test check that start calls the member through the object's dynamic
// type.
struct Worker {
    virtual ~Worker() = default;
    virtual void work(int value) { result = value; }
    std::atomic<int> result{0};
};
struct SpecialWorker : Worker {
    void work(int value) override { result = -value; }
};

} // namespace

TEST(Thread, RunsAFunctionAMemberOrALambdaWithItsArgument) {
    Thread plain, member, lambda;
    plainResult = 0;
    plain.start(storeTwice, 21);

    SpecialWorker worker; // the member runs through the object's own class
    member.start(&worker, &Worker::work, 7);

    auto captured = std::make_shared<std::atomic<int>>(0);
    // The shared_ptr's use count shows when the worker has destroyed its copy of the lambda.
    lambda.start([captured](int value) { *captured = value + 1; }, 99);

    ASSERT_TRUE(waitUntilIdle(plain));
    ASSERT_TRUE(waitUntilIdle(member));
    ASSERT_TRUE(waitUntilIdle(lambda));
    EXPECT_EQ(plainResult, 42);
    EXPECT_EQ(worker.result, -7);
    EXPECT_EQ(*captured, 100);
    // The worker deleted its record, and with it the lambda's captures.
    for (int i = 0; i < 10000 && captured.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(captured.use_count(), 1);
}

TEST(Thread, RunningFromStartUntilTheFunctionReturns) {
    Thread thread;
    EXPECT_FALSE(thread.isRunning());
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    auto body = [&](int) {
        ++runs;
        waitFor(release);
    };
    thread.start(body, 0);
    EXPECT_TRUE(thread.isRunning()); // already, before the worker may have begun
    thread.start(body, 1);           // ignored while running
    release = true;
    ASSERT_TRUE(waitUntilIdle(thread));
    EXPECT_EQ(runs, 1);

    // release is still true from the first run, so the second run returns at once.
    release = true;
    thread.start(body, 2); // an idle thread starts again
    ASSERT_TRUE(waitUntilIdle(thread));
    EXPECT_EQ(runs, 2);
}

TEST(Thread, DestroyedWhileRunningWarnsAndTheWorkerFinishesSafely) {
    std::atomic<bool> release{false};
    auto token = std::make_shared<int>(0); // captured by the worker's lambda, freed with its record
    // The weak_ptr expires only once both the test's token and the lambda's copy are gone, which
    // tells the test the worker has finished with its record.
    std::weak_ptr<int> record = token;
    {
        CaptureStdout capture;
        auto* thread = new Thread;
        thread->start([&release, token](int) { waitFor(release); }, 0);
        delete thread;
        EXPECT_EQ(capture.text(), "Warning: Thread still running\n");
    }
    token.reset();
    release = true; // the worker now clears the running flag of a Thread that is gone
    while (!record.expired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Thread, IdleThreadIsDestroyedSilently) {
    CaptureStdout capture;
    {
        Thread thread;
        thread.start([](int) {}, 0);
        ASSERT_TRUE(waitUntilIdle(thread));
    }
    EXPECT_EQ(capture.text(), "");
}

TEST(Thread, FailedCreationIsReportedAndLeavesTheThreadIdle) {
    Thread thread;
    std::atomic<bool> ran{false};
    std::string text;
    {
        lumtar::test::ThreadCreationFails failing;
        CaptureStdout capture;
        thread.start([&ran](int) { ran = true; }, 0);
        text = capture.stop();
    }
    EXPECT_EQ(text, "Failed to create thread\n");
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(ran);
}

TEST(Thread, PriorityLevelsBecomeNiceness) {
    struct Case {
        int priority;
        int nice;
    } cases[] = {{-1, 5}, {-2, 10}, {-15, 19}};
    // Each level below zero adds five niceness; -15 would give 75 but reads 19, the highest
    // niceness Linux allows.
    for (const Case& c : cases) {
        Thread thread;
        thread.priority = c.priority;
        std::atomic<int> seen{-100};
        // gettid names the worker's own thread, so the niceness read is the one applied to it.
        thread.start([&seen](int) { seen = getpriority(PRIO_PROCESS, gettid()); }, 0);
        ASSERT_TRUE(waitUntilIdle(thread));
        EXPECT_EQ(seen, c.nice) << "priority " << c.priority;
    }
}
