// The services every editor tool shares that need no GUI: the extension test tools open and take
// dropped files by.
#include "lumtar/editor/editorcomponent.h"

#include <gtest/gtest.h>

TEST(Extensions, CompareTheWholeTextFromTheLastDot) {
    struct Case {
        const char* path;
        bool material; // ".mat"
        bool image;    // ".png" or ".dds"
    } cases[] = {
        {"./data/rock.mat", true, false},
        {"./data/rock.ma", false, false}, // a leading part of ".mat" is another extension
        {"./data/rock.", false, false},
        {"./data/rock.mat.png", false, true},
        {"./data/rock.dds", false, true},
        {"./data/rock.MAT", false, false},
        {"./data/rock", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        EXPECT_EQ(editor::hasExtension(c.path, {".mat"}), c.material);
        EXPECT_EQ(editor::hasExtension(c.path, {".png", ".dds"}), c.image);
    }
}
