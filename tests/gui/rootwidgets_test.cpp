// Widgets a root makes: from registered types, from templates (cloned, or forced to another type),
// from skins standing in for templates; children made by their parents; and the renderer a root
// makes for itself only when it needs one.
#include "lumtar/gui/propertymap.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/skin.h"

#include "support/capture.h"
#include "support/guitree.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace lumtar::test;
using gui::Widget;

namespace {

class RootLabel : public Widget {
    LUMTAR_WIDGET_TYPE(RootLabel, Widget, "RootLabel")
public:
    // The root initialise was given, to tell that it ran.
    void initialise(const gui::Root* root, const gui::PropertyMap& properties) override {
        Widget::initialise(root, properties);
        initialisedWith = root;
    }
    const gui::Root* initialisedWith = nullptr;
};
class RootButton : public RootLabel {
    LUMTAR_WIDGET_TYPE(RootButton, RootLabel, "RootButton")
};
class RootSlider : public Widget {
    LUMTAR_WIDGET_TYPE(RootSlider, Widget, "RootSlider")
};
// Declared like the others but never registered.
class RootUnregistered : public Widget {
    LUMTAR_WIDGET_TYPE(RootUnregistered, Widget, "RootUnregistered")
};

struct RootWidgets : ::testing::Test {
    void SetUp() override {
        gui::Root::widgetTypes()["RootLabel"] = []() -> Widget* { return new RootLabel(); };
        gui::Root::widgetTypes()["RootButton"] = []() -> Widget* { return new RootButton(); };
        gui::Root::widgetTypes()["RootSlider"] = []() -> Widget* { return new RootSlider(); };
        // A template of class RootLabel with a title part and a client.
        Widget* frame = makeFramed("frame", {0, 0, 100, 60});
        std::unique_ptr<Widget> asLabel(frame->clone("RootLabel"));
        delete frame;
        gui.root.addTemplate("frame", asLabel.get(), nullptr);
        gui.addSkin("flat", {0xFFFF0000});
    }

    SkinnedRoot gui{200, 100};
};

} // namespace

TEST_F(RootWidgets, CreateWidget) {
    const struct {
        const char* name;
        const char* templateName;
        const char* type;
        bool force;
        const char* expectedType; // null: no widget
        const char* message;
    } cases[] = {
        {"no template, no type", nullptr, nullptr, false, "Widget", ""},
        {"no template, a type", "", "RootButton", false, "RootButton", ""},
        {"no template, an unknown type", "", "Nope", false, nullptr, "Error: Widget type Nope not found\n"},
        {"a template as its own class", "frame", "RootSlider", false, "RootLabel", ""},
        {"a template as a class of its kind", "frame", "RootButton", true, "RootButton", ""},
        {"a template as a foreign class", "frame", "RootSlider", true, "RootSlider",
         "Warning: Creating RootLabel widget as RootSlider\n"},
        {"a skin for a template", "flat", "RootButton", false, "RootButton", ""},
        {"neither template nor skin", "nothing", "RootButton", false, nullptr,
         "Error: widget template nothing not found\n"},
        {"a skin with an unknown type", "flat", "Nope", false, nullptr,
         "Error: widget template flat not found\n"},
    };
    for (const auto& c : cases) {
        CaptureStdout capture;
        std::unique_ptr<Widget> made(gui.root.createWidget(c.templateName, c.type, "made", c.force));
        EXPECT_EQ(capture.stop(), c.message) << c.name;
        if (!c.expectedType) {
            EXPECT_EQ(made, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_STREQ(made->getTypeName(), c.expectedType) << c.name;
        EXPECT_STREQ(made->getName(), "made") << c.name;
        EXPECT_FALSE(made->isInternal()) << c.name;
        EXPECT_EQ(made->getRoot(), nullptr) << c.name; // unattached, so not in the named-widget map
        EXPECT_EQ(gui.root.getWidget("made"), nullptr) << c.name;
    }

    // From a template: the parts come along, bound.
    std::unique_ptr<Widget> framed(gui.root.createWidget("frame", nullptr, "", false));
    EXPECT_EQ(framed->getClient(), framed->getTemplateWidget("_client"));
    EXPECT_EQ(framed->getPartCount(), 2);
    EXPECT_STREQ(framed->getName(), ""); // an empty name leaves it nameless
    // From a skin: wearing it, initialised by this root.
    std::unique_ptr<Widget> skinned(gui.root.createWidget("flat", "RootButton", "b", false));
    EXPECT_EQ(skinned->getSkin(), gui.root.getSkin("flat"));
    EXPECT_EQ(static_cast<RootButton*>(skinned.get())->initialisedWith, &gui.root);
}

TEST_F(RootWidgets, CreateChild) {
    Widget* panel = addChild(gui.root.getRootWidget(), "panel", {0, 0, 100, 100});
    RootButton* button = panel->createChild<RootButton>("frame", "ok");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getParent(), panel);
    EXPECT_EQ(gui.root.getWidget<RootButton>("ok"), button);
    EXPECT_EQ(gui.root.getWidget<RootSlider>("ok"), nullptr);

    Widget* plain = panel->createChild<Widget>("frame", "plain"); // cloned as the template's class
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->getTypeName(), "RootLabel");

    // A type the registry does not know falls back to the template's class, which is no such type:
    // nothing is added.
    CaptureStdout capture;
    EXPECT_EQ(panel->createChild<RootUnregistered>("frame", "odd"), nullptr);
    EXPECT_EQ(capture.stop(), "Error: Widget type RootUnregistered not registered\n");
    EXPECT_EQ(panel->getChildren().size(), 2u);

    std::unique_ptr<Widget> loose(makeWidget("loose", {0, 0, 10, 10}));
    EXPECT_EQ(loose->createChild<RootButton>("frame", "ok"), nullptr); // no root
}

// Roots that hold widgets without drawing them make no renderer, so they need no GL context.
TEST_F(RootWidgets, SizeAndNoRendererUntilNeeded) {
    gui::Root root(320, 240);
    root.setSize(640, 480);
    EXPECT_EQ(root.getRootWidget()->getSize(), lumtar::Point(640, 480));
    root.setRenderer(nullptr);
    EXPECT_EQ(root.getRenderer(), nullptr); // given none explicitly: stays without one
}
