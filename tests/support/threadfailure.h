#pragma once
// Makes every thread created while it lives fail to start, as when the system is out of threads
// or memory: new threads get a default stack far larger than can be mapped.

#include <pthread.h>

namespace lumtar::test {

class ThreadCreationFails {
public:
    ThreadCreationFails() {
        pthread_getattr_default_np(&saved);
        pthread_attr_t huge;
        pthread_getattr_default_np(&huge);
        pthread_attr_setstacksize(&huge, size_t(1) << 46); // no stack of 64 TiB can be mapped
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadCreationFails() {
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&saved);
    }
    ThreadCreationFails(const ThreadCreationFails&) = delete;
    ThreadCreationFails& operator=(const ThreadCreationFails&) = delete;

private:
    pthread_attr_t saved;
};

} // namespace lumtar::test
