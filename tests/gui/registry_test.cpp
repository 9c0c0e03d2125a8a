/*
 * Tests the widget type identity declared by LUMTAR_WIDGET_TYPE, and the process-wide registries
 * that create widgets and layouts by name. A small family of test classes checks that isType,
 * cast, getTypeID and getTypeName agree along each class's declared parent chain, including a
 * template base that the chain skips. The fixture constructs a Root before each test, which fills
 * the registries with the built-in types. Root::widgetTypes() is one shared map, so a test that
 * replaces an entry must put the original creator back before it ends, or later tests get the
 * wrong class.
 */
#include "lumtar/gui/button.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/layout.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/scalebox.h"
#include "lumtar/gui/scrollbar.h"
#include "lumtar/gui/scrollpane.h"
#include "lumtar/gui/slider.h"
#include "lumtar/gui/widget.h"

#include "support/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// A small class family declared the way the toolkit's classes are.
class TestLabel : public gui::Widget {
    // The third argument is what getTypeName returns, and the second names the parent whose id
    // isType also accepts.
    LUMTAR_WIDGET_TYPE(TestLabel, gui::Widget, "TestLabel")
};
class TestButton : public TestLabel {
    LUMTAR_WIDGET_TYPE(TestButton, TestLabel, "TestButton")
};
class TestCheckbox : public TestButton {
    LUMTAR_WIDGET_TYPE(TestCheckbox, TestButton, "TestCheckbox")
};
// A class template in between that keeps the widget's identity, and a class below it that
// answers only for itself and the widget.
template <typename T> class TestSpinboxT : public gui::Widget {
public:
    T value{};
};
class TestSpinbox : public TestSpinboxT<int> {
    // The declared parent is gui::Widget, not TestSpinboxT<int>, so isType and cast reject the
    // template's id even though the C++ base class is the template.
    LUMTAR_WIDGET_TYPE(TestSpinbox, gui::Widget, "TestSpinbox")
};

// Each test gets its own 640 x 480 Root; the registries it fills outlive it.
struct Registries : ::testing::Test {
    gui::Root root{640, 480}; // the first root in the process registers the built-in types
};

} // namespace

TEST(WidgetType, IsTypeAndCastAgree) {
    gui::Widget widget;
    TestLabel label;
    TestButton button;
    TestCheckbox checkbox;
    TestSpinbox spinbox;
    // typeId gives the template an id without the macro, so the cases can ask whether a spinbox
    // answers for it.
    const uint32_t widgetId = gui::Widget::staticTypeID(), labelId = TestLabel::staticTypeID(),
                   buttonId = TestButton::staticTypeID(), checkboxId = TestCheckbox::staticTypeID(),
                   spinboxTId = lumtar::typeId<TestSpinboxT<int>>(), spinboxId = TestSpinbox::staticTypeID();
    struct Case {
        const char* name;
        const gui::Widget* object;
        uint32_t id;
        bool is;
    } cases[] = {
        {"checkbox is a checkbox", &checkbox, checkboxId, true},
        {"checkbox is a button", &checkbox, buttonId, true},
        {"checkbox is a label", &checkbox, labelId, true},
        {"checkbox is a widget", &checkbox, widgetId, true},
        {"button is no checkbox", &button, checkboxId, false},
        {"label is no button", &label, buttonId, false},
        {"widget is a widget", &widget, widgetId, true},
        {"widget is no label", &widget, labelId, false},
        {"spinbox is a spinbox", &spinbox, spinboxId, true},
        {"spinbox is a widget", &spinbox, widgetId, true},
        {"spinbox is not its template", &spinbox, spinboxTId, false},
        {"spinbox is no label", &spinbox, labelId, false},
    };
    // The case name goes into the failure message, so a failing row of the table can be
    // identified.
    for (const Case& c : cases) EXPECT_EQ(c.object->isType(c.id), c.is) << c.name;

    const gui::Widget* asWidget = &checkbox;
    EXPECT_EQ(cast<TestButton>(asWidget), &checkbox);
    EXPECT_EQ(cast<TestSpinbox>(asWidget), nullptr);
    // The cast fails here although the pointer really points at a TestSpinboxT<int>, because cast
    // goes by the declared chain.
    EXPECT_EQ(cast<TestSpinboxT<int>>(static_cast<const gui::Widget*>(&spinbox)), nullptr);
    // A null pointer passes through as null instead of being dereferenced.
    EXPECT_EQ(cast<TestLabel>(static_cast<gui::Widget*>(nullptr)), nullptr);

    EXPECT_EQ(checkbox.getTypeID(), checkboxId);
    EXPECT_EQ(spinbox.getTypeID(), spinboxId);
    EXPECT_EQ(widget.getTypeID(), widgetId);
    EXPECT_STREQ(checkbox.getTypeName(), "TestCheckbox");
    EXPECT_STREQ(widget.getTypeName(), "Widget");
    EXPECT_NE(labelId, buttonId);
}

TEST_F(Registries, HoldTheBuiltInWidgetAndLayouts) {
    const std::vector<const char*> types = gui::Root::getWidgetTypes();
    EXPECT_TRUE(
        std::any_of(types.begin(), types.end(), [](const char* t) { return !std::strcmp(t, "Widget"); }));
    // The caller owns what createRegisteredWidget returns, hence the unique_ptr; a plain Widget
    // starts at 32 x 32.
    std::unique_ptr<gui::Widget> widget(gui::Root::createRegisteredWidget("Widget"));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getSize(), lumtar::Point(32, 32));
    // Both an unknown name and a null name give null.
    EXPECT_EQ(gui::Root::createRegisteredWidget("Nothing"), nullptr);
    EXPECT_EQ(gui::Root::createRegisteredWidget(nullptr), nullptr);

    const char* layouts[] = {"HorizontalLayout", "VerticalLayout", "FlowLayout", "FixedGridLayout",
                             "DynamicGridLayout"};
    // A layout's getTypeID equals its position in this array, so the names must stay in that
    // order.
    for (int id = 0; id < 5; ++id) {
        gui::Layout* layout = gui::Root::createLayout(layouts[id], 3, 7);
        ASSERT_NE(layout, nullptr) << layouts[id];
        EXPECT_STREQ(layout->getName(), layouts[id]);
        EXPECT_EQ(layout->getTypeID(), id);
        EXPECT_EQ(layout->getMargin(), 3);
        EXPECT_EQ(layout->getSpacing(), 7);
        // A new layout starts with no references; the one reference added is dropped by release,
        // which deletes the layout, so it must not be touched afterwards.
        EXPECT_EQ(layout->getReferenceCount(), 0);
        layout->addReference();
        EXPECT_EQ(layout->release(), 0); // deleted with its last reference
    }
    EXPECT_EQ(gui::Root::createLayout("GridBagLayout", 0, 0), nullptr);
}

TEST_F(Registries, ASecondRootRegistersNothingAgain) {
    // This is a reference to the shared map, so writing to it changes what every later lookup
    // creates.
    lumtar::HashMap<gui::Root::WidgetCreator>& types = gui::Root::widgetTypes();
    const gui::Root::WidgetCreator builtin = types["Widget"];
    const unsigned count = types.count;
    // A creator that makes a TestLabel shows whether the second Root overwrites the entry when it
    // is constructed.
    types["Widget"] = []() -> gui::Widget* { return new TestLabel(); };
    {
        gui::Root second(100, 100);
        std::unique_ptr<gui::Widget> made(gui::Root::createRegisteredWidget("Widget"));
        EXPECT_NE(cast<TestLabel>(made.get()), nullptr);
        // An unchanged count means the second Root added no entries either.
        EXPECT_EQ(types.count, count);
    }
    // Restores the built-in creator so later tests in the process get plain widgets again.
    types["Widget"] = builtin;
}

// Editors register their classes after the roots exist; from then on they are made by name, also
// as the class a clone is made as.
TEST_F(Registries, AClassRegisteredLaterIsCreatedByName) {
    gui::Widget source(50, 20);
    source.setName("source");
    // take() returns only the text printed since the previous take, so each check at 142 and 157
    // sees one message.
    lumtar::test::CaptureStdout capture;
    std::unique_ptr<gui::Widget> before(source.clone("TestCheckbox"));
    EXPECT_EQ(capture.take(), "Error: Widget type TestCheckbox not registered\n");
    // Cloning as an unregistered class prints an error but still returns a widget, just not one of
    // that class.
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(cast<TestButton>(before.get()), nullptr);

    // Registering a class only means assigning a creator to its name in the map.
    gui::Root::widgetTypes()["TestCheckbox"] = []() -> gui::Widget* { return new TestCheckbox(); };
    std::unique_ptr<gui::Widget> made(gui::Root::createRegisteredWidget("TestCheckbox"));
    EXPECT_NE(cast<TestCheckbox>(made.get()), nullptr);
    // Cloning as a registered class creates that class and copies the source's name and size into
    // it.
    std::unique_ptr<gui::Widget> copy(source.clone("TestCheckbox"));
    ASSERT_NE(cast<TestCheckbox>(copy.get()), nullptr);
    EXPECT_STREQ(copy->getName(), "source");
    EXPECT_EQ(copy->getSize(), lumtar::Point(50, 20));

    // A class that is not registered cannot clone itself.
    TestSpinbox unregistered;
    // Without an argument, clone looks up the widget's own type name, which is not in the map.
    EXPECT_EQ(unregistered.clone(), nullptr);
    EXPECT_EQ(capture.take(), "Error: Widget type TestSpinbox not registered\n");
}

// Each built-in class is made by its name, answers for the classes above it and no others, and
// starts with its own defaults.
TEST_F(Registries, BuiltInWidgetClasses) {
    using gui::Widget;
    // Only the Label and Button ids are needed, to check which built-ins answer for them.
    const uint32_t label = gui::Label::staticTypeID(), button = gui::Button::staticTypeID();
    const struct {
        const char* name;
        uint32_t id;
        bool isLabel, isButton;
        lumtar::Point size;
        int tangible;
    } cases[] = {
        {"Image", gui::Image::staticTypeID(), false, false, {32, 32}, 3},
        {"Label", label, true, false, {32, 16}, 0},
        {"Button", button, true, true, {32, 16}, 1},
        {"Checkbox", gui::Checkbox::staticTypeID(), true, true, {32, 16}, 1},
        {"ProgressBar", gui::ProgressBar::staticTypeID(), false, false, {32, 32}, 3},
        {"Scrollbar", gui::Scrollbar::staticTypeID(), false, false, {16, 64}, 3},
        {"Scrollpane", gui::Scrollpane::staticTypeID(), false, false, {32, 32}, 3},
        {"ScaleBox", gui::ScaleBox::staticTypeID(), false, false, {32, 32}, 3},
        {"Slider", gui::Slider::staticTypeID(), false, false, {32, 32}, 3},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Widget> made(gui::Root::createRegisteredWidget(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_STREQ(made->getTypeName(), c.name);
        EXPECT_EQ(made->getTypeID(), c.id) << c.name;
        // Every built-in class answers for Widget.
        EXPECT_TRUE(made->isType(Widget::staticTypeID())) << c.name;
        EXPECT_EQ(made->isType(label), c.isLabel) << c.name;
        EXPECT_EQ(made->isType(button), c.isButton) << c.name;
        EXPECT_EQ(made->getSize(), c.size) << c.name;
        EXPECT_EQ(made->getTangible(), c.tangible) << c.name;
    }
    std::unique_ptr<Widget> bar(gui::Root::createRegisteredWidget("Scrollbar"));
    // A new Scrollbar has the range 0 to 100 and a vertical orientation.
    EXPECT_EQ(cast<gui::Scrollbar>(bar.get())->getRange(), std::make_pair(0, 100));
    EXPECT_EQ(cast<gui::Scrollbar>(bar.get())->getOrientation(), gui::Scrollbar::Vertical);
    std::unique_ptr<Widget> progress(gui::Root::createRegisteredWidget("ProgressBar"));
    EXPECT_EQ(cast<gui::ProgressBar>(progress.get())->getOrientation(), 0);
    // The temporary Scrollpane is destroyed at the end of this statement.
    EXPECT_TRUE(std::unique_ptr<Widget>(gui::Root::createRegisteredWidget("Scrollpane"))->isAutosize());
}
