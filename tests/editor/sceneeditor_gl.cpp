// The scene editor host: showing and hiding, the order of its tools, how input goes round the
// GUI and the tools, tooltips, picking and dropping.

#include "lumtar/editor/assetbrowser.h"
#include "lumtar/editor/layoutviewer.h"
#include "lumtar/editor/compositoreditor.h"
#include "lumtar/editor/materialeditor.h"
#include "lumtar/editor/particleeditor.h"
#include "lumtar/editor/sceneeditor.h"
#include "lumtar/editor/viewers.h"
#include "lumtar/gui/label.h"
#include "lumtar/gui/root.h"
#include "lumtar/gui/textbox.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/editorhost.h"
#include "support/glcontext.h"

#include "lumtar/animation/meshshapes.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using lumtar::Point;
using lumtar::test::CaptureStdout;
using lumtar::test::EditorHost;

namespace {

// A tool that records what the host asks of it, by name, and consumes what it is told to.
struct FakeTool : editor::EditorComponent {
    // Keeps a reference to the fixture's log. Every overridden call appends "<name> <call>" so
    // that tests can check order with calls().
    FakeTool(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    void initialise() override { log.push_back(name + " initialise"); }
    bool isOpen() const override { return open; }
    void activate() override { log.push_back(name + " activate"); }
    void deactivate() override { log.push_back(name + " deactivate"); }
    void refresh() override { log.push_back(name + " refresh"); }
    // Keeps the event so a test can inspect its ray. Returning takesMouse tells the host whether
    // the mouse was consumed.
    bool mouseEvent(const editor::MouseEvent& event) override {
        log.push_back(name + " mouse");
        lastEvent = event;
        return takesMouse;
    }
    bool mouseWheel(const editor::MouseEvent&) override {
        log.push_back(name + " wheel");
        return takesWheel;
    }
    bool keyEvent(int key) override {
        log.push_back(name + " key " + std::to_string(key));
        return takesKeys;
    }

    // Takes only drops on the widget in accepts. The logged point is local to that widget, and "
    // asked" marks a query with apply false rather than a real drop.
    bool assetDropped(gui::Widget* target, const Point& local, const editor::Asset& asset,
                      bool apply) override {
        if (target != accepts) return false;
        log.push_back(name + " drop " + asset.displayName() + " " + std::to_string(local.x) + "," +
                      std::to_string(local.y) + (apply ? "" : " asked"));
        return true;
    }

    std::string name;
    std::vector<std::string>& log;
    gui::Widget* accepts = nullptr;
    editor::MouseEvent lastEvent;
    bool open = false, takesMouse = false, takesWheel = false, takesKeys = false;
};

// What a tool is, for comparing the host's list.
std::string nameOf(editor::EditorComponent* tool) {
    // FakeTool is tested first so that fakes report their own names instead of falling to "?".
    if (auto* fake = dynamic_cast<FakeTool*>(tool)) return fake->name;
    if (dynamic_cast<editor::LayoutViewer*>(tool)) return "layout";
    if (dynamic_cast<editor::CompositorEditor*>(tool)) return "compositor";
    if (dynamic_cast<editor::AssetBrowser*>(tool)) return "browser";
    if (dynamic_cast<editor::ImageViewer*>(tool)) return "images";
    if (dynamic_cast<editor::ModelViewer*>(tool)) return "models";
    if (dynamic_cast<editor::MaterialEditor*>(tool)) return "materials";
    if (dynamic_cast<editor::RenderDoc*>(tool)) return "renderdoc";
    if (dynamic_cast<editor::ParticleEditorComponent*>(tool)) return "particles";
    return "?";
}

struct Host : ::testing::Test {
    // Every test here needs a GL context for the editor host and its GUI.
    void SetUp() override { LUMTAR_REQUIRE_GL(); }

    // A fake tool made by a factory at the position of the host's list.
    FakeTool*& addFake(const std::string& name, int position = -1) {
        // A null slot is reserved now because the host builds tools only when it is shown. The
        // factory writes its new tool into that slot, so the returned reference fills in on show.
        // A position below zero appends the factory, and any other position inserts it at that
        // index.
        fakes.push_back(nullptr);
        const size_t slot = fakes.size() - 1;
        auto factory = [this, name, slot]() -> editor::EditorComponent* {
            return fakes[slot] = new FakeTool(name, log);
        };
        auto& factories = host.editor->getFactories();
        factories.insert(position < 0 ? factories.end() : factories.begin() + position, factory);
        return fakes[slot];
    }

    // Keeps entries that end with the suffix and are longer than it. A suffix such as "activate"
    // also matches "deactivate" entries, so tests clear the log before checking.
    std::vector<std::string> calls(const std::string& suffix) const {
        std::vector<std::string> found;
        for (const std::string& entry : log)
            if (entry.size() > suffix.size() &&
                entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(entry);
        return found;
    }

    EditorHost host;
    std::vector<std::string> log;
    std::deque<FakeTool*> fakes; // the host owns them; a deque keeps references to them valid
};

TEST_F(Host, F12ShowsOnceBuiltToolsInOrderAndHidingDeactivatesEveryOne) {
    // The tools of later parts stand where they belong among the engine's own.
    addFake("audio");
    EXPECT_FALSE(host.editor->isActive());

    CaptureStdout output;
    // The first show prints a banner and builds every tool. The output must start with the header,
    // include the RenderDoc notice, and end with twenty dashes and a newline, which are the last
    // 21 characters.
    host.show();
    const std::string shown = output.stop();
    ASSERT_TRUE(host.editor->isActive());
    EXPECT_EQ(shown.find("------ EDITOR ------\n"), 0u) << shown;
    EXPECT_NE(shown.find("Not compiled with RENDERDOC defined\n"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 21), "--------------------\n");

    std::vector<std::string> order;
    for (editor::EditorComponent* tool : host.editor->getEditors()) order.push_back(nameOf(tool));
    // The fake factory was appended, so its tool comes after all the engine's own tools.
    EXPECT_EQ(order, (std::vector<std::string>{"layout", "compositor", "browser", "images", "models",
                                               "materials", "particles", "renderdoc", "audio"}));
    EXPECT_EQ(host.editor->getScene(), &host.scene);
    EXPECT_EQ(host.editor->getCamera(), &host.camera);

    // Marks the fake open before the second F12 hides the editor. Of the logging tools, only it
    // then reports a deactivate.
    fakes[0]->open = true;
    log.clear();
    host.show(); // F12 again hides
    EXPECT_FALSE(host.editor->isActive());
    EXPECT_EQ(calls("deactivate"), (std::vector<std::string>{"audio deactivate"}));
    log.clear();
    CaptureStdout again;
    // Showing again prints nothing and re-activates and refreshes without a second initialise. The
    // tool count is unchanged, so no tools are rebuilt.
    host.show();
    EXPECT_EQ(again.stop(), "");
    EXPECT_EQ(calls("activate"), std::vector<std::string>{"audio activate"});
    EXPECT_EQ(calls("refresh"), std::vector<std::string>{"audio refresh"});
    EXPECT_EQ(calls("initialise"), std::vector<std::string>{});
    EXPECT_EQ(host.editor->getEditors().size(), order.size());
}

TEST_F(Host, KeysGoToAFocusedTextBoxOrToTheFirstToolThatTakesThem) {
    FakeTool*& first = addFake("first");
    FakeTool*& second = addFake("second");
    host.show();
    first->takesKeys = true;
    constexpr int A = 0x1E; // the scan code of A, whose key code is 1

    auto* box = static_cast<gui::Textbox*>(host.gui().createWidget("editbox", "Textbox", "", false));
    ASSERT_NE(box, nullptr);
    host.gui().getRootWidget()->add(box, 10, 10);
    box->setFocus();
    // A focused textbox takes the key, so no tool sees key code 1, and the state records that keys
    // were taken.
    host.pressKey(A);
    EXPECT_STREQ(box->getText(), "a");
    EXPECT_EQ(calls(" key 1"), std::vector<std::string>{});
    EXPECT_TRUE(host.state.inputTaken & lumtar::GameState::KeysTaken);
    // Keys typed faster than the updates come all reach the box, in order: B, C, Backspace, D.
    host.typeKeys({0x30, 0x2E, 0x0E, 0x20});
    // "a" plus B and C gives "abc", Backspace removes the "c", and D gives "abd".
    EXPECT_STREQ(box->getText(), "abd");

    // With focus on the root, no textbox claims the key, so it goes to the tools in list order and
    // first takes it.
    host.gui().getRootWidget()->setFocus();
    host.pressKey(A);
    EXPECT_EQ(calls(" key 1"), std::vector<std::string>{"first key 1"});

    // Once second is at the front and also takes keys, it gets the key and first is never offered
    // it.
    second->moveToFront();
    second->takesKeys = true;
    log.clear();
    host.pressKey(A);
    EXPECT_EQ(calls(" key 1"), std::vector<std::string>{"second key 1"});
    EXPECT_EQ(host.editor->getEditors().front(), second);
}

TEST_F(Host, OnlyAMouseThatChangedReachesTheToolsAndAUsedWheelGoesNoFurther) {
    FakeTool*& first = addFake("first");
    addFake("second");
    host.show();
    host.moveTo({600, 400});
    log.clear();

    // An update with the pointer unmoved offers nothing to the tools.
    host.update();
    EXPECT_EQ(calls(" mouse"), std::vector<std::string>{}) << "a still mouse";
    host.moveTo({610, 400});
    EXPECT_EQ(calls(" mouse"), (std::vector<std::string>{"first mouse", "second mouse"}));
    // The ray through the pointer, from the camera of the scene the editor found.
    const editor::MouseEvent& event = first->lastEvent;
    EXPECT_EQ(event.mouse->x, 610);
    EXPECT_FALSE(event.overGui);
    // Pixel y is flipped because the ray is taken with y counted up from the bottom of the window.
    const lumtar::Ray ray =
        host.camera.getRay(610, EditorHost::Height - 400, EditorHost::Width, EditorHost::Height);
    EXPECT_EQ(event.rayOrigin, ray.origin);
    EXPECT_EQ(event.rayDirection, ray.direction);
    EXPECT_GT(lumtar::length(ray.direction), 0.99f);
    // A tool that takes the mouse takes the update's press: it is not for the components after.
    first->takesMouse = true;
    log.clear();
    host.press(1);
    EXPECT_EQ(calls(" mouse"), std::vector<std::string>{"first mouse"});
    EXPECT_TRUE(host.state.inputTaken & lumtar::GameState::MouseTaken);
    EXPECT_EQ(host.state.getPressesTaken(0), lumtar::Input::LeftButton);
    host.release(1);

    // Over a widget that takes the wheel, the tools never see it; elsewhere they do.
    gui::Widget* scroller = host.gui().createWidget(nullptr, "Widget", "", false);
    host.gui().getRootWidget()->add(scroller, 100, 100);
    scroller->setSize(50, 50);
    int turned = 0;
    scroller->eventMouseWheel = [&](gui::Widget*, int delta) { turned += delta; };
    for (const auto& [point, used] : {std::pair{Point(120, 120), true}, std::pair{Point(600, 400), false}}) {
        host.moveTo(point);
        log.clear();
        turned = 0;
        // Starts the next input frame at the point, with y flipped, and sets the wheel to 2 by
        // hand before the components update, so the turn lands in this one update.
        host.input.next(point.x, EditorHost::Height - point.y);
        host.input.input.mouse->wheel = 2;
        host.state.updateComponents();
        EXPECT_EQ(turned, used ? 2 : 0);
        const std::vector<std::string> offered = {"first wheel", "second wheel"};
        EXPECT_EQ(calls(" wheel"), used ? std::vector<std::string>() : offered);
        // Over the widget, the GUI uses the full delta, both tools are skipped and WheelTaken is
        // set. Elsewhere, both tools are offered the wheel and nothing is marked taken.
        EXPECT_EQ(bool(host.state.inputTaken & lumtar::GameState::WheelTaken), used);
    }
}

TEST_F(Host, ATipShowsAfterTwentyStillUpdatesAndGoesOnAPress) {
    host.show();
    gui::Widget* tooltip = host.gui().getWidget("tooltip");
    ASSERT_NE(tooltip, nullptr);
    gui::Widget* tipped = host.gui().createWidget(nullptr, "Widget", "", false);
    host.gui().getRootWidget()->add(tipped, 200, 200);
    tipped->setSize(40, 40);
    tipped->setTip("Rotate the view");

    // The tip must stay hidden through TooltipDelay - 1 updates after the hover changes, and show
    // on the update after those.
    host.moveTo({220, 220}); // the hover changes: the count starts
    for (int update = 1; update < editor::SceneEditor::TooltipDelay; ++update) {
        host.update();
        ASSERT_FALSE(tooltip->isVisible()) << "update " << update;
    }
    host.update();
    ASSERT_TRUE(tooltip->isVisible());
    EXPECT_STREQ(static_cast<gui::Label*>(tooltip->getWidget(0))->getCaption(), "Rotate the view");
    // With the pointer at (220, 220), the tip appears one pixel right and sixteen pixels down.
    EXPECT_EQ(tooltip->getPosition(), Point(221, 236));
    host.press(1);
    EXPECT_FALSE(tooltip->isVisible());
}

TEST_F(Host, ADropGoesToTheToolOfTheWidgetUnderItOrOverTheSceneToTheHandlers) {
    FakeTool*& tool = addFake("tool");
    host.show();
    gui::Root& gui = host.gui();
    gui::Widget* slot = gui.createWidget(nullptr, "Widget", "", false);
    gui::Widget* other = gui.createWidget(nullptr, "Widget", "", false);
    gui.getRootWidget()->add(slot, 300, 200);
    gui.getRootWidget()->add(other, 400, 200);
    // Only the slot widget, at (300, 200), is accepted by the tool, so a drop at (310, 205)
    // arrives as local point 10,5.
    tool->accepts = slot;
    std::vector<std::string> handlers;
    host.editor->addDropHandler([&](const editor::Asset&) -> void* {
        handlers.push_back("first");
        return nullptr;
    });
    host.editor->addDropHandler([&](const editor::Asset&) -> void* {
        handlers.push_back("second");
        return &handlers;
    });
    const editor::Asset rock(editor::MaterialResource, "props/rock.mat", "./data/props/rock.mat");

    // The query reaches the tool with apply false, which logs the "asked" entry just before the
    // real drop's entry.
    EXPECT_TRUE(host.editor->canDropAsset({310, 205}, rock));
    host.editor->dropAsset({310, 205}, rock);
    // The drop over the widget no tool takes is not logged by the tool, and the handlers stay
    // empty; they are reached only over the scene view.
    host.editor->dropAsset({410, 205}, rock); // a widget no tool takes
    EXPECT_EQ(log.back(), "tool drop rock.mat 10,5");
    EXPECT_EQ(log[log.size() - 2], "tool drop rock.mat 10,5 asked");
    EXPECT_EQ(handlers, std::vector<std::string>{});
    // Over the scene, both handlers run in the order they were added.
    host.editor->dropAsset({700, 600}, rock); // the scene view
    EXPECT_EQ(handlers, (std::vector<std::string>{"first", "second"}));
    handlers.clear();
    // The query runs only the second handler and returns its non-null result.
    EXPECT_EQ(host.editor->queryDropHandlers(rock), &handlers);
    EXPECT_EQ(handlers, std::vector<std::string>{"second"});
}

// Quads of 2 x 2 lying flat under a camera that looks straight down on the centre pixel.
TEST_F(Host, PickingFindsTheNearestDrawableAmongHundredsTheLaterAtEqualDepthNeverAHiddenOne) {
    host.show();
    // The camera sits ten units up and looks straight down at the origin, so the centre pixel's
    // ray runs down the y axis.
    host.camera.lookAt(lumtar::vec3(0, 10, 0), lumtar::vec3(0, 0, 0), lumtar::vec3(0, 0, -1));
    std::unique_ptr<lumtar::Mesh, void (*)(lumtar::Mesh*)> quad(lumtar::MeshShapes::createQuad({2, 2}),
                                                                [](lumtar::Mesh* mesh) { mesh->release(); });
    std::unique_ptr<lumtar::Material> material(editor::ModelViewer::createMaterial());
    std::vector<std::unique_ptr<lumtar::DrawableMesh>> drawables;
    std::vector<lumtar::SceneNode*> nodes;
    for (int i = 0; i < 300; ++i) {
        // Heights rise with the index up to 3 at index 150, then fall; index 280 shares 150's.
        const float height = i == 280 ? 3.0f : 3.0f - std::abs(float(i - 150)) * 0.01f;
        lumtar::SceneNode* node = host.scene.getRoot()->createChild(nullptr, lumtar::vec3(0, height, 0));
        drawables.push_back(std::make_unique<lumtar::DrawableMesh>(quad.get(), nullptr, material.get(), 0));
        node->attachDrawable(drawables.back().get());
        nodes.push_back(node);
    }
    // Nearer than all, but hidden; and one off to the side.
    nodes[40]->setPosition(lumtar::vec3(0, 5, 0));
    nodes[40]->setVisible(false);
    nodes[60]->setPosition(lumtar::vec3(6, 6, 0));
    // The scene is updated so the new positions and visibility apply before picking.
    host.scene.update();

    const int x = EditorHost::Width / 2, y = EditorHost::Height / 2;
    // Under a tie at equal depth, the later drawable, 280, wins over 150. Hiding 280 then leaves
    // 150, and the corner pixel hits nothing.
    EXPECT_EQ(host.editor->pickDrawable(x, y), nodes[280]);
    nodes[280]->setVisible(false);
    EXPECT_EQ(host.editor->pickDrawable(x, y), nodes[150]);
    EXPECT_EQ(host.editor->pickDrawable(5, 5), nullptr);
    // The nodes are removed while the drawables, mesh and material they use still exist, since
    // those are released only when the test's scope ends.
    host.scene.getRoot()->deleteChildren(false);
}

} // namespace
