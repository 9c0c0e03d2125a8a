// The audio editor through its GUI, over a live audio system without a device: the tree, its
// context menu, renaming, deleting, the value rows, the test sound and saving.

#include "lumtar/editor/audioeditor.h"
#include "lumtar/editor/variablewidget.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/combobox.h"
#include "lumtar/gui/popup.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"
#include "lumtar/gui/treeview.h"

#include "audio/fixture.h"
#include "support/capture.h"
#include "support/editorhost.h"
#include "support/filelimit.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using editor::AudioEditor;
using lumtar::Point;
using lumtar::test::CaptureStdout;
using lumtar::test::EditorHost;
using Strings = std::vector<std::string>;

namespace {

// An audio system processing its queue on the main thread, with no device to play on.
struct NoDeviceAudio {
    NoDeviceAudio() {
        audio::test::waveOutput(); // no output folder: the device cannot open
        CaptureStdout quiet;
        audio::initialise(false);
    }
    ~NoDeviceAudio() {
        CaptureStdout quiet;
        audio::shutdown();
    }
};

const char* const bank = R"(<soundbank>
  <mixer name="music"/>
  <variable name="speed" value="0.75"/>
  <enum name="surface"><member>grass</member></enum>
  <event name="caw"/>
  <attenuation name="near" falloff="1" distance="5"/>
  <sound name="x"><gain value="0.5" variable="speed"/></sound>
  <group name="g"><group name="a"><sound name="b"/></group><sound name="s"/></group>
  <group name="r" type="random"><sound name="one"/></group>
  <group name="q" type="sequence"/>
  <group name="w" type="switch" enum="surface"/>
</soundbank>)";

struct AudioEditing : ::testing::Test {
    void SetUp() override {
        LUMTAR_REQUIRE_GL();
        host.editor->addFactory([]() -> editor::EditorComponent* { return new AudioEditor(); });
        host.show();
        tool = host.tool<AudioEditor>();
        ASSERT_NE(tool, nullptr);
        ASSERT_NE(tool->getTree(), nullptr);
        system = audio::getSystem();
        CaptureStdout quiet;
        ASSERT_TRUE(system->loadBankFile("bank.xml"));
        tool->activate();
    }

    // The node of a path of shown names ("g/a/b"), or null.
    gui::TreeNode* node(const std::string& path) const {
        gui::TreeNode* at = tool->getTree()->getRootNode();
        size_t from = 0;
        while (at && from <= path.size()) {
            size_t slash = std::min(path.find('/', from), path.size());
            std::string name = path.substr(from, slash - from);
            gui::TreeNode* next = nullptr;
            for (gui::TreeNode* child : *at)
                if (child->getText(0) && name == child->getText(0)) next = child;
            at = next;
            from = slash + 1;
        }
        return at;
    }
    Strings names(gui::TreeNode* parent) const {
        Strings found;
        for (gui::TreeNode* child : *parent) found.push_back(child->getText(0));
        return found;
    }
    // A click on the node's row, with the left or the right button.
    void clickRow(const std::string& path, int button = 1) {
        gui::TreeNode* row = node(path);
        ASSERT_NE(row, nullptr) << path;
        tool->getTree()->ensureVisible(row);
        tool->getTree()->layout();
        ASSERT_NE(row->getRowWidget(), nullptr) << path;
        host.click(EditorHost::centreOf(row->getRowWidget()), button);
    }
    // The entry of a shown menu with the caption.
    static gui::Widget* entry(gui::Widget* menu, const char* caption) {
        for (int i = 0; gui::Widget* item = menu->getWidget(i); ++i)
            if (auto* button = cast<gui::Button>(item);
                button && button->getCaption() == std::string(caption))
                return item;
        return nullptr;
    }
    // Right-clicks the row (or empty space for ""), then picks "Add" and the kind.
    void add(const std::string& path, const char* kind) {
        if (path.empty())
            host.click(tool->getTree()->getAbsoluteRect().position() +
                           Point(40, tool->getTree()->getHeight() - 10),
                       3);
        else
            clickRow(path, 3);
        gui::Popup* menu = tool->getTreeMenu();
        ASSERT_TRUE(menu->isVisible());
        host.moveTo(EditorHost::centreOf(entry(menu, "Add")));
        ASSERT_FALSE(menu->getPopups().empty());
        gui::Widget* choice = entry(menu->getPopups().front(), kind);
        ASSERT_NE(choice, nullptr) << kind;
        host.click(EditorHost::centreOf(choice));
    }
    void rename(const std::string& path, const char* text) {
        clickRow(path);
        auto* box = tool->getProperties()->findWidget<gui::Textbox>("name");
        host.click(EditorHost::centreOf(box));
        box->setText(text);
        host.pressKey(0x1C); // Enter
    }
    uint32_t id(const char* name) const { return system->soundNames.get(name, audio::NoSound); }
    audio::Group& group(const char* name) const {
        return static_cast<audio::Group&>(*system->findNode(id(name)));
    }

    NoDeviceAudio audio;
    EditorHost host{{{"bank.xml", bank}}};
    AudioEditor* tool = nullptr;
    audio::System* system = nullptr;
};

TEST_F(AudioEditing, TheRootIsOrderedByKindThenName) {
    std::vector<std::pair<int, std::string>> root;
    for (gui::TreeNode* child : *tool->getTree()->getRootNode())
        root.push_back({AudioEditor::keyOf(child).type, child->getText(0)});
    EXPECT_EQ(root, (std::vector<std::pair<int, std::string>>{{0, "master"},
                                                              {0, "music"},
                                                              {1, "x"},
                                                              {2, "g"},
                                                              {3, "r"},
                                                              {4, "q"},
                                                              {5, "w"},
                                                              {6, "near"},
                                                              {7, "speed"},
                                                              {8, "surface"},
                                                              {9, "caw"}}));
    EXPECT_EQ(names(node("g")), (Strings{"a", "s"}));
    EXPECT_EQ(names(node("g/a")), (Strings{"b"}));
}

TEST_F(AudioEditing, AddGivesUniqueNamesInTheSelectedGroup) {
    for (int i = 0; i < 3; ++i) add("master", "Sound");
    for (const char* name : {"sound", "sound_1", "sound_2"}) {
        EXPECT_NE(id(name), audio::NoSound) << name;
        EXPECT_NE(node(name), nullptr) << name;
    }
    EXPECT_EQ(audio::soundIdBank(id("sound")), 0u);

    add("g/s", "Sound"); // beside the selected sound, in its group
    ASSERT_NE(id("g.sound"), audio::NoSound);
    EXPECT_EQ(group("g").children.back(), id("g.sound"));
    EXPECT_EQ(names(node("g")), (Strings{"a", "s", "sound"}));
    EXPECT_EQ(tool->getShownItem(), (AudioEditor::Object{AudioEditor::SoundItem, id("g.sound")}));

    add("master", "Mixer");
    EXPECT_EQ(system->mixerNames.get("mixer", 99u), system->mixers.size() - 1);
}

TEST_F(AudioEditing, AddAndDeleteNeedABankAndAnItem) {
    CaptureStdout quiet;
    system->unloadBankFile("bank.xml");
    system->banks.clear();
    tool->buildTree();
    host.click(tool->getTree()->getAbsoluteRect().position() + Point(40, tool->getTree()->getHeight() - 10),
               3);
    gui::Popup* menu = tool->getTreeMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_FALSE(entry(menu, "Add")->isEnabled());
    EXPECT_FALSE(entry(menu, "Delete")->isEnabled()); // nothing under the pointer
    EXPECT_EQ(tool->getSelectedItem().index, AudioEditor::NoIndex);
}

TEST_F(AudioEditing, RenamingAGroupMovesWhatItHolds) {
    rename("g", "h");
    for (const char* name : {"h", "h.a", "h.a.b", "h.s"}) EXPECT_NE(id(name), audio::NoSound) << name;
    for (const char* name : {"g", "g.a", "g.a.b"}) EXPECT_EQ(id(name), audio::NoSound) << name;
    EXPECT_NE(node("h/a/b"), nullptr);

    // Refused: a name the table holds, a name with a dot, an empty name, one no bank file holds.
    for (const char* text : {"x", "a.b", "", "say \"it's\""}) {
        rename("h", text);
        EXPECT_NE(id("h"), audio::NoSound) << text;
        EXPECT_STREQ(tool->getProperties()->findWidget<gui::Textbox>("name")->getText(), "h") << text;
    }
    EXPECT_EQ(tool->renameItem({AudioEditor::GroupItem, id("h")}, "h"), 0); // its own name
    EXPECT_EQ(tool->renameItem({AudioEditor::MixerItem, 1}, "master"), 0);
    EXPECT_EQ(tool->renameItem({AudioEditor::MixerItem, 1}, "tunes"), 1);
}

TEST_F(AudioEditing, DeletingTakesTheNameAndThePlaceInTheGroup) {
    const uint32_t s = id("g.s");
    clickRow("g/s", 3);
    host.click(EditorHost::centreOf(entry(tool->getTreeMenu(), "Delete")));
    EXPECT_EQ(id("g.s"), audio::NoSound);
    EXPECT_EQ(group("g").children, (std::vector<uint32_t>{id("g.a")}));
    EXPECT_EQ(names(node("g")), (Strings{"a"}));
    EXPECT_NE(system->findNode(s), nullptr); // the bank keeps the record

    // Without its group, a member cannot be placed: the tree is built and shows it at the root.
    clickRow("g", 3);
    host.click(EditorHost::centreOf(entry(tool->getTreeMenu(), "Delete")));
    EXPECT_EQ(node("g"), nullptr);
    EXPECT_NE(node("g.a"), nullptr);
    EXPECT_NE(node("g.a.b"), nullptr);
}

TEST_F(AudioEditing, AValueRowEditsItsNumberOrItsVariable) {
    clickRow("x");
    auto* gain = tool->getProperties()->findWidget<VariableWidget>("gain");
    ASSERT_NE(gain, nullptr);
    audio::Sound& x = static_cast<audio::Sound&>(*system->findNode(id("x")));
    EXPECT_EQ(gain->getValue(), &x.gain);
    EXPECT_FALSE(gain->getNumber()->isEnabled());
    EXPECT_STREQ(gain->getVariables()->getText(), "speed");

    // A number typed while a variable is chosen leaves the value's own number.
    gain->getNumber()->setValue(0.9f, true);
    EXPECT_EQ(x.gain.value, 0.5f);

    // The empty row unbinds the variable and shows the value's own number again.
    gain->getVariables()->selectItem(0, true);
    EXPECT_EQ(x.gain.variable, -1);
    EXPECT_TRUE(gain->getNumber()->isEnabled());
    EXPECT_EQ(gain->getNumber()->getValue(), 0.5f);
    gain->getNumber()->setValue(0.25f, true);
    EXPECT_EQ(x.gain.value, 0.25f);

    // A bank loaded again moves the records: the rows let go at once and bind anew after.
    CaptureStdout quiet;
    tool->openAsset({editor::PlainFile, "", "bank.xml"});
    EXPECT_EQ(gain->getValue(), nullptr);
    host.update();
    host.update();
    audio::Sound& reloaded = static_cast<audio::Sound&>(*system->findNode(id("x")));
    EXPECT_EQ(gain->getValue(), &reloaded.gain);
}

// A file typed into the source field follows the bank loader's rules, so that what is saved
// loads back naming the same file.
TEST_F(AudioEditing, TheSourceFieldTakesWhatABankMayName) {
    clickRow("x");
    auto* source = tool->getProperties()->findWidget<gui::Combobox>("source");
    ASSERT_NE(source, nullptr);
    audio::Sound& x = static_cast<audio::Sound&>(*system->findNode(id("x")));
    const std::string longest = "sounds/" + std::string(52, 'a') + ".wav"; // 63 characters
    struct Case {
        std::string text, path, printed;
    } cases[] = {
        {longest, longest, "Load " + longest + "\nFailed to load sound '" + longest + "'\n"},
        {longest + "x", "", "Error: Sound file '" + longest + "x' is too long\n"},
        {"../tone.wav", "", "Error: Sound file '../tone.wav' is outside the working folder\n"},
        {"/tmp/tone.wav", "", "Error: Sound file '/tmp/tone.wav' is outside the working folder\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.click(EditorHost::centreOf(source->getTextPart()));
        source->setText(c.text.c_str());
        CaptureStdout capture;
        host.pressKey(0x1C); // Enter
        EXPECT_EQ(capture.stop(), c.printed);
        EXPECT_EQ(std::string(x.path), c.path);
        EXPECT_EQ(x.source, nullptr);
        EXPECT_EQ(source->getTextPart()->getSkin(), host.editor->getGUI()->getSkin("invalid"));
    }
}

TEST_F(AudioEditing, ATestSoundThatNeverPlaysStopsAfterFiveUpdates) {
    clickRow("x");
    auto* play = tool->getPreview()->findWidget<gui::Button>("play");
    ASSERT_TRUE(tool->getPreview()->isVisible());
    // A right click elsewhere does not change what plays.
    clickRow("r", 3);
    tool->getTreeMenu()->hide();
    EXPECT_EQ(tool->getSelectedItem().index, id("r"));
    EXPECT_EQ(tool->getShownItem(), (AudioEditor::Object{AudioEditor::SoundItem, id("x")}));
    host.click(EditorHost::centreOf(play)); // the update of the click counts as the first
    EXPECT_EQ(tool->getPreviewCounter(), 2);
    EXPECT_TRUE(play->getWidget(0)->isVisible()); // the stop icon
    EXPECT_FALSE(play->getWidget(1)->isVisible());
    for (int i = 0; i < 2; ++i) host.update();
    EXPECT_EQ(tool->getPreviewCounter(), 4);
    host.update();
    EXPECT_EQ(tool->getPreviewCounter(), 0);
    EXPECT_FALSE(play->getWidget(0)->isVisible());
    EXPECT_TRUE(play->getWidget(1)->isVisible());
}

TEST_F(AudioEditing, SavingAnAssetCountsOnlyWhenTheFileIsWritten) {
    std::vector<bool> heard;
    host.editor->addAssetListener([&](const editor::Asset&, bool modified) { heard.push_back(modified); });
    auto save = [&](const char* path) {
        gui::MenuBuilder menu(host.editor->getGUI(), "button");
        EXPECT_TRUE(tool->assetActions(menu, {editor::PlainFile, "", path}));
        auto* button = cast<gui::Button>(entry(menu.getPopup(), "Save"));
        EXPECT_TRUE(button->isEnabled());
        button->eventPressed(button);
        delete menu.getPopup();
    };
    save("bank.xml");
    EXPECT_EQ(heard, (std::vector<bool>{false}));
    {
        lumtar::test::FileSizeLimit full(100); // less than the bank, more than the message
        CaptureStdout capture;
        save("bank.xml");
        EXPECT_EQ(capture.stop(), "Error: Could not save soundbank 'bank.xml'\n");
    }
    EXPECT_EQ(heard, (std::vector<bool>{false}));
}

} // namespace
