// The game started with "-vr" on the test runtime: its OpenXR component joins the state between
// the GUI and Demo, Demo hands it the scene and shows the VR hands, and the runtime's default
// script takes the session to FOCUSED and on to EXITING, which ends the game.

#include "lumtar/render/scene.h"
#include "lumtar/vr/openxr.h"

#include "support/gameharness.h"
#include "support/xrruntime.h"

#include <gtest/gtest.h>

using namespace lumtar;

TEST(GameVR, TheHeadsetShowsTheWorldUntilTheSessionExits) {
    test::XrRuntime& xr = test::XrRuntime::get();
    ASSERT_TRUE(xr.isOpen()) << xr.error();
    xr.reset();
    test::GameHarness game({"x", "-vr"});
    Demo* demo = game.demo();
    EXPECT_TRUE(game.program().isVR());
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();

    const auto& updates = demo->getUpdateList();
    ASSERT_EQ(updates.size(), 6u);
    auto* vr = dynamic_cast<OpenXR*>(updates[3]);
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(std::make_pair(vr->updateOrder, vr->drawOrder), std::make_pair(-10, 10));
    EXPECT_EQ(vr->persistent, 1);
    ASSERT_TRUE(vr->isAvailable());

    game.step();
    EXPECT_EQ(demo->vrComponent, vr);
    EXPECT_EQ(vr->scene, demo->getScene());
    EXPECT_TRUE(demo->vrSpace->isVisible());
    // The play space stands on the floor under the camera, turned to the camera's view (north:
    // no turn).
    EXPECT_EQ(vr->playSpacePosition, vec3(6, 0, 13));
    EXPECT_NEAR(vr->playSpaceRotation.w, 1, 1e-6f);

    bool focused = false;
    XrSessionState last = XR_SESSION_STATE_UNKNOWN;
    for (int i = 0; i < 200 && game.state(); ++i) {
        last = xr.sessionState();
        focused = focused || last == XR_SESSION_STATE_FOCUSED;
        game.step(1, true);
    }
    EXPECT_TRUE(focused);
    EXPECT_EQ(last, XR_SESSION_STATE_EXITING);
    EXPECT_EQ(game.state(), nullptr) << "the session's end ends the game";
}
