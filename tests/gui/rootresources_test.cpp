// The fonts and skins a root keeps by name.
#include "lumtar/gui/font.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/fixedfont.h"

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
