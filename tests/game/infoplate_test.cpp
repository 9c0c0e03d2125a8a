// Info plates without drawing: which plates show, where they stand on screen by their anchor,
// their order by depth, the size of a plate in the world, and the plate records' lifetimes.

#include "lumtar/gui/root.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/scene.h"

#include "game/allocationcount.h"
#include "infoplate.h"
#include "support/capture.h"
#include "support/guitext.h"
#include "support/skinnedroot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lumtar;

namespace {

// An 800 x 600 gui (skins that draw nothing) with plate templates of each vertical anchor, and a
// camera at the origin looking down -Z.
struct Plates : ::testing::Test {
    void SetUp() override {
        const test::GuiText read = test::readGui(root, R"(
            <template name="near" rect="0 0 100 40" anchor="lt"/>
            <template name="far" rect="0 0 100 40" anchor="lb"/>
            <template name="centre" rect="0 0 100 40" anchor="lm"/>)");
        ASSERT_EQ(read.messages, "");
        camera.setPerspective(60, 800.0f / 600.0f, 0.1f, 100);
        camera.updateFrustum();
    }

    // A manager of the gui root, in the world (with the scene) or on screen.
    InfoPlateManager* makeManager(bool inWorld) {
        auto* manager = new InfoPlateManager(&camera, inWorld ? &scene : nullptr);
        manager->setName("plates");
        root.getRootWidget()->add(manager);
        return manager;
    }

    test::SkinnedRoot gui{800, 600};
    gui::Root& root = gui.root;
    Camera camera;
    Scene scene;
};

TEST_F(Plates, APlateShowsInFrontOfTheCameraWithinItsDistance) {
    struct Case {
        const char* name;
        vec3 position;
        const char* templateName;
        bool shown;
    } cases[] = {
        {"ahead", {0, 0, -1}, "near", true},
        {"behind the camera", {0, 0, 1}, "near", false},
        {"just within 1.5", {0, 0, -1.49f}, "near", true},
        {"at 1.5", {0, 0, -1.5f}, "near", false},
        {"off to the side within reach", {1.2f, 0, -0.5f}, "near", true},
        {"without a widget", {0, 0, -1}, "missing", false},
    };
    for (bool inWorld : {false, true}) {
        InfoPlateManager* manager = makeManager(inWorld);
        EXPECT_EQ(manager->isVisible(), !inWorld);
        EXPECT_EQ(manager->getTangible(), 0);
        EXPECT_EQ(manager->getNode() != nullptr, inWorld);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inWorld ? " in the world" : " on screen"));
            test::CaptureStdout capture;
            InfoPlate* plate = manager->addPlate(c.templateName, 1.5f, 0.5f);
            EXPECT_EQ(capture.stop(), plate->widget ? "" : "Error: widget template missing not found\n");
            plate->position = c.position;
            manager->update();
            EXPECT_EQ(plate->widget && plate->widget->isVisible(), c.shown);
            if (inWorld) {
                ASSERT_NE(plate->drawable, nullptr);
                EXPECT_EQ(plate->drawable->isVisible(), c.shown);
                EXPECT_EQ(plate->drawable->getTransform().getTranslation(), c.position);
                EXPECT_EQ(plate->drawable->getRenderQueue(), InfoPlateManager::PlateQueue);
            } else {
                EXPECT_EQ(plate->drawable, nullptr);
            }
            plate->release();
            delete plate;
            EXPECT_TRUE(manager->getPlates().empty());
            EXPECT_TRUE(manager->getChildren().empty());
        }
        delete manager;
    }
    EXPECT_EQ(scene.getRoot()->getChildCount(), 0);
}

// On screen the plate's vertical anchor says which of its edges sits on the projected point.
TEST_F(Plates, TheAnchorPlacesThePlateOnItsPoint) {
    InfoPlateManager* manager = makeManager(false);
    struct Case {
        const char* templateName;
        gui::Rect rect;
    } cases[] = {
        {"near", {350, 300, 100, 40}},   // hangs below the point
        {"far", {350, 260, 100, 40}},    // stands on it
        {"centre", {350, 280, 100, 40}}, // centred on it
    };
    for (const Case& c : cases) {
        InfoPlate* plate = manager->addPlate(c.templateName, 4, 2);
        plate->position = {0, 0, -2};
        manager->update();
        EXPECT_EQ(plate->widget->getRect(), c.rect) << c.templateName;
        EXPECT_GT(plate->depth, 0);
        plate->release();
        delete plate;
    }
}

TEST_F(Plates, FartherPlatesComeFirstAndAnUpdateAllocatesNothing) {
    InfoPlateManager* manager = makeManager(true);
    InfoPlate* a = manager->addPlate("near", 4, 1);
    InfoPlate* b = manager->addPlate("near", 4, 1);
    InfoPlate* hidden = manager->addPlate("near", 4, 1);
    a->position = {0, 0, -1};
    b->position = {0.2f, 0, -2};
    hidden->position = {0, 0, 3};
    manager->update();
    // The hidden plate keeps the depth it was made with (0) and goes last.
    EXPECT_EQ(manager->getChildren(), (std::vector<gui::Widget*>{b->widget, a->widget, hidden->widget}));
    EXPECT_GT(b->depth, a->depth);

    a->position = {0, 0, -3};
    test::AllocationCount allocations;
    manager->update();
    EXPECT_EQ(allocations.value(), 0u);
    EXPECT_EQ(manager->getChildren(), (std::vector<gui::Widget*>{a->widget, b->widget, hidden->widget}));
    for (InfoPlate* plate : {a, b, hidden}) {
        plate->release();
        delete plate;
    }
}

// A widget pixel is 0.002 x scale units; the widget's bottom centre sits on the plate's position
// whatever the plate's place on screen, with right and down across the camera's view.
TEST_F(Plates, APlateSizesAndPlacesItsWidgetInTheWorld) {
    InfoPlateManager* manager = makeManager(true);
    InfoPlate* plate = manager->addPlate("far", 4, 0.5f);
    plate->position = {0.3f, 0.1f, -1};
    manager->update();
    const gui::Rect rect = plate->widget->getRect();
    const Matrix m = InfoPlateDrawable::widgetToWorld(*plate, camera.getBack());
    const auto at = [&](float x, float y) {
        return m.transformPoint(vec3(float(rect.x) + x, float(rect.y) + y, 0));
    };
    const vec3 bottomCentre = at(50, 40);
    EXPECT_NEAR(bottomCentre.x, 0.3f, 1e-6f);
    EXPECT_NEAR(bottomCentre.y, 0.1f, 1e-6f);
    EXPECT_NEAR(bottomCentre.z, -1, 1e-6f);
    const vec3 across = at(100, 40) - at(0, 40);
    EXPECT_NEAR(across.x, 0.1f, 1e-6f);
    EXPECT_NEAR(length(across), 0.1f, 1e-6f);
    const vec3 up = at(0, 0) - at(0, 40);
    EXPECT_NEAR(up.y, 0.04f, 1e-6f);
    EXPECT_NEAR(length(up), 0.04f, 1e-6f);
    plate->release();
    delete plate;
}

// The records outlive whichever of plate, widget and manager goes first without harm.
TEST_F(Plates, ReleasingAfterTheManagerOrTheSceneWentIsHarmless) {
    InfoPlateManager* manager = makeManager(true);
    InfoPlate* plate = manager->addPlate("near", 4, 1);
    test::CaptureStdout capture;
    InfoPlate* bare = manager->addPlate("missing", 4, 1);
    capture.stop();
    ASSERT_EQ(bare->widget, nullptr);
    bare->release();
    delete bare;
    EXPECT_EQ(manager->getPlates(), (std::vector<InfoPlate*>{plate}));

    {
        Scene shortLived;
        InfoPlateManager* other = new InfoPlateManager(&camera, &shortLived);
        root.getRootWidget()->add(other);
        InfoPlate* kept = other->addPlate("near", 4, 1);
        ASSERT_NE(other->getNode(), nullptr);
        ASSERT_NE(kept->drawable, nullptr);
        delete other; // the plate's widget and drawable go with the manager
        EXPECT_EQ(kept->widget, nullptr);
        EXPECT_EQ(kept->drawable, nullptr);
        kept->release();
        delete kept;
    }
    // The scene goes first: the manager notices and keeps working on screen.
    auto* scene2 = new Scene();
    InfoPlateManager* third = new InfoPlateManager(&camera, scene2);
    root.getRootWidget()->add(third);
    InfoPlate* late = third->addPlate("near", 4, 1);
    delete scene2;
    EXPECT_EQ(third->getNode(), nullptr);
    late->position = {0, 0, -1};
    third->update();
    EXPECT_TRUE(late->widget->isVisible());
    late->release();
    delete late;

    delete manager;
    EXPECT_EQ(plate->widget, nullptr);
    plate->release();
    delete plate;
}

} // namespace
