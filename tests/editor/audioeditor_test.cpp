// What the audio editor decides without its GUI: which files are sound banks, and when it may
// touch the audio system at all.
#include "lumtar/editor/audioeditor.h"

#include "audio/fixture.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

using editor::AudioEditor;
using lumtar::test::CaptureStdout;
using lumtar::test::TempDir;
using lumtar::test::WorkingFolder;

namespace {

TEST(SoundBankFiles, AreKnownByTheirRootTag) {
    TempDir dir;
    WorkingFolder here{dir.path()};
    struct Case {
        const char* file;
        std::string text;
        bool bank;
    } cases[] = {
        {"new.xml", "<?xml version='1.0'/>\n<soundbank>\n</soundbank>\n", true},
        {"bare.xml", "<soundbank><sound name=\"x\"/></soundbank>", true},
        {"attributes.xml", "<soundbank version=\"2\"></soundbank>", false},
        {"comment.xml", "<?xml version=\"1.0\"?><!-- sounds --><soundbank></soundbank>", false},
        {"upper.XML", "<soundbank></soundbank>", false},
        {"gui.xml", "<gui></gui>", false},
        {"empty.xml", "", false},
        {"late.xml", std::string(60, ' ') + "<soundbank></soundbank>", false}, // past the 63 bytes read
    };
    for (const Case& c : cases) {
        dir.write(c.file, c.text);
        EXPECT_EQ(AudioEditor::isSoundBank({editor::PlainFile, "", c.file}), c.bank) << c.file;
    }
    EXPECT_FALSE(AudioEditor::isSoundBank({editor::PlainFile, "", "missing.xml"}));
    EXPECT_FALSE(AudioEditor::isSoundBank({editor::PlainFile, "bank", ""}));
}

// The editor works on the tables without the queue's lock: with an audio thread it keeps off.
TEST(AudioEditorSystem, IsNoneWhileAnAudioThreadRuns) {
    audio::test::waveOutput();
    CaptureStdout quiet;
    ASSERT_EQ(audio::initialise(true), 0);
    EXPECT_NE(audio::getSystem(), nullptr);
    EXPECT_EQ(AudioEditor::getSystem(), nullptr);
    EXPECT_FALSE(AudioEditor::saveBank("never.xml"));
    audio::shutdown();
    ASSERT_EQ(audio::initialise(false), 0);
    EXPECT_EQ(AudioEditor::getSystem(), audio::getSystem());
    audio::shutdown();
}

} // namespace
