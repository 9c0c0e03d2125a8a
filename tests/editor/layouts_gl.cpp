// The editor's compiled-in layouts and icon sheets: what they hold, and the files that replace
// them.

#include "lumtar/core/image.h"
#include "lumtar/core/png.h"
#include "lumtar/editor/layouts.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/gui/button.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/root.h"
#include "support/capture.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using lumtar::test::CaptureStdout;
using lumtar::test::EditorHost;

namespace {

// An editor component whose initialise does nothing, so the test can set its editor by hand and
// call loadLayout on it.
struct Probe : editor::EditorComponent {
    void initialise() override {}
};

// Keeps the development folder as the build set it.
struct DevelopmentFolder {
    // A null folder is saved as the empty string and restored as null, so the destructor gives
    // back what was set when the guard was made.
    std::string saved = editor::getDevelopmentFolder() ? editor::getDevelopmentFolder() : "";
    ~DevelopmentFolder() { editor::setDevelopmentFolder(saved.empty() ? nullptr : saved.c_str()); }
};

TEST(EditorFiles, AreStoredWithTheirCountAndTheSheetsDecodeAtTheirSizes) {
    struct Case {
        const char* name;
        int width, height;
    };
    for (const Case& c :
         {Case{"data/editor/editoricons.png", 64, 96}, Case{"data/editor/asseticons.png", 256, 128}}) {
        const editor::EmbeddedFile* file = editor::findEmbeddedFile(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        // Five bytes are stored past the content, and the first of them is zero.
        EXPECT_EQ(file->storageSize, file->size() + 5u);
        EXPECT_EQ(file->bytes()[file->size()], 0);
        const lumtar::Image image = lumtar::decodePNG(file->bytes(), file->size());
        // Each sheet must decode to format 4 at the size listed in its case.
        EXPECT_EQ(image.format, 4) << c.name;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    // strlen stops at the first zero byte, so equal lengths mean each text holds no zero byte
    // before its size and ends exactly there.
    for (const char* text : {"data/editor/editor.xml", "assets.xml"})
        EXPECT_EQ(std::strlen(editor::embeddedText(text)), editor::findEmbeddedFile(text)->size()) << text;
    // An unknown name gives null from the lookup but an empty string, not null, from embeddedText.
    EXPECT_EQ(editor::findEmbeddedFile("missing.xml"), nullptr);
    EXPECT_STREQ(editor::embeddedText("missing.xml"), "");
}

struct Layouts : ::testing::Test {
    void SetUp() override { LUMTAR_REQUIRE_GL(); }
    // Tests here change the development folder; keep restores it when the fixture is destroyed,
    // after the test body has run.
    DevelopmentFolder keep;
};

// Looks up every skin, template, font, icon list and named widget the tools use, after a show from
// compiled-in files alone.
TEST_F(Layouts, TheCompiledInFilesHoldEveryNameTheToolsLookUp) {
    // With no development folder the host loads only the compiled-in files.
    editor::setDevelopmentFolder(nullptr);
    EditorHost host;
    // Stdout is captured around show, so any message containing Error fails the test and is
    // printed with it.
    CaptureStdout output;
    host.show();
    const std::string messages = output.stop();
    EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
    gui::Root& gui = host.gui();

    for (const char* skin : {"listitem", "panel", "button", "mainmenu", "none", "graphnode", "nodeback",
                             "nodebar", "tooltip", "expand", "tilecaption"})
        EXPECT_NE(gui.getSkin(skin), nullptr) << skin;
    for (const char* name :
         {"frame",    "editbox",        "button",     "image",      "icon",       "label",  "checkbox",
          "hsplit",   "vsplit",         "iconbutton", "spinbox",    "spinboxf",   "window", "vscroll",
          "hscroll",  "listbox",        "droplist",   "combobox",   "scrollpane", "tree",   "graphnode",
          "category", "expandproperty", "connector",  "tabbedpane", "breadcrumb", "asset"})
        EXPECT_NE(gui.getTemplate(name), nullptr) << name;
    EXPECT_NE(gui.getFont("helvetica"), nullptr);

    struct Icons {
        const char* list;
        std::vector<const char*> names;
    };
    for (const Icons& icons :
         {Icons{"glyphs", {"up", "down", "left", "right", "dot", "cross"}}, Icons{"connectors", {"default"}},
          Icons{"editors", {"browser", "compositor", "scene", "renderdoc", "audio"}},
          Icons{"assets", {"folder", "cube", "page", "sphere", "sound", "image"}},
          Icons{"editoricons", {"node", "drawable"}},
          Icons{"transform", {"move", "rotate", "scale", "global", "parent", "local"}}}) {
        const gui::IconList* list = gui.getIconList(icons.list);
        ASSERT_NE(list, nullptr) << icons.list;
        EXPECT_GE(list->getImage(), 0) << icons.list;
        // find must return each name's position in the listed order, e.g. "down" in glyphs is 1.
        for (size_t i = 0; i < icons.names.size(); ++i)
            EXPECT_EQ(list->find(icons.names[i]), int(i)) << icons.list << " " << icons.names[i];
    }
    // The first editors icon is the 16 by 16 cell at x 0, y 48 of its sheet.
    EXPECT_EQ(gui.getIconList("editors")->getRect(0), gui::Rect(0, 48, 16, 16));

    gui::Widget* toolbar = gui.getWidget("editor");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_STREQ(toolbar->getWidget(0)->getName(), "gap");
    for (const char* icon : {"scene", "compositor", "browser"})
        EXPECT_NE(host.toolbarButton(icon), nullptr) << icon;
    gui::Widget* tooltip = gui.getWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    EXPECT_FALSE(tooltip->isVisible());
    EXPECT_NE(cast<gui::Label>(tooltip->getWidget(0)), nullptr);

    gui::Widget* browser = gui.getWidget("assetbrowser");
    ASSERT_NE(browser, nullptr);
    for (const char* part : {"filter", "breadcrumbs", "new", "types", "clearfilter", "items"})
        EXPECT_NE(browser->findWidget(part), nullptr) << part;
    gui::Widget* layout = gui.getWidget("layout");
    ASSERT_NE(layout, nullptr);
    for (const char* part : {"filter", "clearfilter", "tree", "details", "gizmo"})
        EXPECT_NE(layout->findWidget(part), nullptr) << part;
    gui::Widget* preview = gui.getWidget("filepreview");
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_STREQ(preview->getWidget(0)->getName(), "previewoption");
    EXPECT_STREQ(preview->getWidget(1)->getName(), "previewscene");
}

TEST_F(Layouts, AFileInTheWorkingFolderReplacesTheCommonLayout) {
    // The file holds no tooltip, so the tooltip's absence after show means the whole compiled-in
    // common layout was replaced, not merged with the file.
    EditorHost host(EditorHost::Files{{"data/editor/editor.xml", R"(<gui>
        <template name="iconbutton" class="Button" rect="0 0 30 30"/>
        <widget name="editor" rect="0 0 100 30" layout="HorizontalLayout"><widget name="gap" rect="0 0 0 30"/></widget>
        <widget name="replaced" rect="0 0 10 10"/>
      </gui>)"}});
    host.show();
    EXPECT_NE(host.gui().getWidget("replaced"), nullptr);
    EXPECT_EQ(host.gui().getWidget("tooltip"), nullptr);
}

// A tool layout is read from the development folder when its path fits in 62 characters, never
// from a path cut short.
TEST_F(Layouts, AToolLayoutInTheDevelopmentFolderReplacesTheCompiledInOneWhenItsPathFits) {
    EditorHost host;
    host.show();
    Probe probe;
    probe.editor = host.editor;
    const std::string base = host.folder.file("");
    // Two path lengths: at 62 the file on disk is read, at 63 the compiled-in text is used.
    for (const auto& [length, replaced] : {std::pair{62, true}, std::pair{63, false}}) {
        const std::string name = "probe.xml";
        // The padding makes folder plus name exactly length characters; e.g. a base of 30 and the
        // 9-character name give 62 - 30 - 9 - 1 = 22 'd's, 53 characters for the folder with its
        // slash, 62 in all.
        const size_t padding = size_t(length) - base.size() - name.size() - 1;
        // This needs a padding of at least two; with a longer base the unsigned padding would have
        // wrapped, so the test stops before the padding is used.
        ASSERT_LT(base.size() + name.size() + 2, size_t(length)) << "the temporary folder's path is too long";
        const std::string folder = base + std::string(padding, 'd') + "/";
        ASSERT_EQ(folder.size() + name.size(), size_t(length));
        std::filesystem::create_directories(folder);
        // Written through host.folder by its path relative to base.
        host.folder.write(folder.substr(base.size()) + name,
                          R"(<gui><widget name="fromdisk" rect="0 0 5 5"/></gui>)");
        editor::setDevelopmentFolder(folder.c_str());
        gui::Widget* loaded =
            probe.loadLayout("probe.xml", R"(<gui><widget name="compiled" rect="0 0 5 5"/></gui>)");
        ASSERT_NE(loaded, nullptr) << length;
        EXPECT_STREQ(loaded->getName(), replaced ? "fromdisk" : "compiled") << length;
        // The loaded layout comes back hidden and belongs to the caller, which deletes it.
        EXPECT_FALSE(loaded->isVisible());
        delete loaded;
    }
    editor::setDevelopmentFolder(nullptr);
    // With no folder and empty compiled-in text there is nothing to load, and loadLayout gives
    // null.
    EXPECT_EQ(probe.loadLayout("probe.xml", ""), nullptr);
}

} // namespace
