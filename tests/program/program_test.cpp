// Start-up's pieces that need no window: the log files and the VR hands' joint map.

#include "lumtar/animation/skeleton.h"

#include "demo.h"
#include "program.h"
#include "support/capture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace lumtar;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard output and error as they were, put back at the end of the scope.
struct SavedStreams {
    int out = ::dup(1), err = ::dup(2);
    ~SavedStreams() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
    }
};

} // namespace

TEST(ProgramLogs, OutputGoesToTheLogFilesOrStaysWhereItWas) {
    struct Case {
        const char* name;
        bool blocked; // "log.txt" is a folder, which cannot be opened for writing
    };
    for (const Case c : {Case{"writable", false}, Case{"blocked", true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        test::WorkingFolder here(folder.path());
        std::ofstream(folder.path() / "log.txt") << "an older run\n";
        if (c.blocked) {
            fs::remove(folder.path() / "log.txt");
            fs::create_directory(folder.path() / "log.txt");
        }
        test::CaptureStdout capture;
        {
            SavedStreams saved;
            EXPECT_EQ(Program::openLogs(), !c.blocked);
            std::printf("to the log\n");
            std::fprintf(stderr, "to the errors\n");
        }
        if (c.blocked) {
            EXPECT_EQ(capture.stop(), "to the log\n"); // standard output still works
        } else {
            EXPECT_EQ(capture.stop(), "");
            EXPECT_EQ(readFile(folder.path() / "log.txt"), "to the log\n");
            EXPECT_EQ(readFile(folder.path() / "err.txt"), "to the errors\n");
        }
    }
}

TEST(DemoHands, BonesMapToTheJointsThatDriveThem) {
    // The hand models' skeleton: the wrist, then each finger a chain from its first bone; then
    // bones past the map's 20 entries, one of them a named root.
    Skeleton skeleton;
    Bone* wrist = skeleton.addBone(nullptr, "wrist");
    const std::pair<const char*, int> fingers[] = {
        {"thumb", 3}, {"index", 4}, {"middle", 4}, {"ring", 4}, {"little", 4}};
    for (auto [finger, bones] : fingers) {
        Bone* parent = wrist;
        for (int b = 1; b <= bones; ++b)
            parent = skeleton.addBone(parent, (std::string(finger) + std::to_string(b)).c_str());
    }
    ASSERT_EQ(skeleton.getBoneCount(), 20);
    Bone* extra = skeleton.addBone(skeleton.getBone("little4"), "little5");
    skeleton.addBone(extra, "little6");
    skeleton.addBone(nullptr, "wrist2");

    Demo::HandModel hand;
    hand.jointMap[3] = 99; // cleared first
    hand.mapJoints(skeleton);
    const int expected[20] = {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24};
    EXPECT_EQ(std::vector<int>(std::begin(hand.jointMap), std::end(hand.jointMap)),
              std::vector<int>(std::begin(expected), std::end(expected)));

    // A chain whose named bone lies past the map: every bone one further than its parent, as far
    // as the map reaches.
    Skeleton deep;
    Bone* parent = nullptr;
    for (int i = 0; i < 25; ++i)
        parent = deep.addBone(parent, i == 22 ? "wrist" : ("b" + std::to_string(i)).c_str());
    hand.mapJoints(deep);
    for (int i = 0; i < Demo::HandModel::JointMapSize; ++i) EXPECT_EQ(hand.jointMap[i], i) << i;
}
