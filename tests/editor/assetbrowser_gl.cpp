// The asset browser over a temporary "./data/": listing, breadcrumbs, filters, opening, the file
// operations and their refusals, and the modified marks.

#include "lumtar/editor/assetbrowser.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/window.h"
#include "lumtar/render/texture.h"
#include "support/capture.h"
#include "support/editorhost.h"
#include "support/filelimit.h"
#include "support/glcontext.h"
#include "support/pngwriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using lumtar::Point;
using lumtar::test::CaptureStdout;
using lumtar::test::EditorHost;
using Strings = std::vector<std::string>;

namespace {

// A 1 by 1 opaque red RGBA image with 8 bits per channel.
std::string pixelPNG() {
    const uint8_t pixel[4] = {255, 0, 0, 255};
    return lumtar::test::encodePNG(1, 1, 8, PNG_COLOR_TYPE_RGBA, pixel);
}

// Every file and folder under a folder, relative to it.
Strings treeOf(const std::filesystem::path& folder) {
    // Paths are sorted and relative, so two listings compare equal only when nothing was added,
    // removed or renamed.
    Strings names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tool that opens files ending in ".fake" in a window of its own, and can delete it again.
struct FakeEditor : editor::EditorComponent {
    void initialise() override {}
    // Files with any other ending give nullptr, so this tool opens nothing else. Each open makes a
    // fresh 100 by 80 widget and counts it.
    gui::Widget* openAsset(const editor::Asset& asset) override {
        const char* path = asset.getPath();
        if (!path || !std::string(path).ends_with(".fake")) return nullptr;
        ++opened;
        window = editor->getGUI()->createWidget(nullptr, "Widget", "", false);
        window->setSize(100, 80);
        return window;
    }
    int opened = 0;
    gui::Widget* window = nullptr;
};

struct Browser : ::testing::Test {
    // The factory records the FakeEditor it creates in fake, so tests can read its counters. The
    // browser is activated so its window starts open.
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host.editor->addFactory([this]() -> editor::EditorComponent* { return fake = new FakeEditor(); });
        host.show();
        browser = host.tool<editor::AssetBrowser>();
        ASSERT_NE(browser, nullptr);
        ASSERT_NE(browser->getWindow(), nullptr);
        browser->activate();
    }

    // Reads widgets by index until a null one, treating each as a Label.
    Strings captions(gui::Widget* bar) const {
        Strings found;
        for (int i = 0; gui::Widget* widget = bar->getWidget(i); ++i)
            found.push_back(static_cast<gui::Label*>(widget)->getCaption());
        return found;
    }
    Strings tiles() const { return captions(browser->getTilePane()); }
    // Records a test failure and returns nullptr when no tile has the caption.
    editor::AssetTile* tile(const std::string& caption) const {
        for (int i = 0; gui::Widget* widget = browser->getTilePane()->getWidget(i); ++i)
            if (auto* found = cast<editor::AssetTile>(widget); found && found->getCaption() == caption)
                return found;
        ADD_FAILURE() << "no tile " << caption;
        return nullptr;
    }
    // Two clicks at the same point make the double-click.
    void doubleClick(const std::string& caption) {
        const Point at = EditorHost::centreOf(tile(caption));
        host.click(at);
        host.click(at);
    }

    // Files the host creates under a temporary folder. ".hidden" should never be listed, and
    // "outside.txt" lies outside "./data/".
    EditorHost host{{{"data/a/b/deep.txt", "deep"},
                     {"data/a/y.txt", "y"},
                     {"data/rock.mat", "material rock"},
                     {"data/aab.txt", "aab"},
                     {"data/scene.fake", "fake"},
                     {"data/.hidden", "hidden"},
                     {"data/dot.png", pixelPNG()},
                     {"outside.txt", "outside"}}};
    editor::AssetBrowser* browser = nullptr;
    FakeEditor* fake = nullptr;
};

TEST_F(Browser, ListsTheRootFirstThenWalksFoldersByTilesAndCrumbs) {
    // The root listing omits ".hidden", and the tip gives the caption and the path under
    // "./data/".
    EXPECT_EQ(browser->getRoot(), "./data/");
    EXPECT_EQ(captions(browser->getBreadcrumbs()), Strings{"Root"});
    EXPECT_EQ(tiles(), (Strings{"a", "aab.txt", "dot.png", "rock.mat", "scene.fake"}));
    EXPECT_TRUE(tile("a")->isFolder());
    EXPECT_FALSE(tile("rock.mat")->isFolder());
    EXPECT_STREQ(tile("rock.mat")->getTip(), "rock.mat\nPath: ./data/rock.mat");

    // A double-click on a folder tile enters it. The folder is kept relative to the root with a
    // trailing slash.
    doubleClick("a");
    EXPECT_EQ(browser->getFolder(), "a/");
    EXPECT_EQ(tiles(), (Strings{"b", "y.txt"}));
    // "./a/b" is accepted and shown as crumbs that alternate names with ">" separators.
    browser->setFolder("./a/b");
    EXPECT_EQ(captions(browser->getBreadcrumbs()), (Strings{"Root", ">", "a", ">", "b"}));
    EXPECT_EQ(tiles(), Strings{"deep.txt"});

    // Crumb 2 is "a" and crumb 0 is "Root". Clicking one returns to that folder.
    host.click(EditorHost::centreOf(browser->getBreadcrumbs()->getWidget(2)));
    EXPECT_EQ(browser->getFolder(), "a/");
    host.click(EditorHost::centreOf(browser->getBreadcrumbs()->getWidget(0)));
    EXPECT_EQ(browser->getFolder(), "");
    EXPECT_EQ(captions(browser->getBreadcrumbs()), Strings{"Root"});
}

// Filters match anywhere in the name, and "?" stands for one character: "o?k" matches "ock" in
// rock.mat. Matching is case-sensitive, so "A" shows nothing, and folders are filtered too.
TEST_F(Browser, FiltersByPatternAndByType) {
    struct Case {
        const char* filter;
        Strings shown;
    };
    for (const Case& c :
         {Case{"", {"a", "aab.txt", "dot.png", "rock.mat", "scene.fake"}}, Case{"ab", {"aab.txt"}},
          Case{"o?k", {"rock.mat"}}, Case{".t", {"aab.txt"}}, Case{"A", {}}}) {
        browser->getFilterBox()->setText(c.filter);
        // Setting the filter text alone is not enough here. The tiles are rebuilt explicitly.
        browser->rebuildTiles();
        EXPECT_EQ(tiles(), c.shown) << "filter " << c.filter;
    }
    browser->getFilterBox()->setText("");

    // A loaded texture is the file's tile, which takes its type and name.
    ASSERT_NE(host.resources->textures.get("dot.png"), nullptr);
    browser->rebuildTiles();
    EXPECT_EQ(tiles(), (Strings{"a", "aab.txt", "dot.png", "rock.mat", "scene.fake"}));
    EXPECT_EQ(tile("dot.png")->asset.type, editor::TextureResource);
    EXPECT_STREQ(tile("dot.png")->getTip(), "dot.png\nTexture: dot.png\nPath: ./data/dot.png");

    struct Mask {
        uint64_t bits;
        Strings shown;
    };
    // One bit per resource type. Clearing the model bit changes nothing here. Clearing bit 0
    // leaves only the texture. Bit 0 alone shows every file and folder, with dot.png back as a
    // plain file.
    const uint64_t all = ~uint64_t(0);
    for (const Mask& m :
         {Mask{all & ~(uint64_t(1) << editor::ModelResource), tiles()}, Mask{all & ~uint64_t(1), {"dot.png"}},
          Mask{uint64_t(1), {"a", "aab.txt", "dot.png", "rock.mat", "scene.fake"}}}) {
        browser->setTypeMask(m.bits);
        EXPECT_EQ(tiles(), m.shown) << std::hex << m.bits;
    }
    EXPECT_EQ(tile("dot.png")->asset.type, editor::PlainFile);
}

// A rename is refused for names leading out of the folder or into a subfolder, empty names, "..",
// names starting with a dot, and names of an existing file or folder. The one accepted name comes
// last, because it moves rock.mat away.
TEST_F(Browser, RenamesOnlyToAFreePlainNameInsideTheFolder) {
    struct Case {
        const char* name;
        bool renamed;
    };
    const std::filesystem::path top = host.folder.path();
    for (const Case& c : {Case{"../x", false}, Case{"a/b", false}, Case{"", false}, Case{"..", false},
                          Case{".h", false}, Case{"aab.txt", false}, Case{"a", false}, Case{"b.mat", true}}) {
        const Strings before = treeOf(top);
        CaptureStdout output;
        EXPECT_EQ(browser->renameFile(tile("rock.mat"), c.name), c.renamed) << c.name;
        if (c.renamed) {
            EXPECT_EQ(output.text(), "Rename ./data/rock.mat -> ./data/b.mat\n");
            EXPECT_EQ(host.folder.read("data/b.mat"), "material rock");
            EXPECT_FALSE(std::filesystem::exists(top / "data/rock.mat"));
            EXPECT_EQ(tiles(), (Strings{"a", "aab.txt", "b.mat", "dot.png", "scene.fake"}));
        } else {
            // A refusal prints nothing and leaves the whole tree as it was.
            EXPECT_EQ(output.text(), "") << c.name;
            EXPECT_EQ(treeOf(top), before) << c.name;
        }
    }
}

TEST_F(Browser, RenamesThroughTheEditBoxOverTheTile) {
    // Renaming opens a focused edit box holding the current name. Pressing Enter renames the file
    // to the box's text.
    browser->renameAsset(tile("aab.txt"));
    auto* box = host.gui().getFocusWidget() ? cast<gui::Textbox>(host.gui().getFocusWidget()) : nullptr;
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->getText(), "aab.txt");
    box->setText("ab.txt");
    constexpr int Enter = 0x1C;
    host.pressKey(Enter);
    EXPECT_EQ(host.folder.read("data/ab.txt"), "aab");
    EXPECT_EQ(tiles(), (Strings{"a", "ab.txt", "dot.png", "rock.mat", "scene.fake"}));

    // Clicking elsewhere drops the box and renames nothing; one left open goes with the editor.
    browser->renameAsset(tile("rock.mat"));
    ASSERT_NE(cast<gui::Textbox>(host.gui().getFocusWidget()), nullptr);
    EXPECT_FALSE(tile("rock.mat")->getTextPart()->isVisible());
    // A click away from the box drops its focus and brings the caption back, without renaming.
    host.click({900, 300});
    EXPECT_EQ(cast<gui::Textbox>(host.gui().getFocusWidget()), nullptr);
    EXPECT_TRUE(tile("rock.mat")->getTextPart()->isVisible());
    EXPECT_EQ(tiles(), (Strings{"a", "ab.txt", "dot.png", "rock.mat", "scene.fake"}));
    // This box is left open on purpose. Closing the editor at teardown must take it away.
    browser->renameAsset(tile("dot.png"));
}

TEST_F(Browser, DuplicatesAndNewFilesTakeTheFirstFreeNumberedName) {
    CaptureStdout output;
    // Copies take the first free "_N". A copy of rock_1.mat is named from the stem "rock", so it
    // becomes rock_3.mat, not rock_1_1.mat.
    browser->duplicateAsset(tile("rock.mat"));
    browser->duplicateAsset(tile("rock.mat"));
    browser->duplicateAsset(tile("rock_1.mat"));
    EXPECT_EQ(output.take(), "Copy ./data/rock.mat -> ./data/rock_1.mat\n"
                             "Copy ./data/rock.mat -> ./data/rock_2.mat\n"
                             "Copy ./data/rock_1.mat -> ./data/rock_3.mat\n");
    for (const char* copy : {"data/rock_1.mat", "data/rock_2.mat", "data/rock_3.mat"})
        EXPECT_EQ(host.folder.read(copy), "material rock") << copy;

    struct Case {
        const char* wanted;
        const char* path;
    };
    host.folder.write("data/notes", "");
    host.folder.write("data/x_9", "");
    // An existing "_N" suffix is dropped before numbering, so "x_9" gives "x_1". A name taken by a
    // folder, "a", also counts as taken. A free name is kept unchanged.
    for (const Case& c :
         {Case{"rock.mat", "./data/rock_4.mat"}, Case{"notes", "./data/notes_1"},
          Case{"fresh.pt", "./data/fresh.pt"}, Case{"a", "./data/a_1"}, Case{"x_9", "./data/x_1"}})
        EXPECT_EQ(browser->uniqueFileName(c.wanted, ""), c.path) << c.wanted;

    // A second create with the same name gets "_1". A null content still prints the message but
    // writes no file.
    browser->createAsset("particles.pt", "system { }\n");
    browser->createAsset("particles.pt", "second");
    browser->createAsset("empty.xml", nullptr);
    EXPECT_EQ(output.take(),
              "New file: ./data/particles.pt\nNew file: ./data/particles_1.pt\nNew file: ./data/empty.xml\n");
    EXPECT_EQ(host.folder.read("data/particles.pt"), "system { }\n");
    EXPECT_EQ(host.folder.read("data/particles_1.pt"), "second");
    EXPECT_FALSE(std::filesystem::exists(host.folder.path() / "data/empty.xml"));
}

// On a full disk a file cut short is not left behind: New and Duplicate say so and remove it.
TEST_F(Browser, NewAndDuplicateSayWhenTheDiskIsFull) {
    // The 1000-byte texts fail when the file is closed, and the 100000-byte texts during the
    // write.
    const std::string some(1000, 's'), more(100000, 'm'); // the close fails; the write falls short
    host.folder.write("data/some.txt", some);
    host.folder.write("data/more.txt", more);
    browser->rebuildTiles();
    const struct {
        const char* what;
        std::function<void()> make;
        const char* path;
    } cases[] = {
        {"new, small", [&] { browser->createAsset("made.txt", some.c_str()); }, "./data/made.txt"},
        {"new, large", [&] { browser->createAsset("made.txt", more.c_str()); }, "./data/made.txt"},
        {"duplicate, small", [&] { browser->duplicateAsset(tile("some.txt")); }, "./data/some_1.txt"},
        {"duplicate, large", [&] { browser->duplicateAsset(tile("more.txt")); }, "./data/more_1.txt"},
    };
    for (const auto& c : cases) {
        CaptureStdout output;
        {
            // The limit is lifted at the end of the block, before the output and the files are
            // checked.
            lumtar::test::FileSizeLimit full(200); // more than the messages
            c.make();
        }
        const std::string said = output.stop();
        EXPECT_TRUE(said.ends_with(std::string("Error: Failed to write ") + c.path + "\n"))
            << c.what << ": " << said;
        // c.path + 2 skips the leading "./" to form the path under the temporary folder.
        EXPECT_FALSE(std::filesystem::exists(host.folder.path() / (c.path + 2))) << c.what;
    }
    // Only the two source files were added. No made file or copy survived.
    EXPECT_EQ(tiles(),
              (Strings{"a", "aab.txt", "dot.png", "more.txt", "rock.mat", "scene.fake", "some.txt"}));
}

// Links may lead out of the data folder: nothing there is removed, renamed or written.
TEST_F(Browser, ChangesOnlyRegularFilesInsideTheRoot) {
    const std::filesystem::path top = host.folder.path();
    // link.txt points at a file outside the data folder, and away points at a folder outside it.
    std::filesystem::create_symlink(top / "outside.txt", top / "data/link.txt");
    std::filesystem::create_directories(top / "elsewhere");
    std::filesystem::create_directory_symlink(top / "elsewhere", top / "data/away");
    browser->rebuildTiles();
    // Deleting the link does nothing: both the target and the link's tile remain. Renaming it is
    // refused.
    browser->deleteAsset(tile("link.txt"));
    EXPECT_FALSE(browser->renameFile(tile("link.txt"), "moved.txt"));
    EXPECT_EQ(host.folder.read("outside.txt"), "outside");
    browser->setFolder("away");
    // Creating a file inside the linked folder writes nothing into the folder it leads to.
    browser->createAsset("made.txt", "text");
    EXPECT_EQ(treeOf(top / "elsewhere"), Strings{});
    // A null folder returns to the root, where deleting a regular file still works.
    browser->setFolder(nullptr);
    browser->deleteAsset(tile("aab.txt"));
    EXPECT_FALSE(std::filesystem::exists(host.folder.path() / "data/aab.txt"));
    EXPECT_EQ(tiles(), (Strings{"a", "away", "dot.png", "link.txt", "rock.mat", "scene.fake"}));
}

TEST_F(Browser, MarksWhatAToolChangedUntilItIsSaved) {
    const auto marked = [this](const char* caption) {
        return tile(caption)->getTemplateWidget("_modified")->isVisible();
    };
    EXPECT_FALSE(marked("rock.mat"));
    // A tool's modified mark shows the tile's "_modified" widget. "data/rock.mat" and
    // "./data/rock.mat" name the same file, which is recorded as "./data/rock.mat".
    host.editor->notifyAssetModified(editor::Asset(editor::PlainFile, nullptr, "data/rock.mat"), true);
    EXPECT_TRUE(marked("rock.mat"));
    EXPECT_EQ(browser->getModifiedPaths(), Strings{"./data/rock.mat"});

    CaptureStdout output;
    // Clearing the mark prints NotifySaved and removes the path from the modified list.
    host.editor->notifyAssetModified(editor::Asset(editor::PlainFile, nullptr, "./data/rock.mat"), false);
    EXPECT_EQ(output.text(), "NotifySaved ./data/rock.mat\n");
    EXPECT_FALSE(marked("rock.mat"));
    EXPECT_EQ(browser->getModifiedPaths(), Strings{});
}

TEST_F(Browser, ADoubleClickOpensOnceThenRaisesAndAWindowItsToolDeletedOpensAgain) {
    CaptureStdout output;
    // A file no tool accepts only prints that no handler exists.
    doubleClick("rock.mat");
    EXPECT_EQ(output.take(), "No file handlers for rock.mat\n");

    doubleClick("scene.fake");
    EXPECT_EQ(output.take(), "Open file: scene.fake\n");
    ASSERT_EQ(fake->opened, 1);
    gui::Widget* window = fake->window;
    EXPECT_EQ(window->getParent(true), host.gui().getRootWidget());
    EXPECT_TRUE(window->isVisible());

    // The hidden, far-off window is not opened again. It is shown and moved so it ends at the
    // host's bottom-right corner, at Width-100 and Height-80.
    window->setVisible(false);
    window->setPosition(5000, 5000);
    doubleClick("scene.fake");
    EXPECT_EQ(fake->opened, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getPosition(), Point(EditorHost::Width - 100, EditorHost::Height - 80));

    // Once the window is deleted, the next double-click opens the file anew.
    delete window;
    doubleClick("scene.fake");
    EXPECT_EQ(fake->opened, 2);
    EXPECT_EQ(output.take(), "Open file: scene.fake\n");
}

TEST_F(Browser, ItsToolbarButtonOpensAndClosesIt) {
    // The browser starts open after SetUp, so the first click closes it and unselects the button.
    gui::Button* button = host.toolbarButton("browser");
    ASSERT_NE(button, nullptr);
    host.click(EditorHost::centreOf(button));
    EXPECT_FALSE(browser->isOpen());
    EXPECT_FALSE(button->isSelected());
    host.click(EditorHost::centreOf(button));
    EXPECT_TRUE(browser->isOpen());
    EXPECT_TRUE(button->isSelected());
    EXPECT_STREQ(static_cast<gui::Window*>(browser->getWindow())->getCaption(), "Assets Browser");

    // The window's own close button closes the tool as well.
    host.click(EditorHost::centreOf(browser->getWindow()->getTemplateWidget("_close")));
    EXPECT_FALSE(browser->isOpen());
    EXPECT_FALSE(button->isSelected());
}

// A tile dragged with the left button and let go over another tool's widget is dropped there.
TEST_F(Browser, ATileDraggedOverAWidgetIsDroppedOnItsTool) {
    // Accepts drops only on its slot. It records the path, the point relative to the slot, and a
    // "?" suffix for calls made without apply.
    struct Target : editor::EditorComponent {
        void initialise() override {}
        bool assetDropped(gui::Widget* target, const Point& local, const editor::Asset& asset,
                          bool apply) override {
            if (target != slot) return false;
            dropped.push_back(std::string(asset.getPath()) + " at " + std::to_string(local.x) + "," +
                              std::to_string(local.y) + (apply ? "" : "?"));
            return true;
        }
        gui::Widget* slot = nullptr;
        Strings dropped;
    };
    auto* target = new Target();
    host.editor->addEditor(target);
    target->slot = host.gui().createWidget(nullptr, "Widget", "", false);
    // The slot covers (700,100) to (750,150), so letting go at (710,120) lands at 10,20 inside it.
    host.gui().getRootWidget()->add(target->slot, 700, 100);
    target->slot->setSize(50, 50);

    host.moveTo(EditorHost::centreOf(tile("rock.mat")));
    host.press(1);
    host.moveTo({705, 110});
    host.moveTo({710, 120});
    host.release(1);
    // Exactly one applied drop is recorded, and the fake tool opened nothing.
    EXPECT_EQ(target->dropped, Strings{"./data/rock.mat at 10,20"});
    EXPECT_EQ(fake->opened, 0);
}

// ---- Popups -------------------------------------------------------------------------------------

// The captions of the entries of the popup shown last in the editor GUI.
Strings shownMenu(gui::Root& gui) {
    // The last visible popup among the root's children wins. Entries that are not labels are
    // skipped, and no popup gives an empty list.
    gui::Popup* popup = nullptr;
    for (gui::Widget* child : gui.getRootWidget()->getChildren())
        if (auto* found = cast<gui::Popup>(child); found && found->isVisible()) popup = found;
    Strings entries;
    if (!popup) return entries;
    for (int i = 0; gui::Widget* entry = popup->getWidget(i); ++i)
        if (auto* label = cast<gui::Label>(entry)) entries.push_back(label->getCaption());
    return entries;
}

// Returns the matching label from the first visible popup that has one.
gui::Widget* shownEntry(gui::Root& gui, const std::string& caption) {
    for (gui::Widget* child : gui.getRootWidget()->getChildren())
        if (auto* popup = cast<gui::Popup>(child); popup && popup->isVisible())
            for (int i = 0; gui::Widget* entry = popup->getWidget(i); ++i)
                if (auto* label = cast<gui::Label>(entry); label && caption == label->getCaption())
                    return entry;
    ADD_FAILURE() << "no entry " << caption;
    return nullptr;
}

TEST_F(Browser, TheTypesPopupTicksAndUnticksTypes) {
    host.click(EditorHost::centreOf(browser->getWindow()->findWidget("types")));
    EXPECT_EQ(shownMenu(host.gui()),
              (Strings{"Files", "Models", "Textures", "Materials", "Shaders", "Particle"}));
    // Unticking "Files" clears bit 0. dot.png was not loaded as a texture in this test, so no tile
    // is left.
    host.click(EditorHost::centreOf(shownEntry(host.gui(), "Files")));
    EXPECT_EQ(browser->getTypeMask(), ~uint64_t(1));
    EXPECT_EQ(tiles(), Strings{});
}

// A tool's "New" entry writes the file with exactly its text; a tool that gives no text gets no
// file, not the text of the tool asked before it.
TEST_F(Browser, TheNewMenuOffersEachToolsEntryWithItsOwnText) {
    struct Maker : editor::EditorComponent {
        Maker(const char* label, const char* file, const char* text) : label(label), file(file), text(text) {}
        void initialise() override {}
        // The content is set only when the tool has text, so the browser must not reuse the
        // content a previous tool gave.
        bool newAsset(const char*& l, const char*& f, const char*& c) override {
            l = label, f = file;
            if (text) c = text;
            return true;
        }
        const char *label, *file, *text;
    };
    host.editor->addEditor(new Maker("New Sheet", "sheet.txt", nullptr));
    host.editor->addEditor(new Maker("New Particles", "particles.pt", "system \"fire\" { }\n"));
    host.click(EditorHost::centreOf(browser->getWindow()->findWidget("new")));
    // The particle and material editors, tools of the engine's own, offer their entries too.
    EXPECT_EQ(shownMenu(host.gui()), (Strings{"New Particles", "New Sheet", "Particles", "Material"}));
    CaptureStdout output;
    host.click(EditorHost::centreOf(shownEntry(host.gui(), "New Particles")));
    host.click(EditorHost::centreOf(browser->getWindow()->findWidget("new")));
    // "New Sheet" gives no text, so its file is announced but never written.
    host.click(EditorHost::centreOf(shownEntry(host.gui(), "New Sheet")));
    EXPECT_EQ(output.stop(), "New file: ./data/particles.pt\nNew file: ./data/sheet.txt\n");
    EXPECT_EQ(host.folder.read("data/particles.pt"), "system \"fire\" { }\n");
    EXPECT_FALSE(std::filesystem::exists(host.folder.path() / "data/sheet.txt"));
}

TEST_F(Browser, ARightClickOnAFileOffersItsActionsNeverOnAFolder) {
    // Button 3 on a folder opens no popup. On a file it offers four actions.
    host.click(EditorHost::centreOf(tile("a")), 3);
    EXPECT_EQ(shownMenu(host.gui()), Strings{});
    host.click(EditorHost::centreOf(tile("rock.mat")), 3);
    EXPECT_EQ(shownMenu(host.gui()), (Strings{"Open", "Rename", "Duplicate", "Delete"}));
    host.click(EditorHost::centreOf(shownEntry(host.gui(), "Duplicate")));
    EXPECT_EQ(host.folder.read("data/rock_1.mat"), "material rock");
    // Choosing an entry runs it and closes the popup.
    EXPECT_EQ(shownMenu(host.gui()), Strings{});
}

TEST_F(Browser, ASeparatorCrumbListsTheSubfoldersBeforeIt) {
    browser->setFolder("a/b");
    // In a/b, crumb 3 is the ">" after "a". It lists a's subfolders, and choosing one enters it.
    host.click(EditorHost::centreOf(browser->getBreadcrumbs()->getWidget(3)));
    EXPECT_EQ(shownMenu(host.gui()), Strings{"b"});
    host.click(EditorHost::centreOf(shownEntry(host.gui(), "b")));
    EXPECT_EQ(browser->getFolder(), "a/b/");
    // Crumb 1 is the ">" after "Root" and lists the root's subfolders.
    host.click(EditorHost::centreOf(browser->getBreadcrumbs()->getWidget(1)));
    EXPECT_EQ(shownMenu(host.gui()), Strings{"a"});
}

} // namespace
