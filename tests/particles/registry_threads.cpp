#include "lumtar/particles/definition.h"
#include "lumtar/particles/emitter.h"

#include <gtest/gtest.h>
#include <thread>

// Two threads registering at once end with one set of definitions.
TEST(RegistryThreads, RegistersOnceFromTwoThreads) {
    std::thread a([] { particle::registerTypes(); });
    std::thread b([] { particle::registerTypes(); });
    a.join();
    b.join();
    EXPECT_EQ(particle::registry<particle::Emitter>().count, 6u);
    EXPECT_NE(particle::findDefinition<particle::Emitter>("RingEmitter"), nullptr);
}
