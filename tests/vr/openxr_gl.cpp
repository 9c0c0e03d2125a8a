// The OpenXR component on the test runtime: its start-up and what it prints, the session it
// follows through the runtime's script, the frames it sends, the head's pose, and the handles it
// leaves behind (none).
#include "lumtar/core/gamestate.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/input.h"
#include "lumtar/core/game.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/drawable.h"
#include "lumtar/render/material.h"
#include "lumtar/render/renderqueue.h"
#include "lumtar/render/scene.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/vr/openxr.h"
#include "vr/xrcontroller.h"
#include "support/capture.h"
#include "support/drawtarget.h"
#include "support/fakeinput.h"
#include "support/tempdir.h"
#include "support/xrruntime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr_platform.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using lumtar::test::CaptureStdout;
using lumtar::test::XrRuntime;

// Both location bits, a fully tracked pose; tests pass the orientation bit alone to show a pose
// whose position is unknown being ignored.
constexpr XrSpaceLocationFlags BothValid =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;

// The first line of every start-up log, printed even when no runtime is found.
const std::string Bridge = "OpenGL -> DirectX bridge unsupported\n";

// The extension block as the component prints it: a heading, then each name on its own line after
// one space, in the order given.
std::string listing(const std::vector<const char*>& extensions) {
    std::string text = "OpenXR extensions available:\n";
    for (const char* name : extensions) text += std::string(" ") + name + "\n";
    return text;
}

// The runtime's default extensions in its listing order (xrtest_reset); one start-up case drops
// the last to start without hand tracking.
const std::vector<const char*> AllExtensions = {"XR_KHR_opengl_enable", "XR_EXT_debug_utils",
                                                "XR_KHR_composition_layer_depth", "XR_EXT_hand_tracking"};

// The whole start-up log of an available component; 64x48 and 3 images are the runtime's default
// view size and image count.
std::string successLog(int patch) {
    return Bridge + listing(AllExtensions) + "OpenXR API Version: 1.0." + std::to_string(patch) +
           "\nOpenXR Colour Format: 0x881a Depth Format: 0x8cac\n"
           "Swap chain created: Resolution: 64x48 Samples: 1 Count: 3\n"
           "Swap chain created: Resolution: 64x48 Samples: 1 Count: 3\n";
}

// The log up to the instance: the version line last.
std::string beforeSystem(int patch = 42) {
    // Patch 42 is what the component asks for without a version file, as the start-up cases show.
    return Bridge + listing(AllExtensions) + "OpenXR API Version: 1.0." + std::to_string(patch) + "\n";
}

// Members are built in order: the temporary folder, then the working folder set to it, so files
// the component reads by relative name, such as xrversion.txt, live in a fresh folder; the window
// and input globals are saved before SetUp replaces them.
struct OpenXRTest : ::testing::Test {
    XrRuntime& xr = XrRuntime::get();
    lumtar::test::TempDir folder;
    lumtar::test::WorkingFolder working{folder.path()};
    lumtar::Input input;
    lumtar::Window* savedWindow = lumtar::Game::window;
    lumtar::Input* savedInput = lumtar::Game::input;
    lumtar::Scene scene;
    lumtar::CompositorGraph* graph = nullptr; // the default graph

    // The runtime makes its textures in the current context, so the shared window's context must
    // be current before any component starts; each test begins from the default scenario.
    void SetUp() override {
        ASSERT_TRUE(xr.isOpen()) << xr.error();
        ASSERT_TRUE(lumtar::test::xrWindow().isCreated());
        ASSERT_TRUE(lumtar::test::xrWindow().makeCurrent());
        xr.reset();
        lumtar::Game::window = &lumtar::test::xrWindow();
        lumtar::Game::input = &input;
    }
    // Puts back the globals saved when the fixture was built, so later tests see the original
    // window and input.
    void TearDown() override {
        lumtar::Game::window = savedWindow;
        lumtar::Game::input = savedInput;
    }

    // A component made on the runtime as it stands, with what it printed.
    std::unique_ptr<OpenXR> start(std::string* printed = nullptr) {
        // Only the constructor's output is captured.
        CaptureStdout capture;
        auto made = std::make_unique<OpenXR>("openxr test", &scene, graph);
        if (printed) *printed = capture.stop();
        return made;
    }

    // Every handle is gone, each destroyed by the component itself.
    void expectNoHandles() {
        // XR_OBJECT_TYPE_UNKNOWN counts live handles of every type.
        EXPECT_EQ(xr.liveHandles(XR_OBJECT_TYPE_UNKNOWN), 0u);
        EXPECT_EQ(xr.orphanedHandles(), 0u);
    }

    // Runs update then draw until the newest session has queued the wanted state or the limit runs
    // out, then one more update so the component reads that event; the runtime's state comes back,
    // which is not the wanted one when the limit was reached.
    XrSessionState stepUntil(OpenXR& vr, XrSessionState wanted, int limit = 20) {
        for (int i = 0; i < limit && xr.sessionState() != wanted; ++i) {
            vr.update();
            vr.draw();
        }
        vr.update();
        return xr.sessionState();
    }
};

// The loader keeps a runtime it loaded only to list extensions, and the extensions it listed then,
// until an instance comes and goes: a test that changed them starts the next one afresh.
void cycleLoader() {
    // Version 1.0.0 lies inside the default range; the result is not checked, since all that
    // matters is an instance made and destroyed.
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "cycle");
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    XrInstance instance = XR_NULL_HANDLE;
    if (XR_SUCCEEDED(xrCreateInstance(&info, &instance))) xrDestroyInstance(instance);
}

// The game's loop over one state holding the component, until the state manager has no state
// left or the frames run out; the frames it ran.
int runGame(OpenXR* vr, int frames) {
    // A state holding the component as its one component, run as the game runs it: update then
    // draw each frame.
    lumtar::GameStateManager manager;
    auto* state = new lumtar::GameState(1);
    state->addComponent(vr);
    manager.setState(state);
    int ran = 0;
    while (manager.hasState() && ran < frames) {
        manager.update();
        manager.draw();
        ++ran;
    }
    // The component outlives the state: the caller still reads it.
    vr->references++;
    // The extra reference is held only across the delete and dropped after it, leaving the
    // component with the caller.
    delete state;
    vr->references--;
    // -1 when the frames ran out with the state still set, so EXPECT_GT(..., 0) catches a game
    // that never ended.
    return manager.hasState() ? -1 : ran;
}

// ---- Start-up ----

struct StartCase {
    const char* name;
    // Changes the scenario, the environment or the folder before the component starts.
    std::function<void(XrRuntime&, const lumtar::test::TempDir&)> setup;
    std::string expected;
    // Whether the component comes up usable and makes its swapchains.
    bool available;
};

TEST_F(OpenXRTest, StartUpPrintsEachStepAndFailsCleanly) {
    // Every default extension but XR_EXT_hand_tracking, the last.
    const std::vector<const char*> noHands(AllExtensions.begin(), AllExtensions.end() - 1);
    const StartCase cases[] = {
        {"no runtime",
         [](XrRuntime&, const auto& dir) { setenv("XR_RUNTIME_JSON", dir.file("none.json").c_str(), 1); },
         Bridge + "Error: OpenXR uuntime unavailiable\n", false},
        {"no hand tracking",
         [&](XrRuntime& xr, const auto&) { xr.setExtensions(noHands.data(), uint32_t(noHands.size())); },
         Bridge + listing(noHands) + "Error: Missing extension XR_EXT_hand_tracking\n", false},
        {"no version file", [](XrRuntime&, const auto&) {}, successLog(42), true},
        {"version file of 34", [](XrRuntime&, const auto& dir) { dir.write("xrversion.txt", "34\n"); },
         successLog(34), true},
        {"junk version file", [](XrRuntime&, const auto& dir) { dir.write("xrversion.txt", "junk"); },
         successLog(42), true},
        {"version refused",
         [](XrRuntime& xr, const auto&) {
             // The highest version allowed, 1.0.41, is below the 1.0.42 the component asks for, so
             // the instance is refused.
             xr.setApiVersions(XR_MAKE_VERSION(1, 0, 0), XR_MAKE_VERSION(1, 0, 41));
         },
         beforeSystem() + "Error: OpenXR version unsupported\n", false},
        {"instance refused for another reason",
         [](XrRuntime& xr, const auto&) {
             // Only the next xrCreateInstance fails; the hexadecimal code in the expected log is
             // this injected result as the component prints it.
             xr.injectResult("xrCreateInstance", XR_ERROR_FILE_ACCESS_ERROR, 1);
         },
         beforeSystem() + "Error: OpenXR failed to create instance 0xffffffe0\n", false},
        {"no headset", [](XrRuntime& xr, const auto&) { xr.setHeadsetPresent(XR_FALSE); },
         beforeSystem() + "Error: OpenXR failed to find a headset 0xffffffdd\n", false},
        {"no matching format",
         [](XrRuntime& xr, const auto&) {
             // Neither offered format suits the component; the expected log lists the offered
             // formats in hexadecimal.
             const int64_t formats[] = {GL_RGBA32F, GL_DEPTH_COMPONENT32F};
             xr.setSwapchainFormats(formats, 2);
         },
         beforeSystem() + "Error: No compatible formats found\nPossible formats:  8814  8cac \n", false},
    };
    // Saved once so each case can put the manifest path back after one that pointed it at an
    // absent file.
    const std::string runtimeJson = std::getenv("XR_RUNTIME_JSON");
    for (const StartCase& test : cases) {
        SCOPED_TRACE(test.name);
        xr.reset();
        test.setup(xr, folder);
        std::string printed;
        auto vr = start(&printed);
        // Restored right after start, before any expectation can fail, so later cases and tests
        // find the runtime again.
        setenv("XR_RUNTIME_JSON", runtimeJson.c_str(), 1);
        EXPECT_EQ(printed, test.expected);
        EXPECT_EQ(vr->isAvailable(), test.available);
        if (test.available) {
            // An available component has made all its swapchains by the end of its constructor.
            EXPECT_EQ(xr.liveSwapchains().size(), 4u);
        }
        // Unavailable, it calls nothing.
        xr.clearRecords();
        vr->update();
        vr->draw();
        if (!test.available) {
            EXPECT_EQ(xr.calledFunctions(), std::vector<std::string>());
        }
        // The component goes before the handle count, so any handle it left alive shows up here.
        vr.reset();
        expectNoHandles();
        // The version file must not carry into the next case, which would read its patch.
        std::remove("xrversion.txt");
        cycleLoader();
    }
}

// Without a GLX context (EGL under the offscreen driver or Wayland) there is no session.
TEST_F(OpenXRTest, AWindowWithoutGLXGetsNoSession) {
    // A window whose context is not GLX: instance and system come up, but session creation fails
    // with the printed code.
    lumtar::test::FakeWindow fake(160, 120);
    lumtar::Game::window = &fake;
    std::string printed;
    auto vr = start(&printed);
    EXPECT_EQ(printed, beforeSystem() + "Error: OpenXR failed to create session 0xffffffda\n");
    EXPECT_FALSE(vr->isAvailable());
    vr.reset();
    expectNoHandles();
}

// ---- The session ----

// Every frame recorded since the records were cleared.
std::vector<XrTestFrame> frames(XrRuntime& xr) {
    // frameCount sizes the list, and every index below it must have a record.
    std::vector<XrTestFrame> list(xr.frameCount());
    for (uint32_t i = 0; i < list.size(); ++i) EXPECT_TRUE(xr.frame(i, &list[i]));
    return list;
}

TEST_F(OpenXRTest, TheGameFollowsTheDefaultScriptFromReadyToExiting) {
    auto vr = start();
    ASSERT_TRUE(vr->isAvailable());
    // Start-up calls are dropped, so what follows checks only the game's.
    xr.clearRecords();
    CaptureStdout capture;
    // The default script reaches STOPPING after 1 + 1 + 30 = 32 ended frames, well inside 100.
    EXPECT_GT(runGame(vr.get(), 100), 0) << "the game did not end";
    // Of the states the script passes through only READY, STOPPING and EXITING are printed, with
    // the profile change reported once the session is begun.
    EXPECT_EQ(capture.stop(),
              "XR_SESSION_STATE_READY\nInteraction profile changed\nXR_SESSION_STATE_STOPPING\n"
              "XR_SESSION_STATE_EXITING\n");

    const std::vector<std::string> calls = xr.calledFunctions();
    std::vector<XrTestCall> results(calls.size());
    xr.calls(0, results.data(), uint32_t(results.size()));
    // Every call recorded after start-up succeeded.
    for (const XrTestCall& call : results) EXPECT_TRUE(XR_SUCCEEDED(call.result)) << call.function;
    // The session is begun and ended exactly once over the whole run.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "xrBeginSession"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "xrEndSession"), 1);

    // No layer before VISIBLE; then one projection layer of both eyes, each with its depth.
    const std::vector<XrTestFrame> sent = frames(xr);
    ASSERT_FALSE(sent.empty());
    bool layered = false;
    for (uint32_t i = 0; i < sent.size(); ++i) {
        // Layers go only in VISIBLE and FOCUSED, the states in which the runtime shows frames.
        const bool visible =
            sent[i].state == XR_SESSION_STATE_VISIBLE || sent[i].state == XR_SESSION_STATE_FOCUSED;
        EXPECT_EQ(sent[i].layer_count, visible ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(sent[i].blend_mode, XR_ENVIRONMENT_BLEND_MODE_OPAQUE);
        if (!visible) continue;
        layered = true;
        XrTestLayer layer;
        ASSERT_TRUE(xr.frameLayer(i, 0, &layer));
        EXPECT_EQ(layer.type, XR_TYPE_COMPOSITION_LAYER_PROJECTION);
        ASSERT_EQ(layer.view_count, 2u);
        for (const XrTestView& view : layer.views) {
            EXPECT_TRUE(view.has_depth);
            EXPECT_EQ(view.colour.rect.extent.width, 64);
            EXPECT_EQ(view.colour.rect.extent.height, 48);
            EXPECT_EQ(view.depth.rect.extent.width, 64);
            EXPECT_FLOAT_EQ(view.min_depth, 0);
            EXPECT_FLOAT_EQ(view.max_depth, 1);
            // 0.1 and 100 are the component's clip planes when none are set; setClipPlanes changes
            // them in a later test.
            EXPECT_FLOAT_EQ(view.near_z, 0.1f);
            EXPECT_FLOAT_EQ(view.far_z, 100);
        }
        // The eyes sit 32 mm either side of the head by default, so the left view is at x -0.032
        // and the right at 0.032.
        EXPECT_FLOAT_EQ(layer.views[0].pose.position.x, -0.032f);
        EXPECT_FLOAT_EQ(layer.views[1].pose.position.x, 0.032f);
    }
    // At least one frame went while visible, so the per-layer checks actually ran.
    EXPECT_TRUE(layered);
    vr.reset();
    expectNoHandles();
}

// The session begun: the runtime then picks the controllers for the actions attached.
const std::string Attached = "XR_SESSION_STATE_READY\nInteraction profile changed\n";

struct ScriptCase {
    const char* name;
    std::function<void(XrRuntime&)> script;
    std::string expected;
};

TEST_F(OpenXRTest, LossAndExitEndTheGameAndOtherEventsAreReported) {
    // Takes the session to SYNCHRONIZED without frames and to VISIBLE after one; each case adds
    // its own steps after that.
    const auto running = [](XrRuntime& xr) {
        xr.clearScript();
        xr.scriptState(XR_SESSION_STATE_IDLE, 0);
        xr.scriptState(XR_SESSION_STATE_READY, 0);
        xr.scriptState(XR_SESSION_STATE_SYNCHRONIZED, 0);
        xr.scriptState(XR_SESSION_STATE_VISIBLE, 1);
    };
    const ScriptCase cases[] = {
        {"instance loss",
         [&](XrRuntime& xr) {
             running(xr);
             // Three lost events after one more frame, a profile change right after, and the
             // instance loss two frames later; the loss itself prints nothing.
             xr.scriptEventsLost(3, 1);
             xr.scriptProfileChanged(0);
             xr.scriptInstanceLoss(2);
         },
         Attached + "3 events lost\nInteraction profile changed\n"},
        {"loss pending",
         [&](XrRuntime& xr) {
             running(xr);
             // LOSS_PENDING two frames after VISIBLE; the only state line printed after attaching
             // is EXITING.
             xr.scriptState(XR_SESSION_STATE_LOSS_PENDING, 2);
         },
         Attached + "XR_SESSION_STATE_EXITING\n"},
    };
    for (const ScriptCase& test : cases) {
        SCOPED_TRACE(test.name);
        xr.reset();
        test.script(xr);
        auto vr = start();
        xr.clearRecords();
        CaptureStdout capture;
        EXPECT_GT(runGame(vr.get(), 100), 0) << "the game did not end";
        EXPECT_EQ(capture.stop(), test.expected);
        // Nothing is called on a lost instance or a session about to be lost, once it is known.
        std::vector<XrTestCall> calls(xr.calls(0, nullptr, 0));
        xr.calls(0, calls.data(), uint32_t(calls.size()));
        // XR_SESSION_LOSS_PENDING is a success code, so it is checked here as well as the instance
        // loss error.
        for (const XrTestCall& call : calls)
            EXPECT_TRUE(call.result != XR_ERROR_INSTANCE_LOST && call.result != XR_SESSION_LOSS_PENDING)
                << call.function;
        vr.reset();
        expectNoHandles();
    }
}

// A session that never runs takes no frames; a frame whose begin failed is not ended; an eye whose
// image could not be had gives its other image back and the frame goes without a layer.
TEST_F(OpenXRTest, FramesGoOnlyWhereTheRuntimeAllowsThem) {
    // A script that stops at IDLE never makes the session READY, so it never begins.
    xr.clearScript();
    xr.scriptState(XR_SESSION_STATE_IDLE, 0);
    auto vr = start();
    for (int i = 0; i < 3; ++i) {
        vr->update();
        vr->draw();
    }
    std::vector<std::string> calls = xr.calledFunctions();
    // No frame is waited for while the session is not running.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "xrWaitFrame"), 0);
    vr.reset();

    xr.reset();
    vr = start();
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    xr.clearRecords();
    // The next xrBeginFrame fails, and the draw must stop there: no image call and no xrEndFrame.
    xr.injectResult("xrBeginFrame", XR_ERROR_RUNTIME_FAILURE, 1);
    vr->draw();
    EXPECT_EQ(xr.calledFunctions(), (std::vector<std::string>{"xrWaitFrame", "xrBeginFrame"}));

    xr.clearRecords();
    // Only the next acquire fails; of the two draws the first sends a frame without a layer and
    // the second a full one.
    xr.injectResult("xrAcquireSwapchainImage", XR_ERROR_RUNTIME_FAILURE, 1);
    vr->draw();
    vr->draw();
    const std::vector<XrTestFrame> sent = frames(xr);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].layer_count, 0u);
    EXPECT_EQ(sent[1].layer_count, 1u);
    // Every image acquired was released.
    for (XrSwapchain swapchain : xr.liveSwapchains()) {
        XrTestSwapchainInfo info;
        ASSERT_TRUE(xr.swapchainInfo(swapchain, &info));
        EXPECT_GE(info.release_count, 1u);
    }
    calls = xr.calledFunctions();
    std::vector<XrTestCall> results(calls.size());
    xr.calls(0, results.data(), uint32_t(results.size()));
    // Successful acquires minus successful releases: zero means no image is still held after the
    // failed frame.
    int held = 0;
    for (const XrTestCall& call : results) {
        if (std::string(call.function) == "xrAcquireSwapchainImage" && XR_SUCCEEDED(call.result)) ++held;
        if (std::string(call.function) == "xrReleaseSwapchainImage" && XR_SUCCEEDED(call.result)) --held;
    }
    EXPECT_EQ(held, 0);
    vr.reset();
    expectNoHandles();
}

// ---- Poses ----

TEST_F(OpenXRTest, TheHeadMovesPoseZeroOnlyWhileFocusedAndFullyTracked) {
    // VISIBLE after one frame, FOCUSED two frames later, then VISIBLE again two frames after that.
    xr.clearScript();
    xr.scriptState(XR_SESSION_STATE_IDLE, 0);
    xr.scriptState(XR_SESSION_STATE_READY, 0);
    xr.scriptState(XR_SESSION_STATE_SYNCHRONIZED, 0);
    xr.scriptState(XR_SESSION_STATE_VISIBLE, 1);
    xr.scriptState(XR_SESSION_STATE_FOCUSED, 2);
    xr.scriptState(XR_SESSION_STATE_VISIBLE, 2);
    const float half = 0.70710678f;
    // XrPosef takes the orientation (x, y, z, w) first: a quarter turn about y, at (1, 1.6, 2).
    const XrPosef turned{{0, half, 0, half}, {1, 1.6f, 2}};
    const XrPosef moved{{0, 0, 0, 1}, {-1, 1.5f, 0}};
    // The component's pose is w, x, y, z, then the position, so (0, half, 0, half) from the
    // runtime reads back as half, 0, half, 0.
    const VRComponent::Pose identity{1, 0, 0, 0, 0, 0, 0};
    const VRComponent::Pose located{half, 0, half, 0, 1, 1.6f, 2};
    xr.setHead(&turned, BothValid);
    auto vr = start();
    const auto pose = [&](int n) {
        VRComponent::Pose copy;
        // Seven floats per pose: four of the orientation, three of the position.
        std::copy(vr->getPose(n), vr->getPose(n) + 7, copy.begin());
        return copy;
    };

    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_VISIBLE), XR_SESSION_STATE_VISIBLE);
    vr->draw();
    EXPECT_EQ(pose(0), identity) << "visible only";
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    EXPECT_TRUE(vr->isFocused());
    vr->draw();
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(pose(0)[i], located[i], 1e-6f) << i;
    // Only the orientation valid: the whole pose is kept, the orientation included.
    xr.setHead(&moved, XR_SPACE_LOCATION_ORIENTATION_VALID_BIT);
    vr->draw();
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(pose(0)[i], located[i], 1e-6f) << "position not valid " << i;
    // Moved and fully tracked while still focused; stepUntil's draws take it up before the state
    // turns VISIBLE, so the last pose is no longer the identity.
    xr.setHead(&moved, BothValid);
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_VISIBLE), XR_SESSION_STATE_VISIBLE);
    vr->draw();
    EXPECT_FALSE(vr->isFocused());
    const VRComponent::Pose last = pose(0);
    EXPECT_NE(last, identity);
    xr.setHead(&turned, BothValid);
    vr->draw();
    EXPECT_EQ(pose(0), last) << "no longer focused";
    // Pose numbers 3 to 6, and -1, read as the identity.
    for (int n : {3, 4, 5, -1, 6}) EXPECT_EQ(pose(n), identity) << n;
}

// ---- Controllers ----

// "action component" for both hands, or "action right-component left-component".
struct ProfileTable {
    const char* profile;
    std::vector<std::string> pairs;
};

// Each profile's bindings as the component suggests them; the Oculus Touch rows name other buttons
// on the left hand, such as input/y/click for b.
const ProfileTable Profiles[] = {
    {"/interaction_profiles/khr/simple_controller",
     {"aim_pose input/aim/pose", "grip_pose input/grip/pose", "trigger_value input/select/click",
      "system input/menu/click", "haptics output/haptic"}},
    {"/interaction_profiles/valve/index_controller",
     {"aim_pose input/aim/pose", "grip_pose input/grip/pose", "trigger_value input/trigger/value",
      "grip_value input/squeeze/value", "stick_x input/thumbstick/x", "stick_y input/thumbstick/y",
      "stick_press input/thumbstick/click", "pad_x input/trackpad/x", "pad_y input/trackpad/y",
      "pad_touch input/trackpad/touch", "pad_press input/trackpad/force", "system input/system/click",
      "b input/b/click", "a input/a/click", "haptics output/haptic"}},
    {"/interaction_profiles/oculus/touch_controller",
     {"aim_pose input/aim/pose", "grip_pose input/grip/pose", "trigger_value input/trigger/value",
      "grip_value input/squeeze/value", "stick_x input/thumbstick/x", "stick_y input/thumbstick/y",
      "stick_press input/thumbstick/click", "system input/system/click input/menu/click",
      "b input/b/click input/y/click", "a input/a/click input/x/click", "haptics output/haptic"}},
    {"/interaction_profiles/htc/vive_controller",
     {"aim_pose input/aim/pose", "grip_pose input/grip/pose", "trigger_value input/trigger/value",
      "grip_value input/squeeze/click", "pad_x input/trackpad/x", "pad_y input/trackpad/y",
      "pad_touch input/trackpad/touch", "pad_press input/trackpad/click", "system input/menu/click",
      "haptics output/haptic"}},
    {"/interaction_profiles/microsoft/motion_controller",
     {"aim_pose input/aim/pose", "grip_pose input/grip/pose", "trigger_value input/trigger/value",
      "grip_value input/squeeze/click", "stick_x input/thumbstick/x", "stick_y input/thumbstick/y",
      "stick_press input/thumbstick/click", "pad_x input/trackpad/x", "pad_y input/trackpad/y",
      "pad_touch input/trackpad/touch", "pad_press input/trackpad/click", "system input/menu/click",
      "haptics output/haptic"}},
};

// The table as the runtime records it: "action /user/hand/left/... " then the right hand's.
std::vector<std::string> expectedBindings(const ProfileTable& table) {
    // "b input/b/click input/y/click" splits at 1 and 15: action "b", right "input/b/click", left
    // "input/y/click". With one path the second find gives npos, the substr length runs past the
    // end and takes the rest, and the left hand reuses the right's path.
    std::vector<std::string> list;
    for (const std::string& pair : table.pairs) {
        const size_t first = pair.find(' '), second = pair.find(' ', first + 1);
        const std::string action = pair.substr(0, first);
        const std::string right = pair.substr(first + 1, second - first - 1);
        const std::string left = second == std::string::npos ? right : pair.substr(second + 1);
        // The left hand comes first, as the runtime records it.
        list.push_back(action + " /user/hand/left/" + left);
        list.push_back(action + " /user/hand/right/" + right);
    }
    return list;
}

// Joins each recorded action and path with one space, the form expectedBindings builds.
std::vector<std::string> recordedBindings(XrRuntime& xr, const char* profile) {
    std::vector<std::string> list;
    for (const XrTestBinding& binding : xr.bindings(profile))
        list.push_back(std::string(binding.action) + " " + binding.path);
    return list;
}

TEST_F(OpenXRTest, EveryControllerIsBoundWithThePathsItHasAndARefusedOneStandsAlone) {
    std::string printed;
    auto vr = start(&printed);
    EXPECT_EQ(printed, successLog(42)) << "every profile accepted";
    for (const ProfileTable& table : Profiles)
        EXPECT_EQ(recordedBindings(xr, table.profile), expectedBindings(table)) << table.profile;
    vr.reset();

    // Taking the Touch profile's paths off both hands leaves it with no hands, so the runtime
    // refuses its suggestion outright.
    xr.reset();
    for (const char* hand : {"/user/hand/left", "/user/hand/right"})
        xr.setProfilePaths("/interaction_profiles/oculus/touch_controller", hand, nullptr, 0);
    vr = start(&printed);
    // The log up to the swap chain lines is unchanged; the refused profile is reported after them.
    EXPECT_EQ(printed, successLog(42).substr(0, successLog(42).find("Swap")) +
                           "Swap chain created: Resolution: 64x48 Samples: 1 Count: 3\n"
                           "Swap chain created: Resolution: 64x48 Samples: 1 Count: 3\n"
                           "Failed profile for /touch_controller\n");
    // The refused profile records no bindings, and every other profile keeps its full set.
    for (const ProfileTable& table : Profiles) {
        const bool touch = std::string(table.profile).find("touch") != std::string::npos;
        EXPECT_EQ(recordedBindings(xr, table.profile),
                  touch ? std::vector<std::string>() : expectedBindings(table))
            << table.profile;
    }
    vr.reset();
    expectNoHandles();
}

TEST_F(OpenXRTest, ControllersAreTheRightThenTheLeftJoystick) {
    auto vr = start();
    ASSERT_EQ(input.getJoystickCount(), 2);
    EXPECT_STREQ(input.getJoystick(0)->name, "XR Controller Right");
    EXPECT_STREQ(input.getJoystick(1)->name, "XR Controller Left");
    EXPECT_EQ(vr->getController(2), input.getJoystick(0));
    EXPECT_EQ(vr->getController(1), input.getJoystick(1));
    // Hands other than 1 and 2 get whatever the input answers for joystick -1.
    for (int hand : {0, 3, -1}) EXPECT_EQ(vr->getController(hand), input.getJoystick(-1)) << hand;
    for (int hand : {1, 2}) {
        lumtar::Joystick& joystick = *vr->getController(hand);
        EXPECT_EQ(joystick.axisCount, 6);
        int32_t ranges[12];
        joystick.getAxisRanges(6, ranges);
        // Every axis runs from -100000 to 100000, given as (min, max) pairs.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(ranges[i], i % 2 ? 100000 : -100000);
    }
}

struct InputCase {
    const char* path;
    float value;
    int hand;     // 1 left, 2 right
    int axis;     // -1: a button
    int expected; // the axis value or the button
};

TEST_F(OpenXRTest, ActionStatesBecomeAxesAndButtonsOfTheControllers) {
    // Axis values are the input times 100000: 0.5 on the trigger gives 50000 and -1 on the
    // thumbstick x gives -100000. Buttons are bit numbers: a 0, b 1, thumbstick click 2, trackpad
    // touch 3, trackpad force 4, system 5.
    const InputCase cases[] = {
        {"/user/hand/right/input/trigger/value", 0.5f, 2, 2, 50000},
        {"/user/hand/right/input/thumbstick/x", -1, 2, 0, -100000},
        {"/user/hand/right/input/thumbstick/y", 0.25f, 2, 1, 25000},
        {"/user/hand/left/input/squeeze/value", 0.75f, 1, 3, 75000},
        {"/user/hand/left/input/trackpad/y", -0.5f, 1, 5, -50000},
        {"/user/hand/right/input/a/click", 1, 2, -1, 0},
        {"/user/hand/left/input/b/click", 1, 1, -1, 1},
        {"/user/hand/right/input/thumbstick/click", 1, 2, -1, 2},
        {"/user/hand/right/input/trackpad/touch", 1, 2, -1, 3},
        {"/user/hand/right/input/trackpad/force", 1, 2, -1, 4},
        {"/user/hand/left/input/system/click", 1, 1, -1, 5},
    };
    // Set before start, so the first xrSyncActions already sees them.
    for (const InputCase& test : cases) xr.setInput(test.path, test.value);
    auto vr = start();
    // Action 7 follows button 0, a, of the right controller.
    input.bindJoystickButton(7, vr->getController(2)->index, 0);
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    input.updateJoysticks();
    // Indexed by hand, 1 and 2; entry 0 is unused.
    uint32_t buttons[3] = {};
    for (const InputCase& test : cases) {
        SCOPED_TRACE(test.path);
        const lumtar::Joystick& joystick = *vr->getController(test.hand);
        if (test.axis >= 0)
            EXPECT_EQ(joystick.getAxisRaw(test.axis), test.expected);
        else
            buttons[test.hand] |= 1u << test.expected;
    }
    for (int hand : {1, 2}) {
        EXPECT_EQ(vr->getController(hand)->buttonBits, buttons[hand]) << hand;
        // Every button went from up to down, so the changed bits equal the pressed ones.
        EXPECT_EQ(vr->getController(hand)->changedBits, buttons[hand]) << hand;
    }
    EXPECT_TRUE(input.isActionDown(7));

    // Released: the bit clears and shows as changed.
    xr.setInput("/user/hand/right/input/a/click", 0);
    vr->update();
    input.updateJoysticks();
    lumtar::Joystick& right = *vr->getController(2);
    EXPECT_TRUE(right.isButtonReleased(0));
    // Only bit 0, the a button, changed.
    EXPECT_EQ(right.changedBits, 1u);
    EXPECT_FALSE(input.isActionDown(7));
}

TEST_F(OpenXRTest, VibrateSendsAHapticPulseToTheHand) {
    auto vr = start();
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    // Duration, frequency and amplitude reach the runtime unchanged, on the haptics action with
    // the right hand as subaction.
    vr->getController(2)->vibrate(20000000, 160, 0.5f);
    const std::vector<XrTestHaptic> pulses = xr.hapticPulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_STREQ(pulses[0].action, "haptics");
    EXPECT_STREQ(pulses[0].subaction_path, "/user/hand/right");
    EXPECT_EQ(pulses[0].duration, 20000000);
    EXPECT_FLOAT_EQ(pulses[0].frequency, 160);
    EXPECT_FLOAT_EQ(pulses[0].amplitude, 0.5f);
}

// The grips and the joints follow the runtime while focused and keep their values otherwise, as
// do the controllers' axes; the controllers of a component gone read nothing.
TEST_F(OpenXRTest, GripsAndJointsFollowTheHandsWhileFocused) {
    // FOCUSED after one frame, VISIBLE two frames later.
    xr.clearScript();
    xr.scriptState(XR_SESSION_STATE_IDLE, 0);
    xr.scriptState(XR_SESSION_STATE_READY, 0);
    xr.scriptState(XR_SESSION_STATE_SYNCHRONIZED, 0);
    xr.scriptState(XR_SESSION_STATE_FOCUSED, 1);
    xr.scriptState(XR_SESSION_STATE_VISIBLE, 2);
    // Orientation (x, y, z, w) then position; (0, 0, 0.6, 0.8) reads back as 0.8, 0, 0, 0.6 in the
    // component's w-first order.
    const XrPosef leftGrip{{0, 0, 0.6f, 0.8f}, {-0.25f, 1, -0.5f}};
    const XrPosef rightGrip{{0.6f, 0, 0, 0.8f}, {0.25f, 1.1f, -0.5f}};
    xr.setPose("/user/hand/left/input/grip/pose", &leftGrip, BothValid);
    xr.setPose("/user/hand/right/input/grip/pose", &rightGrip, BothValid);
    XrHandJointLocationEXT joints[XR_HAND_JOINT_COUNT_EXT];
    for (uint32_t i = 0; i < XR_HAND_JOINT_COUNT_EXT; ++i)
        joints[i] = {BothValid, {{0.1f, 0.2f, 0.3f, 0.9f}, {float(i), 2, 3}}, 0.01f};
    xr.setHandJoints(XR_HAND_RIGHT_EXT, XR_TRUE, joints);
    xr.setInput("/user/hand/right/input/trigger/value", 0.5f);
    auto vr = start();
    // One hand tracker for each hand.
    EXPECT_EQ(xr.liveHandles(XR_OBJECT_TYPE_HAND_TRACKER_EXT), 2u);
    const VRComponent::Pose zeros{};
    // Before any location a joint reads all zeros, not the identity.
    EXPECT_EQ(vr->getHandJoint(2, 5), zeros) << "before any location";

    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    vr->draw();
    input.updateJoysticks();
    const VRComponent::Pose left{0.8f, 0, 0, 0.6f, -0.25f, 1, -0.5f},
        right{0.8f, 0.6f, 0, 0, 0.25f, 1.1f, -0.5f};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(vr->getPose(1)[i], left[i], 1e-6f) << i;
        EXPECT_NEAR(vr->getPose(2)[i], right[i], 1e-6f) << i;
    }
    const VRComponent::Pose joint{-0.1f, 0.9f, 0.3f, -0.2f, 25, 2, 3};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(vr->getHandJoint(2, 25)[i], joint[i], 1e-6f) << i;
    // Hands 0 and 3, index 26 (one past the last of XR_HAND_JOINT_COUNT_EXT) and -1 all read
    // zeros.
    for (auto [hand, index] : {std::pair{0, 0}, {3, 0}, {2, 26}, {2, -1}})
        EXPECT_EQ(vr->getHandJoint(hand, index), zeros) << hand << " " << index;
    // 0.5 on the trigger is 50000 on axis 2.
    EXPECT_EQ(vr->getController(2)->getAxisRaw(2), 50000);
    // A grip whose position is not known stays where it was.
    const XrPosef away{{0, 0, 0, 1}, {3, 3, 3}};
    xr.setPose("/user/hand/right/input/grip/pose", &away, XR_SPACE_LOCATION_ORIENTATION_VALID_BIT);
    vr->draw();
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(vr->getPose(2)[i], right[i], 1e-6f) << i;

    // Not focused: what changes at the runtime does not reach the game.
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_VISIBLE), XR_SESSION_STATE_VISIBLE);
    // The left grip as it stands, to compare once the runtime's values have changed.
    const VRComponent::Pose grip = {vr->getPose(1)[0], vr->getPose(1)[1], vr->getPose(1)[2],
                                    vr->getPose(1)[3], vr->getPose(1)[4], vr->getPose(1)[5],
                                    vr->getPose(1)[6]};
    const VRComponent::Pose lastJoint = vr->getHandJoint(2, 25);
    const XrPosef moved{{0, 0, 0, 1}, {5, 5, 5}};
    xr.setPose("/user/hand/left/input/grip/pose", &moved, BothValid);
    for (XrHandJointLocationEXT& location : joints) location.pose = moved;
    xr.setHandJoints(XR_HAND_RIGHT_EXT, XR_TRUE, joints);
    xr.setInput("/user/hand/right/input/trigger/value", 1);
    // Update and draw both run while VISIBLE, yet none of the changes reach the grips, joints or
    // trigger.
    vr->update();
    vr->draw();
    input.updateJoysticks();
    EXPECT_TRUE(std::equal(grip.begin(), grip.end(), vr->getPose(1)));
    EXPECT_EQ(vr->getHandJoint(2, 25), lastJoint);
    EXPECT_EQ(vr->getController(2)->getAxisRaw(2), 50000);

    vr.reset();
    expectNoHandles();
    xr.clearRecords();
    input.updateJoysticks();
    // The right controller, joystick 0, is still reachable through the input after the component
    // is gone.
    lumtar::Joystick* controller = input.getJoystick(0);
    controller->vibrate(1000, 100, 1);
    // Vibrating it makes no runtime call, and its axis keeps its last value.
    EXPECT_EQ(xr.calledFunctions(), std::vector<std::string>());
    EXPECT_EQ(controller->getAxisRaw(2), 50000);
}

TEST_F(OpenXRTest, WithoutHandTrackingNoTrackerIsMadeAndJointsStayZero) {
    // The extension is still offered, but the system reports no hand tracking.
    xr.setHandTrackingSupported(XR_FALSE);
    auto vr = start();
    EXPECT_EQ(xr.liveHandles(XR_OBJECT_TYPE_HAND_TRACKER_EXT), 0u);
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    vr->draw();
    // Index 4 is the x position; the right grip defaults to x 0.2.
    EXPECT_NE(vr->getPose(2)[4], 0) << "the grips are located";
    EXPECT_EQ(vr->getHandJoint(1, 0), VRComponent::Pose{});
    const std::vector<std::string> calls = xr.calledFunctions();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "xrCreateHandTrackerEXT"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "xrLocateHandJointsEXT"), 0);
    vr.reset();
    expectNoHandles();
}

// ---- Behind the core validation layer ----

TEST_F(OpenXRTest, ValidationLayerFindsNothingInAWholeGame) {
    // Turns on the core validation layer for instances made from here on; everything printed is
    // captured.
    setenv("XR_ENABLE_API_LAYERS", "XR_APILAYER_LUNARG_core_validation", 1);
    CaptureStdout capture;
    {
        auto vr = std::make_unique<OpenXR>("openxr test", &scene, graph);
        EXPECT_TRUE(vr->isAvailable());
        for (int i = 0; i < 6; ++i) {
            vr->update();
            vr->draw();
            input.updateJoysticks();
        }
        vr->getController(2)->vibrate(1000, 100, 1);
        EXPECT_GT(runGame(vr.get(), 100), 0);
    }
    // The output of the whole game; capturing goes on so the misuse below is caught too.
    const std::string clean = capture.take();
    EXPECT_EQ(clean.find("VALID_ERROR"), std::string::npos) << clean;

    // The layer is really there: a structure of the wrong type is reported.
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "misuse");
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    XrInstance instance = XR_NULL_HANDLE;
    ASSERT_EQ(xrCreateInstance(&info, &instance), XR_SUCCESS);
    // A system get info tagged with the instance create info type: the layer reports it and the
    // call fails validation.
    XrSystemGetInfo wrong{XR_TYPE_INSTANCE_CREATE_INFO};
    wrong.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId system;
    EXPECT_EQ(xrGetSystem(instance, &wrong, &system), XR_ERROR_VALIDATION_FAILURE);
    xrDestroyInstance(instance);
    // Unset so later tests make instances without the layer.
    unsetenv("XR_ENABLE_API_LAYERS");
    EXPECT_NE(capture.stop().find("VALID_ERROR"), std::string::npos);
}

// ---- Drawing ----

// The colour of the texture on unit 0, all over.
const char* const texturedShaderSource = R"(#version 330
uniform mat4 modelviewprojection_matrix;
uniform sampler2D image;
#pragma vertex_shader
in vec3 vertex;
void main() { gl_Position = modelviewprojection_matrix * vec4(vertex, 1.0); }
#pragma fragment_shader
out vec4 buf0;
void main() { buf0 = texture(image, vec2(0.5)); }
)";

// The pixel (x from the left, y from the bottom) of a readback of `channels` values per pixel.
template <class T> const T* pixel(const std::vector<T>& image, int width, int channels, int x, int y) {
    // Rows are tightly packed from the bottom: at (40, 24) in a 64-wide RGBA image the pixel
    // starts at (24 * 64 + 40) * 4 = 6304.
    return &image[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
}

// Making the swapchains works on the engine's context (xrtest.h): what the engine draws once the
// component has started still lands in its own target, drawn with its own program and settings.
TEST_F(OpenXRTest, TheEngineDrawsAsBeforeOnceTheSwapchainsAreMade) {
    auto shader = lumtar::test::buildShader(lumtar::test::flatShaderSource);
    auto red = lumtar::test::flatMaterial(*shader, lumtar::Colour(1, 0, 0, 1));
    auto box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({4, 4, 1}));
    lumtar::DrawableMesh square(box.get(), nullptr, red.get(), 0);
    // A 4 x 4 square centred at (4, 4) in an 8 x 8 target, so the centre pixel is red and the
    // corner (0, 0) shows the background.
    square.setTransform(lumtar::Matrix::fromTransform({4, 4, -10}, lumtar::Quaternion(), {1, 1, 1}));
    lumtar::Camera camera; // over the target's pixels
    // Orthographic over 0 to 8 on each axis, one unit per pixel.
    camera.setProjection(lumtar::Camera::Orthographic, 0, 8, 8, 0, -100, 100, 0, 0);
    lumtar::RenderQueue queue;
    queue.getState().setCamera(&camera);
    queue.add(&square, 0);
    lumtar::test::DrawTarget target(8, 8);
    auto draw = [&](const lumtar::Colour& background) {
        target.begin(queue.getState(), background);
        queue.flush(0, 0, lumtar::RenderQueue::SortNone);
        return target.read();
    };

    draw(lumtar::Colour(0, 0, 0, 1)); // what the drawing needs is known to be in place from here on
    auto vr = start();
    ASSERT_TRUE(vr->isAvailable());
    // A blue background this time, so the corner shows this draw's own clear and not the one
    // before.
    const lumtar::test::Image image = draw(lumtar::Colour(0, 0, 1, 1));
    EXPECT_EQ(image.rgba(4, 4), 0xff0000ffu);
    EXPECT_EQ(image.rgba(0, 0), 0x0000ffffu);
    queue.getState().reset();
    vr.reset();
    expectNoHandles();
}

// The runtime's calls leave the scissor test on (over one pixel), depth writes off and lines four
// pixels wide (xrtest.h). What the engine draws first once the swapchains are made, and first
// after a headset frame, comes out as on the desktop: a frame buffer's clear covers the whole of
// it, and lines, of a mesh or of a wireframe pass, are one pixel wide.
TEST_F(OpenXRTest, AClearAndLinesAfterTheRuntimesCallsComeOutAsOnTheDesktop) {
    auto shader = lumtar::test::buildShader(lumtar::test::flatShaderSource);
    auto red = lumtar::test::flatMaterial(*shader, lumtar::Colour(1, 0, 0, 1));
    auto wire = lumtar::test::flatMaterial(*shader, lumtar::Colour(1, 0, 0, 1));
    wire->getPass(0)->state.wireframe = true;
    // An 8 x 8 box centred at (8, 8) in a 16 x 16 target, so its sides fall at x 4 and x 12.
    auto box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({8, 8, 1}));
    auto edges = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({8, 8, 1}));
    edges->setPrimitiveType(2); // the triangles' indices taken two by two as lines
    lumtar::DrawableMesh lines(edges.get(), nullptr, red.get(), 0),
        wireframe(box.get(), nullptr, wire.get(), 0);
    for (lumtar::DrawableMesh* drawable : {&lines, &wireframe})
        drawable->setTransform(lumtar::Matrix::fromTransform({8, 8, -10}, lumtar::Quaternion(), {1, 1, 1}));
    lumtar::Camera camera; // over the target's pixels
    camera.setProjection(lumtar::Camera::Orthographic, 0, 16, 16, 0, -100, 100, 0, 0);
    lumtar::RenderQueue queue;
    queue.getState().setCamera(&camera);
    lumtar::test::DrawTarget target(16, 16);
    const lumtar::Colour blue(0, 0, 1, 1);
    const auto draw = [&](lumtar::DrawableMesh& drawable) {
        queue.clear();
        queue.add(&drawable, 0);
        target.begin(queue.getState(), lumtar::Colour(0, 0, 0, 1));
        queue.flush(0, 0, lumtar::RenderQueue::SortNone);
        return target.read();
    };
    const struct {
        const char* name;
        std::function<lumtar::test::Image()> draw;
    } cases[] = {
        {"a clear",
         [&] {
             target.frameBuffer.clear(blue);
             return target.read();
         }},
        {"lines of a mesh", [&] { return draw(lines); }},
        {"a wireframe pass", [&] { return draw(wireframe); }},
    };
    std::vector<lumtar::test::Image> desktop;
    for (const auto& c : cases) desktop.push_back(c.draw());
    // The clear reaches all 256 pixels.
    EXPECT_EQ(desktop[0].count(lumtar::test::packRGBA(blue)), 16 * 16);
    // Across the square's middle row, one pixel of each side and at most one of a diagonal.
    for (int k : {1, 2}) {
        SCOPED_TRACE(cases[k].name);
        int lit = 0;
        // Row 8 crosses the two sides and possibly one diagonal: 2 or 3 lit pixels, where
        // four-pixel-wide lines would light more.
        for (int x = 0; x < 16; ++x) lit += desktop[k].rgba(x, 8) == 0xff0000ffu;
        EXPECT_GE(lit, 2);
        EXPECT_LE(lit, 3) << "lines one pixel wide";
    }

    // Each drawing first after the runtime's calls: on a target that holds something else.
    const auto after = [&](const std::function<void()>& runtimeCalls) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Green first, so a draw that changes nothing reads differently from the desktop
            // image.
            target.frameBuffer.clear(lumtar::Colour(0, 1, 0, 1));
            runtimeCalls();
            EXPECT_EQ(cases[i].draw(), desktop[i]);
        }
    };
    {
        SCOPED_TRACE("once the swapchains are made");
        // The component made here goes at the end of the lambda; what counts is the state its
        // swapchain creation left.
        after([&] {
            xr.reset();
            ASSERT_TRUE(start()->isAvailable());
        });
    }
    SCOPED_TRACE("after a headset frame");
    xr.reset();
    auto vr = start();
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    // Each draw sends a headset frame, whose runtime calls leave their state behind.
    after([&] { vr->draw(); });
    queue.getState().reset();
    vr.reset();
    expectNoHandles();
}

TEST_F(OpenXRTest, EachEyeIsDrawnThroughTheGraphIntoTheImagesItReleases) {
    // A graph that clears to black and draws the scene, whose one square (half a metre wide and
    // high, with a red texture) stands two metres ahead; the eyes are half a metre either side of
    // the head, so the left eye sees it right of the middle and the right eye left of it. The
    // runtime's frame and image calls leave its own state in GL (xrtest.h) before, between and
    // after the eyes.
    using lumtar::CompositorPassClear;
    lumtar::Compositor compositor(nullptr);
    compositor.addPass(
        "out", new CompositorPassClear(CompositorPassClear::ClearColour | CompositorPassClear::ClearDepth,
                                       0xff000000u, 1.0f));
    compositor.addPass("out", new lumtar::CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
    compositor.addOutput("out", "out");
    lumtar::CompositorGraph clearAndSquare;
    clearAndSquare.link(&compositor, lumtar::CompositorGraph::getOutputCompositor());
    graph = &clearAndSquare;
    auto shader = lumtar::test::buildShader(texturedShaderSource);
    const uint32_t redPixel = 0xff0000ffu;
    // A 1 x 1 red texture; the shader samples its middle, so the square is red all over.
    lumtar::Texture redTexture = lumtar::Texture::create2D(1, 1, lumtar::Texture::RGBA8, &redPixel, false);
    auto red = std::make_unique<lumtar::Material>();
    lumtar::Pass* pass = red->addPass(nullptr);
    pass->setShader(shader.get());
    pass->getVariables().setAuto("modelviewprojection_matrix", lumtar::AutoModelViewProjectionMatrix);
    pass->setTexture("image", &redTexture);
    ASSERT_EQ(pass->compile(), lumtar::Pass::Compiled);
    auto box = lumtar::test::holdMesh(lumtar::MeshShapes::createBox({0.5f, 0.5f, 0.1f}));
    lumtar::DrawableMesh square(box.get(), nullptr, red.get(), 0);
    lumtar::SceneNode* node = scene.getRoot()->createChild("square", {0, 0, -2});
    node->attachDrawable(&square);
    scene.update();
    const float angle = 0.785398163f;
    // XrFovf is left, right, up, down: 45 degrees each way, whose tangent of 1 makes a view span
    // -1 to 1 at unit distance.
    const XrFovf fov{-angle, angle, angle, -angle};
    for (uint32_t view = 0; view < 2; ++view) {
        // Eye 0 half a metre left, eye 1 half a metre right, neither turned.
        const XrPosef eye{{0, 0, 0, 1}, {view == 0 ? -0.5f : 0.5f, 0, 0}};
        xr.setView(view, &eye, &fov);
    }

    auto vr = start();
    ASSERT_EQ(stepUntil(*vr, XR_SESSION_STATE_FOCUSED), XR_SESSION_STATE_FOCUSED);
    xr.clearRecords();
    // The clip planes set here reappear as the layer's near_z and far_z.
    vr->setClipPlanes(0.5f, 50);
    vr->draw();
    lumtar::GLXBinding current;
    // After the frame, the window's context and the screen frame buffer are current again for the
    // desktop drawing.
    EXPECT_TRUE(lumtar::test::xrWindow().getGLXBinding(current)) << "the window's context is current again";
    EXPECT_EQ(lumtar::FrameBuffer::current, &lumtar::FrameBuffer::screen);

    XrTestLayer layer;
    ASSERT_TRUE(xr.frameLayer(0, 0, &layer));
    ASSERT_EQ(layer.view_count, 2u);
    EXPECT_FLOAT_EQ(layer.views[0].near_z, 0.5f);
    EXPECT_FLOAT_EQ(layer.views[1].far_z, 50);
    const int width = 64, height = 48;
    struct Probe {
        int x, y;
        bool square[2]; // seen by the left eye, the right eye
    };
    // Inside the square's image in one eye and well outside it in the other.
    const Probe probes[] = {{40, 24, {true, false}}, {24, 24, {false, true}}, {4, 4, {false, false}}};
    for (uint32_t view = 0; view < 2; ++view) {
        SCOPED_TRACE(view == 0 ? "left eye" : "right eye");
        const XrTestView& drawn = layer.views[view];
        std::vector<uint8_t> colour(size_t(width) * height * 4);
        std::vector<float> depth(size_t(width) * height);
        // Each read must return exactly the buffer's size, 64 * 48 * 4 = 12288 bytes.
        ASSERT_EQ(xr.readImage(drawn.colour.swapchain, drawn.colour.image, GL_RGBA, GL_UNSIGNED_BYTE,
                               colour.data(), colour.size()),
                  colour.size());
        ASSERT_EQ(xr.readImage(drawn.depth.swapchain, drawn.depth.image, GL_DEPTH_COMPONENT, GL_FLOAT,
                               depth.data(), depth.size() * sizeof(float)),
                  depth.size() * sizeof(float));
        for (const Probe& probe : probes) {
            const uint8_t* rgba = pixel(colour, width, 4, probe.x, probe.y);
            const float z = *pixel(depth, width, 1, probe.x, probe.y);
            const bool seen = probe.square[view];
            EXPECT_EQ(rgba[0], seen ? 255 : 0) << probe.x << "," << probe.y;
            EXPECT_EQ(rgba[1], 0);
            EXPECT_EQ(rgba[2], 0);
            EXPECT_EQ(rgba[3], 255);
            // The square's depth lies below the cleared 1.
            if (seen)
                EXPECT_LT(z, 1.0f) << probe.x << "," << probe.y;
            else
                EXPECT_EQ(z, 1.0f) << probe.x << "," << probe.y;
        }
    }
    vr.reset();
    node->detachDrawable(&square);
    redTexture.destroy();
    expectNoHandles();
}

} // namespace
