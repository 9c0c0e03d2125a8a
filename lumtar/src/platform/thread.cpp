// Worker threads over std::thread: the worker is detached at once (nobody joins it); the shared
// running flag is the owner's only view of it.

#include "lumtar/core/thread.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lumtar {

namespace {

// Windows priority levels as niceness: each level is five steps of nice, within -20 to 19.
void applyPriority(int priority) {
    int nice = std::clamp(-5 * priority, -20, 19);
    setpriority(PRIO_PROCESS, gettid(), nice); // refused without privileges: the default stays
}

void threadMain(Thread::ThreadData* data, int priority) {
    if (priority != 0) applyPriority(priority);
    data->run();
    data->running->store(false);
    delete data; // the record holds the flag alive until here
}

} // namespace

Thread::~Thread() {
    if (isRunning()) std::printf("Warning: Thread still running\n");
}

void Thread::launch(ThreadData* data) {
    data->running = running;
    running->store(true);
    try {
        std::thread(threadMain, data, priority).detach();
    } catch (const std::system_error&) {
        std::printf("Failed to create thread\n");
        running->store(false);
        delete data;
    }
}

} // namespace lumtar
