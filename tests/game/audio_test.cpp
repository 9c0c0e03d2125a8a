// The data pack's sound bank through the audio system as the game starts it: it loads with no
// complaint, the music loops on its own mixer, and the setting "volume" reaches it through
// "music_volume". The mix comes from OpenAL Soft's wave output.

#include "audio/fixture.h"
#include "game/pack.h"

#include "support/capture.h"
#include "support/tempdir.h"

namespace audio::test {

using lumtar::test::DataDir;

TEST(ContentAudio, BankLoadsCleanlyAndTheMusicLoopsAtTheVolumeSetting) {
    waveOutput();
    WaveOutput output;
    // The game runs in the folder that holds "data"; the bank names its files from there.
    lumtar::test::WorkingFolder here(DataDir.parent_path());
    lumtar::test::CaptureStdout capture;
    ASSERT_EQ(initialise(false), 0);
    loadBank("data/audio.xml");
    uint32_t object = createObject();
    playSound(object, "music");
    setListenerPosition({0, 0, 0});

    System* system = getSystem();
    ASSERT_NE(system, nullptr);
    const uint32_t music = system->soundNames.get("music", NoSound);
    Node* node = system->findNode(music);
    ASSERT_TRUE(node && node->kind == Node::SoundKind);
    const Sound& sound = static_cast<const Sound&>(*node);
    EXPECT_EQ(sound.loopCount, 0); // loops until stopped
    ASSERT_TRUE(sound.source);
    EXPECT_GT(sound.source->length, 20'000'000u); // microseconds of music before it repeats
    // Variable 0, which the master mixer follows, is the bank's master volume at full.
    EXPECT_EQ(system->variableNames.get("master_volume", NoSound), 0u);
    EXPECT_EQ(system->variables[0].value, 1.0f);
    const Mixer& mixer = system->mixers.at(sound.mixer);
    EXPECT_EQ(system->mixerNames.get("music", NoSound), uint32_t(sound.mixer));
    EXPECT_EQ(mixer.volume.variable, int32_t(system->variableNames.get("music_volume", NoSound)));
    EXPECT_FLOAT_EQ(mixer.chainVolume(system->mixers), 0.2f); // the default of "volume"

    processUntil([] { return false; }, 0.5);
    // The menu's slider at 0 silences the music.
    setVariable("music_volume", 0);
    processUntil([] { return false; }, 0.6);
    shutdown();
    EXPECT_EQ(capture.stop(), "E: 0\n"
                              "Audio systems initialised\n\n"
                              "Created audio object 0\n"
                              "Loading 'data/audio.xml' as soundbank 0\n"
                              "Creating mixer 'music' as 1\n"
                              "Creating sound 'music' as 0\n"
                              "Loading audio data\n"
                              "Load data/music.ogg\n"
                              "Audio systems shut down\n\n");

    Mix mix = readMix();
    ASSERT_EQ(mix.channels.size(), 2u);
    // Playing at about a fifth of full scale in both channels from when it was loaded, then
    // silent once the volume is 0.
    const double seconds = double(mix.channels[0].size()) / mix.rate;
    for (int channel = 0; channel < 2; ++channel) {
        Tone music = measure(mix, channel, 0.01f);
        EXPECT_GT(music.seconds, 0.3) << channel;
        double playing = peakBetween(mix, channel, music.start, music.start + 0.3);
        EXPECT_GT(playing, 0.03) << channel;
        EXPECT_LT(playing, 0.25) << channel;
        EXPECT_LT(peakBetween(mix, channel, seconds - 0.35, seconds), 0.002) << channel;
    }
}

} // namespace audio::test
