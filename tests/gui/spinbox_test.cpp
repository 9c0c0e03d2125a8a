// Spin boxes built from templates: which typed texts they let through, when the text becomes the
// value and how often that is announced, the buttons, the wheel and the range.
#include "lumtar/gui/button.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/spinbox.h"
#include "lumtar/gui/textbox.h"

#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace lumtar;
using namespace lumtar::test;
using gui::Spinbox;
using gui::SpinboxFloat;
using gui::Textbox;

namespace {

// Key codes that onKey takes in its first argument. type() passes 0 there and puts the character
// in the second argument.
constexpr int Backspace = 63, Enter = 67;

// "spin" has a text box and two buttons. "fspin" has only the text box, so the float spin box is
// built without buttons.
const char* const templates = R"(
    <template name="spin" class="Spinbox" rect="0 0 100 20">
      <widget class="Textbox" name="_text" rect="0 0 80 20"/>
      <widget class="Button" name="_inc" rect="80 0 20 10"/>
      <widget class="Button" name="_dec" rect="80 10 20 10"/>
    </template>
    <template name="fspin" class="SpinboxFloat" rect="0 0 100 20">
      <widget class="Textbox" name="_text" rect="0 0 80 20"/>
    </template>)";

struct Spinboxes : ::testing::Test {
    void SetUp() override { ASSERT_EQ(readGui(gui.root, templates).messages, ""); }

    // The widget is always named "made". The extra attributes are pasted into the tag, and any
    // reader message fails the test. The result is cast to T, and callers check it for null.
    template <typename T> T* make(const char* templateName, const char* attributes) {
        const GuiText read = readGui(gui.root, std::string(R"(<widget name="made" template=")") +
                                                   templateName + "\" " + attributes + "/>");
        EXPECT_EQ(read.messages, "");
        return cast<T>(read.widget);
    }

    Spinbox* makeInt(const char* attributes = "") {
        Spinbox* spin = make<Spinbox>("spin", attributes);
        // Values are recorded as floats so int and float spin boxes can share changes.
        if (spin) spin->eventChanged = [this](Spinbox*, int value) { changes.push_back(float(value)); };
        return spin;
    }

    // Types the text into the spin box's text box key by key, as the user would.
    static void type(Textbox* box, const char* text) {
        // Each character goes through onKey the way a typed key would, so the text box checks it
        // one key at a time.
        for (const char* c = text; *c; ++c) box->onKey(0, uint16_t(*c), 0);
    }

    SkinnedRoot gui{400, 300};
    std::vector<float> changes;
};

TEST_F(Spinboxes, AGuiFileSetsValueRangeAndStep) {
    // Value 150 is above max 120 and is clamped to 120. No change event fires while the file is
    // read.
    Spinbox* spin = makeInt(R"(value="150" min="-5" max="120" step="5" suffix=" px")");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->getValue(), 120);
    EXPECT_EQ(spin->getMin(), -5);
    EXPECT_EQ(spin->getStep(), 5);
    // The file gives only step, and the wheel step follows it.
    EXPECT_EQ(spin->getWheelStep(), 5);
    EXPECT_STREQ(spin->getTextPart()->getText(), "120");
    EXPECT_STREQ(spin->getTextPart()->getSuffix(), " px");
    EXPECT_TRUE(changes.empty());
    // A Spinbox is a Widget but not a SpinboxFloat.
    EXPECT_TRUE(spin->isType(gui::Widget::staticTypeID()));
    EXPECT_FALSE(spin->isType(SpinboxFloat::staticTypeID()));
}

// Each text is typed after clearing the box; it is kept or replaced by the last accepted text.
TEST_F(Spinboxes, TypedTextIsCheckedAtOnce) {
    // A key that would make the text invalid is dropped. "42a" keeps "42", and "inf" loses every
    // letter. "99999999999" and "2e" are kept as typed text even though they are not yet usable
    // values.
    const struct {
        const char* name;
        const char* templateName;
        const char* typed;
        const char* shown;
        bool edited;
    } cases[] = {
        {"digits", "spin", "42", "42", true},
        {"a letter after digits", "spin", "42a", "42", true},
        {"a lone minus", "spin", "-", "-", true},
        {"a letter first", "spin", "x", "", true},
        {"a number too long for an int", "spin", "99999999999", "99999999999", true},
        {"a decimal point in an int", "spin", "1.", "1", true},
        {"a float", "fspin", "-1.5", "-1.5", true},
        {"a lone point", "fspin", ".", ".", true},
        {"an exponent letter", "fspin", "2e", "2e", true},
        {"not a finite number", "fspin", "inf", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::Widget* spin = make<gui::Widget>(c.templateName, "value=\"7\"");
        ASSERT_NE(spin, nullptr);
        auto* box = spin->getTemplateWidget<Textbox>("_text");
        // Selecting everything and pressing Backspace empties the box, so each case types into
        // empty text.
        box->select(0, 99);
        box->onKey(Backspace, 0, 0);
        type(box, c.typed);
        EXPECT_STREQ(box->getText(), c.shown);
        delete spin;
    }
}

TEST_F(Spinboxes, EnterAndLeavingCommitOnce) {
    Spinbox* spin = makeInt(R"(value="5" max="50")");
    Textbox* box = spin->getTextPart();
    box->setFocus();
    box->select(0, 9);
    type(box, "12");
    // Typing alone leaves the value unchanged until a commit.
    EXPECT_EQ(spin->getValue(), 5);
    box->onKey(Enter, '\n', 0);
    EXPECT_EQ(spin->getValue(), 12);
    EXPECT_EQ(changes, std::vector<float>{12});
    // Focus leaves with no edit since the Enter commit, so nothing further is announced.
    gui.root.getRootWidget()->setFocus(); // no edit since the commit
    EXPECT_EQ(changes.size(), 1u);

    box->setFocus();
    box->select(0, 9);
    type(box, "99");
    // Leaving focus commits "99". It is clamped to max 50 and the text is rewritten, with one
    // event.
    gui.root.getRootWidget()->setFocus();
    EXPECT_EQ(spin->getValue(), 50);
    EXPECT_STREQ(box->getText(), "50");
    EXPECT_EQ(changes, (std::vector<float>{12, 50}));

    box->select(0, 9);
    type(box, "-");
    // A lone minus commits as 0, and the text is rewritten to "0".
    box->onKey(Enter, '\n', 0);
    EXPECT_EQ(spin->getValue(), 0);
    EXPECT_STREQ(box->getText(), "0");
}

TEST_F(Spinboxes, SetValueRewritesTheTextWithoutAnnouncing) {
    Spinbox* spin = makeInt(R"(value="5")");
    Textbox* box = spin->getTextPart();
    box->select(0, 9);
    type(box, "8");
    // The value is already 5, so no event fires. The pending "8" in the text is still replaced by
    // "5".
    spin->setValue(5, true);
    EXPECT_STREQ(box->getText(), "5");
    EXPECT_TRUE(changes.empty());
    // Narrowing the range clamps 5 up to 10 and announces the new value.
    spin->setRange(10, 20, true);
    EXPECT_EQ(spin->getValue(), 10);
    EXPECT_EQ(changes, std::vector<float>{10});
}

TEST_F(Spinboxes, ButtonsAndTheWheelStep) {
    Spinbox* spin = makeInt(R"(value="10" step="5")");
    // The buttons step by 5 and the wheel by 2: 10 + 5 - 5 - 5 = 5.
    spin->setStep(5, 2);
    auto* inc = spin->getTemplateWidget<gui::Button>("_inc");
    auto* dec = spin->getTemplateWidget<gui::Button>("_dec");
    inc->eventPressed(inc);
    dec->eventPressed(dec);
    dec->eventPressed(dec);
    EXPECT_EQ(spin->getValue(), 5);

    // A pending edit is committed without an event before the wheel steps from it.
    Textbox* box = spin->getTextPart();
    box->select(0, 9);
    type(box, "30");
    changes.clear();
    // The wheel first commits "30" without an event, then steps 3 notches of 2 down: 30 - 6 = 24,
    // announced once.
    EXPECT_TRUE(box->onMouseWheel(-3));
    EXPECT_EQ(spin->getValue(), 24);
    EXPECT_EQ(changes, std::vector<float>{24});

    spin->setRange(INT_MIN, INT_MAX);
    // One press adds 5, which would pass INT_MAX. The value stops at INT_MAX instead.
    spin->setValue(INT_MAX - 1, false);
    inc->eventPressed(inc);
    EXPECT_EQ(spin->getValue(), INT_MAX);
}

TEST_F(Spinboxes, FloatStepsComeBackToZero) {
    auto* spin = make<SpinboxFloat>("fspin", R"(min="-10" value="0.2")");
    ASSERT_NE(spin, nullptr);
    std::vector<float> seen;
    spin->eventChanged = [&](SpinboxFloat*, float value) { seen.push_back(value); };
    // Wheel step 0.1. After two notches down from 0.2, the value is exactly 0 and shows "0",
    // although repeated float subtraction of 0.1 need not give exactly zero.
    spin->setStep(1, 0.1f);
    spin->getTextPart()->onMouseWheel(-1);
    spin->getTextPart()->onMouseWheel(-1);
    EXPECT_EQ(spin->getValue(), 0.0f);
    EXPECT_STREQ(spin->getTextPart()->getText(), "0");
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
