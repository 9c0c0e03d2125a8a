/*
 * Tests loading sound sources from wav and ogg files, and playing them through an audio system
 * whose device writes its mix to a wave file. The Sources fixture initialises the system with
 * stdout captured and writes sound files into a temporary directory. Its load helper runs
 * loadSource on a fresh Sound and keeps what was printed, so tests can compare the exact messages.
 * Tests cover which reader an extension picks, the lengths and OpenAL buffer properties of decoded
 * audio, how readWave treats malformed RIFF layouts, and how damaged Ogg streams degrade. Others
 * check that voices and buffers go away when a voice stops, an object is destroyed or a bank is
 * unloaded.
 */
#include "fixture.h"

#include "audio/wavereader.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <AL/al.h>

using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;

namespace audio::test {
namespace {

// A system with a device writing to the wave file; sounds are made in temporary files.
class Sources : public ::testing::Test {
protected:
    void SetUp() override {
        output = std::make_unique<WaveOutput>();
        CaptureStdout quiet;
        // An ASSERT in SetUp stops SetUp and fails the test, so system stays null rather than
        // pointing at a system that did not start.
        ASSERT_EQ(initialise(false), 0);
        system = getSystem();
    }
    void TearDown() override {
        CaptureStdout quiet;
        shutdown();
    }

public:
    std::string write(const std::string& name, const std::string& contents) {
        return dir.write(name, contents);
    }
    // Writes an Ogg file of lround(seconds * rate) frames, with sample(channel, frame) giving each
    // value. For example, 0.3 s at 22050 Hz is 6615 frames, which is the 6615 * 2 bytes that
    // OggsHaveTheLengthTheyDecodeTo expects in the buffer.
    std::string ogg(const std::string& name, int channels, int rate, double seconds,
                    const std::function<float(int, size_t)>& sample) {
        std::string path = dir.file(name);
        writeOgg(path, channels, rate, size_t(std::lround(seconds * rate)), sample);
        return path;
    }
    // Loads the file as a sound's source and returns the sound; what was printed goes to printed.
    std::unique_ptr<Sound> load(const std::string& path, bool expectLoaded = true) {
        auto sound = std::make_unique<Sound>();
        // The last byte of the field is never written, so a path too long for it is cut short
        // rather than overrunning it.
        std::strncpy(sound->path, path.c_str(), sizeof sound->path - 1);
        CaptureStdout capture;
        // EXPECT rather than ASSERT, so the sound is still returned and the caller can check its
        // source after a mismatch; the path is added to the failure message.
        EXPECT_EQ(loadSource(*system, *sound), expectLoaded) << path;
        printed = capture.stop();
        return sound;
    }
    static ALint bufferValue(const Sound& sound, ALenum what) {
        // Starts at -1, so a query that never writes the value shows up as -1 rather than as a
        // plausible size.
        ALint value = -1;
        alGetBufferi(sound.source->buffer, what, &value);
        return value;
    }

    TempDir dir;
    std::unique_ptr<WaveOutput> output;
    System* system = nullptr;
    std::string printed;
};

// Matching is by exact, case-sensitive extension: ".WAV" and ".OGG" find no plugin, and a bare
// "wav" has no extension at all. A known extension with missing or mismatched contents fails in
// the reader instead, and an empty path prints nothing.
TEST_F(Sources, ChooseTheReaderByTheExactExtension) {
    std::string tone = wavFile(1, 22050, 16, toneSamples(440, 22050, 0.01));
    std::string wide =
        riff(chunk("fmt ", formatBody(1, 2, 44100, 24)) + chunk("data", std::string(600, '\0')));
    struct Case {
        std::string path;
        bool loaded;
        std::string printed; // with %s for the path
    } cases[] = {
        {write("a.wav", tone), true, "Load %s\n"},
        {write("tone.WAV", tone), false, "Load %s\nNo plugin for source '%s'\n"},
        {write("tone.OGG", tone), false, "Load %s\nNo plugin for source '%s'\n"},
        {"wav", false, "Load %s\nNo plugin for source '%s'\n"},
        {dir.file("missing.wav"), false, "Load %s\nFailed to load sound '%s'\n"},
        {dir.file("missing.ogg"), false, "Load %s\nFailed to load sound '%s'\n"},
        {write("wide.wav", wide), false,
         "Load %s\n24 bit wav files unsupported\nFailed to load sound '%s'\n"},
        {write("wav.ogg", tone), false, "Load %s\nFailed to load sound '%s'\n"},
        {write("ogg.wav", "OggS and more"), false, "Load %s\nFailed to load sound '%s'\n"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto sound = load(c.path, c.loaded);
        std::string expected = c.printed;
        // Replaces each %s in turn, so a two-line failure message gets the path in both places.
        for (size_t at; (at = expected.find("%s")) != std::string::npos;) expected.replace(at, 2, c.path);
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(bool(sound->source), c.loaded);
    }
}

// A second loadSource on a sound that already has a source returns true and keeps the same Source
// object. A wav source reports that it cannot stream, and releasing it clears the pointer and
// deletes the OpenAL buffer.
TEST_F(Sources, LoadOnceAndReleaseTheirBuffer) {
    auto sound = load(write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.1))));
    Source* first = sound->source.get();
    uint32_t buffer = first->buffer;
    EXPECT_TRUE(alIsBuffer(buffer));
    CaptureStdout capture;
    EXPECT_TRUE(loadSource(*system, *sound)); // already there: nothing happens
    EXPECT_EQ(sound->source.get(), first);
    EXPECT_FALSE(sound->source->stream());
    EXPECT_EQ(capture.take(), "Streaming not supported by format\n");
    releaseSource(*system, *sound);
    EXPECT_EQ(sound->source, nullptr);
    EXPECT_FALSE(alIsBuffer(buffer));
}

// Length is whole frames over rate, in microseconds, truncated. For example, 176400 bytes of
// 2x16-bit are 44100 frames, which is 1'000'000 µs at 44100 Hz. 22051 mono 16-bit bytes are 11025
// frames, 500'000 µs at 22050 Hz. 7 bytes of 2x16-bit at 48000 Hz are one frame, 20.8 µs,
// truncated to 20.
TEST_F(Sources, WavesHaveTheLengthOfTheirWholeFrames) {
    struct Case {
        uint16_t channels, bits;
        uint32_t rate, bytes;
        uint64_t length;
        ALint alBits;
    } cases[] = {
        {2, 16, 44100, 176400, 1'000'000, 16},
        {1, 8, 11025, 11025, 1'000'000, 8},
        {2, 8, 8000, 4000, 250'000, 8},
        {1, 16, 22050, 22051, 500'000, 16}, // the odd byte is no whole frame
        {2, 16, 48000, 7, 20, 16},          // one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << "x" << c.bits << " " << c.bytes);
        auto sound = load(write("w.wav", wavFile(c.channels, c.rate, c.bits, std::string(c.bytes, '\x10'))));
        ASSERT_TRUE(sound->source);
        EXPECT_EQ(sound->source->length, c.length);
        uint32_t frameBytes = c.channels * c.bits / 8u;
        // The buffer holds only whole frames: 22051 bytes at 2 bytes a frame gives 11025 * 2 =
        // 22050.
        EXPECT_EQ(bufferValue(*sound, AL_SIZE), ALint(c.bytes / frameBytes * frameBytes));
        EXPECT_EQ(bufferValue(*sound, AL_CHANNELS), c.channels);
        EXPECT_EQ(bufferValue(*sound, AL_BITS), c.alBits);
        EXPECT_EQ(bufferValue(*sound, AL_FREQUENCY), ALint(c.rate));
        EXPECT_EQ(printed, "Load " + dir.file("w.wav") + "\n");
    }
}

// readWave is called directly on raw bytes. The cases show that chunks other than "fmt " and
// "data" may come in any order. A data size larger than the file is limited to the bytes that
// remain, and a trailing partial frame is dropped. A chunk too big for the file, a missing or
// short format chunk, a zero rate, a channel count other than 1 or 2, a non-PCM format tag, or a
// wrong RIFF/WAVE tag makes it fail.
TEST(WaveReader, ReadsOnlyWhatTheFileHolds) {
    std::string fmt = chunk("fmt ", formatBody(1, 1, 8000, 16));
    std::string samples(800, '\x01');
    // The explicit length of 18 keeps the embedded NUL bytes that a C string would stop at.
    std::string list = chunk("LIST", std::string("INFOISFT\x06\0\0\0lumtar", 18));
    struct Case {
        const char* name;
        std::string file;
        bool read;
        uint32_t bytes;
    } cases[] = {
        {"canonical", riff(fmt + chunk("data", samples)), true, 800},
        {"a LIST chunk before the data", riff(fmt + list + chunk("data", samples)), true, 800},
        {"a LIST chunk before the format", riff(list + fmt + chunk("data", samples)), true, 800},
        {"an odd chunk and its pad byte",
         riff(fmt + chunk("junk", std::string("abc") + '\0', 3) + chunk("data", samples)), true, 800},
        {"a longer format chunk",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 16) + std::string("\0\0", 2)) + chunk("data", samples)),
         true, 800},
        {"data size 0xFFFFFFFF", riff(fmt + chunk("data", samples, 0xFFFFFFFFu)), true, 800},
        {"data cut short", riff(fmt + chunk("data", samples, 5000)), true, 800},
        {"an odd count of 16-bit bytes", riff(fmt + chunk("data", samples + "x")), true, 800},
        {"no samples", riff(fmt + chunk("data", "")), true, 0},
        {"no data chunk", riff(fmt + list), false, 0},
        {"a huge chunk before the data", riff(fmt + chunk("LIST", "", 0xFFFFFFF0u) + chunk("data", samples)),
         false, 0},
        {"no format chunk", riff(chunk("data", samples)), false, 0},
        {"a short format chunk",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 16).substr(0, 14)) + chunk("data", samples)), false, 0},
        {"format cut short", riff(fmt).substr(0, 30), false, 0},
        {"rate 0", riff(chunk("fmt ", formatBody(1, 1, 0, 16)) + chunk("data", samples)), false, 0},
        {"no channels", riff(chunk("fmt ", formatBody(1, 0, 8000, 16)) + chunk("data", samples)), false, 0},
        {"three channels", riff(chunk("fmt ", formatBody(1, 3, 8000, 16)) + chunk("data", samples)), false,
         0},
        {"floating point", riff(chunk("fmt ", formatBody(3, 1, 8000, 16)) + chunk("data", samples)), false,
         0},
        {"not RIFF", "RIFX" + riff(fmt + chunk("data", samples)).substr(4), false, 0},
        {"not WAVE", riff(fmt + chunk("data", samples)).replace(8, 4, "AVI "), false, 0},
        {"the header only", riff("").substr(0, 10), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes end where the file does, so a read past them shows under AddressSanitizer.
        std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
        WaveData wave;
        bool read;
        {
            CaptureStdout quiet;
            read = readWave(bytes.data(), bytes.size(), wave);
        }
        EXPECT_EQ(read, c.read);
        if (!c.read) continue;
        EXPECT_EQ(wave.bytes, c.bytes);
        // Every accepted case is mono 16-bit at 8000 Hz, so 800 bytes are 400 frames, and 400 *
        // 1'000'000 / 8000 = 50'000 µs.
        EXPECT_EQ(wave.length, c.bytes / 2 * 1000000u / 8000);
        // The samples must point into the given bytes, with their end inside them, so readWave
        // refers to the input rather than past it.
        EXPECT_GE(wave.samples, bytes.data());
        EXPECT_LE(wave.samples + wave.bytes, bytes.data() + bytes.size());
    }
}

// The decoded buffer holds 16-bit samples. Mono 0.3 s at 22050 Hz is 6615 frames of 2 bytes.
// Stereo 0.5 s at 44100 Hz is 22050 frames of 4 bytes. Six channels for 0.2 s at 22050 Hz is 4410
// frames, mixed down to 2 channels of 4 bytes a frame.
TEST_F(Sources, OggsHaveTheLengthTheyDecodeTo) {
    auto sound = load(ogg("tone.ogg", 1, 22050, 0.3, [](int, size_t i) { return sine(440, 22050, i); }));
    ASSERT_TRUE(sound->source);
    EXPECT_EQ(printed, "Load " + dir.file("tone.ogg") + "\n");
    EXPECT_EQ(sound->source->length, 300'000u);
    EXPECT_EQ(bufferValue(*sound, AL_SIZE), 6615 * 2);
    EXPECT_EQ(bufferValue(*sound, AL_CHANNELS), 1);
    EXPECT_EQ(bufferValue(*sound, AL_FREQUENCY), 22050);

    auto stereo =
        load(ogg("stereo.ogg", 2, 44100, 0.5, [](int c, size_t i) { return sine(c ? 660 : 440, 44100, i); }));
    ASSERT_TRUE(stereo->source);
    EXPECT_EQ(stereo->source->length, 500'000u);
    EXPECT_EQ(bufferValue(*stereo, AL_SIZE), 22050 * 4);
    EXPECT_EQ(bufferValue(*stereo, AL_CHANNELS), 2);

    // More than two channels are mixed down to stereo, not handed over as garbage.
    auto surround = load(
        ogg("surround.ogg", 6, 22050, 0.2, [](int c, size_t i) { return c == 0 ? sine(440, 22050, i) : 0; }));
    ASSERT_TRUE(surround->source);
    EXPECT_EQ(surround->source->length, 200'000u);
    EXPECT_EQ(bufferValue(*surround, AL_CHANNELS), 2);
    EXPECT_EQ(bufferValue(*surround, AL_SIZE), 4410 * 4);
}

// The pages of an Ogg stream, one after the other.
struct OggPage {
    size_t at, header, body; // where it starts, and the sizes of its header and body
    uint64_t granule;
};
// Walks pages while a full 27-byte header fits and starts with "OggS". Byte 26 is the segment
// count, and the lacing bytes after it sum to the body size. The 8-byte granule position at offset
// 6 is little-endian, so it is built from byte 13 down to byte 6. The walk stops at the first spot
// that is not a page header.
std::vector<OggPage> oggPages(const std::string& stream) {
    std::vector<OggPage> pages;
    for (size_t at = 0; at + 27 <= stream.size() && stream.compare(at, 4, "OggS") == 0;) {
        OggPage page{at, 27 + size_t(uint8_t(stream[at + 26])), 0, 0};
        for (size_t i = 27; i < page.header; ++i) page.body += uint8_t(stream[at + i]);
        for (size_t i = 8; i-- > 0;) page.granule = page.granule << 8 | uint8_t(stream[at + 6 + i]);
        pages.push_back(page);
        at += page.header + page.body;
    }
    return pages;
}

// Gives the page its checksum anew: CRC-32 of polynomial 0x04C11DB7, most significant bit first,
// from 0, over the page with its checksum field zero.
void checksumPage(std::string& stream, const OggPage& page) {
    // The 4-byte checksum field at offset 22 is zeroed first, because the CRC is taken over the
    // page with that field zero.
    stream.replace(page.at + 22, 4, 4, '\0');
    uint32_t crc = 0;
    for (size_t i = page.at; i < page.at + page.header + page.body; ++i) {
        crc ^= uint32_t(uint8_t(stream[i])) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    // Stored least significant byte first.
    for (size_t i = 0; i < 4; ++i) stream[page.at + 22 + i] = char(crc >> (8 * i));
}

// Damaged Ogg files must either fail to load or keep exactly what decodes, with the buffer size
// matching the reported length.
TEST_F(Sources, HostileOggsFailOrKeepWhatDecodes) {
    // A deterministic pseudo-random signal: a hash of the frame index taken modulo 2001 and mapped
    // to -1.0 to 1.0 in steps of 0.001.
    auto noise = [](int, size_t i) { return float((i * 2654435761u >> 7) % 2001) / 1000.0f - 1.0f; };
    ogg("noise.ogg", 2, 22050, 1.0, noise);
    std::string whole = dir.read("noise.ogg");
    auto damaged = [&](size_t at) {
        std::string bytes = whole;
        // Inverts the 8 bytes starting at at, leaving the file size unchanged.
        for (size_t i = at; i < at + 8; ++i) bytes[i] = char(~bytes[i]);
        return bytes;
    };
    auto expectLength = [&](const Sound& sound) {
        // Stereo 16-bit is 4 bytes a frame. Buffer frames * 1e6 / 22050 must equal the source
        // length in microseconds.
        EXPECT_EQ(uint64_t(bufferValue(sound, AL_SIZE)) / 4 * 1000000u / 22050, sound.source->length);
    };

    // A stream of zero frames fails to load, and says so.
    std::string empty = ogg("empty.ogg", 1, 22050, 0, [](int, size_t) { return 0.0f; });
    load(empty, false);
    EXPECT_EQ(printed, "Load " + empty + "\nFailed to load sound '" + empty + "'\n");
    // Each of these must fail: only the first 100 bytes, 4 KiB of non-Ogg bytes, and a file
    // damaged at byte 200.
    load(write("headers.ogg", whole.substr(0, 100)), false);
    load(write("garbage.ogg", std::string(4096, 'x')), false);
    load(write("bad-headers.ogg", damaged(200)), false);

    // Cut short: the pages that are there play, for as long as they last.
    auto cut = load(write("cut.ogg", whole.substr(0, whole.size() * 6 / 10)));
    ASSERT_TRUE(cut->source);
    EXPECT_GT(cut->source->length, 100'000u);
    EXPECT_LT(cut->source->length, 900'000u);
    expectLength(*cut);

    // A damaged page in the middle is passed over: what comes after it decodes too, and the
    // sound is as long as the stream without that page (give or take the block the decoder needs
    // to start again after it); it is shorter than declared, so truncated.
    std::vector<OggPage> pages = oggPages(whole);
    size_t damagedPage = 0;
    while (damagedPage + 1 < pages.size() && pages[damagedPage + 1].at < whole.size() * 6 / 10) ++damagedPage;
    ASSERT_GT(damagedPage, 0u);
    const OggPage &page = pages[damagedPage], &previous = pages[damagedPage - 1];
    ASSERT_GT(previous.granule, 0u) << "the page before the damaged one holds audio";
    ASSERT_LT(damagedPage + 1, pages.size()) << "a page with audio follows the damaged one";
    // Damages the first 8 body bytes and leaves the header alone, so the page is still found but
    // its checksum no longer matches.
    auto hole = load(write("hole.ogg", damaged(page.at + page.header)));
    ASSERT_TRUE(hole->source);
    EXPECT_EQ(printed, "Load " + dir.file("hole.ogg") + "\nWarning: truncated\n");
    // A page's granule is the frame position where it ends, so the damaged page carried
    // page.granule - previous.granule frames. The rest of the 22050 are expected, within 2048
    // frames.
    uint64_t kept = 22050 - (page.granule - previous.granule);
    EXPECT_NEAR(double(hole->source->length), double(kept) * 1e6 / 22050, 2048 * 1e6 / 22050);
    expectLength(*hole);

    // Pages whose packets are no audio at all, each with its checksum made anew so that it is
    // read: the stream declares a length but decodes to nothing, and no sound is made.
    ogg("tone.ogg", 2, 22050, 3.0, [](int, size_t i) { return sine(440, 22050, i); });
    std::string tone = dir.read("tone.ogg");
    std::vector<OggPage> tonePages = oggPages(tone);
    ASSERT_GT(tonePages.size(), 2u);
    for (size_t i = 0; i < tonePages.size(); ++i) {
        const OggPage& at = tonePages[i];
        // Pages from the third on get their bodies replaced by 0xff bytes of the same length.
        // Every page is re-checksummed, so the damage is not caught by its checksum.
        if (i >= 2) tone.replace(at.at + at.header, at.body, at.body, '\xff'); // after the two of headers
        checksumPage(tone, at);
    }
    std::string silent = write("silent.ogg", tone);
    load(silent, false);
    EXPECT_EQ(printed, "Load " + silent + "\nWarning: truncated\nFailed to load sound '" + silent + "'\n");
}

// Plays the sound once on a new object and returns the mix the device wrote.
Mix playAndRecord(System& system, const std::string& path, double seconds) {
    uint32_t id = addSound(system, path);
    uint32_t object = createObject();
    playSoundId(object, id);
    // The first listener update starts the voice. The second, after the wait, processes its end.
    setListenerPosition({0, 0, 0});
    // The device mixes as time passes: the end of the voice is processed once the whole sound
    // was surely mixed, so that a mixer running late cannot see it stopped early.
    usleep(useconds_t(seconds * 1e6));
    setListenerPosition({0, 0, 0});
    // at(0) throws if the object has no voice.
    EXPECT_EQ(system.findObject(object)->voices.at(0).sound, nullptr) << "the voice ends with its pass";
    shutdown(); // closes the device, which finishes the file
    return readMix();
}

// Each case records 0.45 s for a 0.3 s tone on both output channels, within 1 Hz and 5 ms.
TEST_F(Sources, PlayAsToneOfTheirPitchAndLength) {
    struct Case {
        const char* name;
        std::function<std::string()> make;
    } cases[] = {
        {"wav", [this] { return write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.3))); }},
        {"ogg",
         [this] {
             return ogg("tone.ogg", 1, 22050, 0.3, [](int, size_t i) { return sine(440, 22050, i); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's playAndRecord shut the system down, so later cases start it again.
        if (!getSystem()) {
            CaptureStdout quiet;
            initialise(false);
            system = getSystem();
        }
        CaptureStdout quiet;
        Mix mix = playAndRecord(*system, c.make(), 0.45);
        ASSERT_EQ(mix.channels.size(), 2u);
        for (int channel : {0, 1}) {
            Tone tone = measure(mix, channel);
            EXPECT_NEAR(tone.frequency, 440, 1);
            EXPECT_NEAR(tone.seconds, 0.3, 0.005);
        }
    }
}

// A chained stream whose second link has twice the rate of the first: both play at their own
// speed, in the one buffer at the higher rate.
TEST_F(Sources, PlayEachLinkOfAChainedOggAtItsOwnRate) {
    // Two complete Ogg streams joined end to end make a chained stream. 4410 frames at 22050 Hz
    // and 8820 frames at 44100 Hz are 0.2 s each, giving 400'000 µs. At the higher rate that is
    // 17640 mono frames of 2 bytes.
    std::vector<uint8_t> bytes =
        tools::encodeOggVorbis(1, 22050, 4410, 0.5f, 7, [](int, size_t i) { return sine(440, 22050, i); });
    std::vector<uint8_t> second =
        tools::encodeOggVorbis(1, 44100, 8820, 0.5f, 8, [](int, size_t i) { return sine(660, 44100, i); });
    bytes.insert(bytes.end(), second.begin(), second.end());
    std::string path = write("chained.ogg", std::string(bytes.begin(), bytes.end()));
    auto sound = load(path);
    ASSERT_TRUE(sound->source);
    EXPECT_EQ(printed, "Load " + path + "\n");
    EXPECT_EQ(sound->source->length, 400'000u);
    EXPECT_EQ(bufferValue(*sound, AL_FREQUENCY), 44100);
    EXPECT_EQ(bufferValue(*sound, AL_SIZE), 17640 * 2);

    CaptureStdout quiet;
    Mix mix = playAndRecord(*system, path, 0.55);
    ASSERT_EQ(mix.channels.size(), 2u);
    Tone whole = measure(mix, 0);
    EXPECT_NEAR(whole.seconds, 0.4, 0.005);
    // Measures channel 0 between two offsets from the start of the tone. The windows 0.02 to 0.18
    // and 0.22 to 0.38 stay clear of the link boundary at 0.2 s.
    auto frequencyBetween = [&](double from, double to) {
        return toneBetween(mix.channels[0], size_t((whole.start + from) * mix.rate),
                           size_t((whole.start + to) * mix.rate), mix.rate)
            .frequency;
    };
    EXPECT_NEAR(frequencyBetween(0.02, 0.18), 440, 1);
    EXPECT_NEAR(frequencyBetween(0.22, 0.38), 660, 1);
}

// With front left at 440 Hz and front right at 660 Hz, the left output must carry 440 Hz and the
// right 660 Hz, for the 0.3 s of the tone.
TEST_F(Sources, MixMoreThanTwoOggChannelsDownByTheirSpeakers) {
    // Four channels: front left, front right, rear left, rear right.
    std::string path = ogg("quad.ogg", 4, 22050, 0.3, [](int c, size_t i) {
        return c == 0 ? sine(440, 22050, i) : c == 1 ? sine(660, 22050, i) : 0.0f;
    });
    CaptureStdout quiet;
    Mix mix = playAndRecord(*system, path, 0.45);
    ASSERT_EQ(mix.channels.size(), 2u);
    EXPECT_NEAR(measure(mix, 0).frequency, 440, 1);
    EXPECT_NEAR(measure(mix, 1).frequency, 660, 1);
    EXPECT_NEAR(measure(mix, 0).seconds, 0.3, 0.005);
}

TEST_F(Sources, StopWithTheirVoice) {
    std::string path = write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.2)));
    // The sound added here with 0 gets no scheduled end, as the empty schedule check below shows.
    uint32_t looping = addSound(*system, path, 0);
    CaptureStdout capture;
    uint32_t a = createObject(), b = createObject();
    playSoundId(a, looping);
    playSoundId(a, looping);
    playSoundId(b, looping);
    setListenerPosition({0, 0, 0});
    Object& first = *system->findObject(a);
    ASSERT_EQ(first.voices.size(), 2u);
    // The second voice's OpenAL source is kept so the test can check that destroying the object
    // deletes it.
    uint32_t source = first.voices[1].source;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    // The mixer lists each playing voice by voiceKey of its index and object, in the order they
    // started.
    EXPECT_EQ(system->mixers[0].voices,
              (std::vector<uint32_t>{voiceKey(0, a), voiceKey(1, a), voiceKey(0, b)}));
    EXPECT_TRUE(system->schedule.empty()); // loops until stopped

    // Only the first voice of the sound on that object stops. After the next update its sound and
    // source are cleared, while the second voice still plays.
    stopSoundId(a, looping); // the first voice of that sound only
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(first.voices[0].sound, nullptr);
    EXPECT_EQ(first.voices[0].source, 0u);
    EXPECT_NE(first.voices[1].sound, nullptr);

    // Destroying the object deletes the OpenAL source of its remaining voice and drops its key
    // from the mixer at once, without waiting for an update.
    destroyObject(a); // stops at once
    EXPECT_FALSE(alIsSource(source));
    EXPECT_EQ(system->mixers[0].voices, (std::vector<uint32_t>{voiceKey(0, b)}));
    setListenerPosition({0, 0, 0});
    // Stopping a sound prints nothing; only object creation and destruction do.
    EXPECT_EQ(capture.take(), "Created audio object 0\nCreated audio object 1\nDestroyed audio object 0\n");
}

// Unloading a bank stops the voices of its sounds and deletes their buffers. Releasing a sound's
// source stops its voices too.
TEST_F(Sources, LeaveNoVoiceBehindWhenTheirBankIsUnloaded) {
    std::string path = write("tone.wav", wavFile(1, 22050, 16, toneSamples(440, 22050, 0.2)));
    uint32_t looping = addSound(*system, path, 0), once = addSound(*system, path);
    // Gives the bank the name that unloadBank is called with below.
    system->banks[0]->name = lumtar::String("first.xml");
    uint32_t looped = soundOf(*system, looping).source->buffer;
    CaptureStdout capture;
    uint32_t object = createObject();
    playSoundId(object, looping);
    playSoundId(object, once);
    setListenerPosition({0, 0, 0});
    Object& player = *system->findObject(object);
    ASSERT_EQ(player.voices.size(), 2u);
    // One scheduled entry: the sound added without the 0 argument.
    ASSERT_EQ(system->schedule.size(), 1u);

    // After unloading, the looping voice is cleared, its buffer deleted, the bank has no nodes and
    // the node is gone. Only the voice of the once-sound, index 1, stays in the mixer.
    unloadBank("first.xml");
    setListenerPosition({0, 0, 0});
    EXPECT_EQ(player.voices[0].sound, nullptr);
    EXPECT_FALSE(alIsBuffer(looped));
    EXPECT_TRUE(system->banks[0]->nodes.empty());
    EXPECT_EQ(system->findNode(looping), nullptr);
    EXPECT_EQ(system->mixers[0].voices, (std::vector<uint32_t>{voiceKey(1, object)}));

    // The editor's way: a new file for a playing sound.
    Sound& other = soundOf(*system, once);
    uint32_t buffer = other.source->buffer;
    // Releasing the source of a sound that is still playing clears its voice and its buffer,
    // leaving the mixer empty.
    releaseSource(*system, other);
    EXPECT_EQ(player.voices[1].sound, nullptr);
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_TRUE(system->mixers[0].voices.empty());
    EXPECT_EQ(capture.take(), "Created audio object 0\n");
}

} // namespace
} // namespace audio::test
