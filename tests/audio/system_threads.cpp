/*
 * Runs the threaded audio system against two producer threads and checks the printed lines. Each
 * producer's commands must run in the order that producer queued them, shutdown must drain
 * everything, and a bank reload must not disturb the other producer. linesStarting keeps only the
 * lines with a given prefix, so counts and orders ignore how the two threads interleave.
 */
#include "fixture.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <sstream>
#include <thread>

using lumtar::test::CaptureStdout;

namespace audio::test {
namespace {

// The lines that start with the prefix, in the order printed.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    // getline drops each newline, and rfind(prefix, 0) == 0 is a starts-with test, so matches come
    // back without line ends, in printed order.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

TEST(AudioThread, RunsTheCommandsOfTwoProducersInTheirOrder) {
    WaveOutput output; // the audio thread opens the device and owns it
    CaptureStdout capture;
    // Queued before any system exists, so it must be the first sound error printed.
    playSound(InvalidObject, "early"); // waits for the system
    ASSERT_EQ(initialise(true), 0);
    EXPECT_EQ(initialise(true), -1);

    constexpr int Count = 400;
    // Sounds go to object 100 + producer, which never exists, and no variable speed is defined. So
    // every iteration prints a sound error and a variable error, and the numbered sound names
    // expose the order.
    auto produce = [](int producer) {
        uint32_t own = createObject();
        for (int i = 0; i < Count; ++i) {
            playSound(100 + producer, ("p" + std::to_string(producer) + " " + std::to_string(i)).c_str());
            setObjectPosition(own, {float(i), 0, 0});
            setObjectVariable(own, "speed", 1);
            // Every 40th iteration makes and drops a spare object: 400 / 40 = 10 per producer,
            // hence 2 + 20 created lines below.
            if (i % 40 == 0) destroyObject(createObject());
        }
        destroyObject(own);
    };
    std::thread first(produce, 0), second(produce, 1);
    first.join();
    second.join();
    ASSERT_EQ(shutdown(), 0); // runs everything queued first
    EXPECT_EQ(getSystem(), nullptr);
    std::string printed = capture.stop();

    std::vector<std::string> sounds = linesStarting(printed, "Error: Sound ");
    // 400 per producer plus the early one gives 801.
    ASSERT_EQ(sounds.size(), size_t(2 * Count + 1));
    EXPECT_EQ(sounds[0], "Error: Sound early not found");
    for (int producer : {0, 1}) {
        std::vector<std::string> own =
            linesStarting(printed, "Error: Sound p" + std::to_string(producer) + " ");
        ASSERT_EQ(own.size(), size_t(Count));
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(own[size_t(i)],
                      "Error: Sound p" + std::to_string(producer) + " " + std::to_string(i) + " not found");
    }
    EXPECT_EQ(linesStarting(printed, "Error: variable speed not found").size(), size_t(2 * Count));
    EXPECT_EQ(linesStarting(printed, "Created audio object").size(), size_t(2 + 2 * Count / 40));
    EXPECT_EQ(linesStarting(printed, "E: 0").size(), 1u);
    // The last 25 characters are exactly the shut-down line and its blank line, so nothing printed
    // after it.
    EXPECT_EQ(printed.substr(printed.size() - 25), "Audio systems shut down\n\n");
}

// Loads a bank of a short 440 Hz tone with loops, a random group and a switch group keyed by an
// enum. Both producers then play, switch, vary speed and stop while producer 0 reloads the bank.
TEST(AudioThread, PlaysABankWhileProducersQueue) {
    WaveOutput output;
    lumtar::test::TempDir dir;
    lumtar::test::WorkingFolder here(dir.path());
    dir.write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.02)));
    dir.write("bank.xml", R"(<soundbank>
        <sound name="loop"><source file="tone.wav"/><loop/></sound>
        <group name="any" type="random"><sound name="a"><source file="tone.wav"/><loop count="1"/></sound>
          <sound ref="loop"/></group>
        <enum name="side"><m>left</m><m>right</m></enum>
        <group name="by" type="switch" enum="side"><sound ref="any.a"/><sound ref="any"/></group>
        <variable name="speed"/>
      </soundbank>)");
    CaptureStdout capture;
    ASSERT_EQ(initialise(true), 0);
    loadBank("bank.xml");

    constexpr int Count = 200;
    auto produce = [](int producer) {
        uint32_t own = createObject();
        for (int i = 0; i < Count; ++i) {
            playSound(own, i % 3 ? "by" : "any");
            setObjectSwitchIndex(own, "side", (i + producer) % 2);
            setObjectVariable(own, "speed", float(i % 4) / 4);
            if (i % 10 == 9) stopAll(own);
            // 200 iterations of 200 µs spread each producer's queuing over at least 40 ms.
            usleep(200);
        }
        setVariable("speed", 0.5f);
        if (producer == 0) loadBank("bank.xml"); // replaced while the other plays
        destroyObject(own);
    };
    std::thread first(produce, 0), second(produce, 1);
    first.join();
    second.join();
    ASSERT_EQ(shutdown(), 0);
    std::string printed = capture.stop();
    // Only the commands still queued for an object destroyed meanwhile go astray.
    EXPECT_EQ(linesStarting(printed, "Error").size(), linesStarting(printed, "Error: Object").size())
        << printed;
    // Both the first load and the reload print index 0.
    EXPECT_EQ(linesStarting(printed, "Loading 'bank.xml' as soundbank 0").size(), 2u);
}

} // namespace
} // namespace audio::test
