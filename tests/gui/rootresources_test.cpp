// The fonts, skins, icon lists and templates a root keeps by name.
#include "lumtar/gui/font.h"
#include "lumtar/gui/iconlist.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/fixedfont.h"
#include "support/guitree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sorted(const std::vector<const char*>& names) {
    std::vector<std::string> out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(RootResources, FontsAndSkinsByName) {
    gui::Root root(100, 100);
    EXPECT_EQ(root.getFont("fixed"), nullptr);
    EXPECT_EQ(root.getSkin(nullptr), nullptr);
    EXPECT_TRUE(root.getFontNames().empty());

    gui::Font* fixed = lumtar::test::makeFixedFont().release();
    root.addFont("fixed", fixed);
    root.addFont("small", lumtar::test::makeFixedFont(8, 4, 8).release());
    EXPECT_EQ(root.getFont("fixed"), fixed);
    EXPECT_EQ(sorted(root.getFontNames()), (std::vector<std::string>{"fixed", "small"}));

    auto* button = new gui::Skin();
    button->font = fixed;
    root.addSkin("button", button);
    root.addSkin("panel", new gui::Skin(4));
    EXPECT_EQ(root.getSkin("button"), button);
    EXPECT_EQ(sorted(root.getSkinNames()), (std::vector<std::string>{"button", "panel"}));

    // A replaced font or skin keeps living for whoever still points to it (the root frees it at
    // the end; the leak check of this build would tell otherwise).
    gui::Font* newer = lumtar::test::makeFixedFont(20, 10, 20).release();
    root.addFont("fixed", newer);
    EXPECT_EQ(root.getFont("fixed"), newer);
    EXPECT_EQ(button->font->getNearestSize(16), 16); // the old font, still whole
    auto* restyled = new gui::Skin();
    root.addSkin("button", restyled);
    EXPECT_EQ(root.getSkin("button"), restyled);
    EXPECT_EQ(button->getStateCount(), 1);
    root.addSkin("button", restyled); // the same skin again changes nothing
    EXPECT_EQ(root.getSkinNames().size(), 2u);
}

// Every widget of a template is a part, so clones keep them out of public indices and searches.
TEST(RootResources, TemplatesByName) {
    gui::Root root(100, 100);
    gui::Widget* panel = lumtar::test::makeWidget("panel", {0, 0, 50, 50});
    gui::Widget* child = lumtar::test::addChild(panel, "child", {0, 0, 10, 10});
    lumtar::test::addChild(child, "grandchild", {0, 0, 5, 5});
    root.addTemplate("panel", panel);
    EXPECT_TRUE(panel->isInternal());
    EXPECT_EQ(panel->getTemplateWidget("grandchild"), child->getChildren()[0]);
    EXPECT_EQ(panel->findWidget("child"), nullptr);
    EXPECT_EQ(panel->findWidget("grandchild"), nullptr);
    EXPECT_EQ(panel->getPartCount(), 1);
    EXPECT_EQ(child->getPartCount(), 1);
    EXPECT_EQ(root.getTemplate("panel"), panel);
    EXPECT_EQ(sorted(root.getTemplateNames()), std::vector<std::string>{"panel"});

    // A template stored over another deletes it (the sanitizers would see a leak or a double delete).
    root.addTemplate("panel", lumtar::test::makeWidget("newer", {0, 0, 5, 5}));
    EXPECT_STREQ(root.getTemplate("panel")->getName(), "newer");
    root.addTemplate("panel", root.getTemplate("panel")); // itself again: kept
    EXPECT_STREQ(root.getTemplate("panel")->getName(), "newer");
    EXPECT_EQ(root.getTemplate("nothing"), nullptr);
}

TEST(RootResources, IconListsByName) {
    gui::Root root(100, 100);
    auto* icons = new gui::IconList();
    icons->addIcon("open", {0, 0, 16, 16});
    root.addIconList("toolbar", icons);
    EXPECT_EQ(root.getIconList("toolbar"), icons);
    auto* newer = new gui::IconList();
    root.addIconList("toolbar", newer);
    EXPECT_EQ(root.getIconList("toolbar"), newer);
    EXPECT_EQ(icons->find("open"), 0); // the old list lives on for whoever uses it
    EXPECT_EQ(sorted(root.getIconListNames()), std::vector<std::string>{"toolbar"});
}
