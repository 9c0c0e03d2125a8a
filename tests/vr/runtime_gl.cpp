// The OpenXR test runtime driven through the OpenXR loader with plain OpenXR calls, as an
// application would: the errors of calls made out of order, a frame loop whose released images
// read back, action synchronisation with haptics and hand tracking, and a whole run behind the
// core validation layer. The window is the engine's own, on the X server the runner provides.
#include "lumtar/core/gl.h"
#include "lumtar/core/window.h"
#include "support/capture.h"
#include "support/xrruntime.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// X11's headers last: their macros (None, Bool, Status ...) would reach into everything after.
#include <GL/glx.h>
#include <X11/Xlib.h>
#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#include <openxr/openxr_platform.h>

// OpenXR structures are made the OpenXR way, naming their type and zeroing the rest.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using lumtar::test::XrRuntime;

// Every caller shares the one engine window the runner made; SetUp makes its GL context current
// before each test because App::binding reads the handles of whatever GLX context is current.
lumtar::SDLWindow& window() { return lumtar::test::xrWindow(); }

// Passed whole to every createInstance call; the extension case offers the runtime only the first
// three, so the fourth (hand tracking) is the one missing.
const std::vector<const char*> AllExtensions = {
    XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_EXT_DEBUG_UTILS_EXTENSION_NAME,
    XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME, XR_EXT_HAND_TRACKING_EXTENSION_NAME};
// Subaction paths, indexed 0 for left and 1 for right; actionState's hand argument and the suggest
// loop both rely on this order.
const char* const Hands[2] = {"/user/hand/left", "/user/hand/right"};
// XrPosef lists the orientation before the position, so this is the unit quaternion (x, y, z, w) =
// (0, 0, 0, 1) at the origin.
constexpr XrPosef Identity{{0, 0, 0, 1}, {0, 0, 0}};

// Ordered so that reach can test each step with >=: asking for Running also performs every step of
// Instance, System and Session.
enum class Stage { Start, Instance, System, Session, Running, Focused };

// XR_FAILED is true only for negative results, so qualified successes such as
// XR_SESSION_NOT_FOCUSED fall through and the caller goes on. The do/while(0) lets the macro stand
// as one statement after an unbraced if.
#define RETURN_IF_FAILED(expression)                                                                         \
    do {                                                                                                     \
        const XrResult result_ = (expression);                                                               \
        if (XR_FAILED(result_)) return result_;                                                              \
    } while (0)

// An OpenXR application cut down to what the tests need; each call answers the runtime's result.
struct App {
    // Owned by App: the destructor destroys it. A test that destroys it itself must reset this to
    // XR_NULL_HANDLE so the instance is not destroyed twice.
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSpace stage = XR_NULL_HANDLE;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    // Filled only by poll, so a transition shows here only once the application has polled for it.
    std::vector<XrSessionState> states; // every change, in order
    // Sticky: it stays true after the first XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING event, even
    // if other events follow.
    bool lost = false;

    // Destroying the instance is enough here: under OpenXR it also destroys every session, space,
    // swapchain and action set made from it.
    ~App() {
        if (instance) xrDestroyInstance(instance);
    }

    // Always asks for every name in AllExtensions; only the API version and the layers vary, the
    // latter so the validation test can load the core validation layer.
    XrResult createInstance(XrVersion version = XR_CURRENT_API_VERSION,
                            const std::vector<const char*>& layers = {}) {
        XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
        std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "runtime test");
        info.applicationInfo.apiVersion = version;
        info.enabledExtensionCount = uint32_t(AllExtensions.size());
        info.enabledExtensionNames = AllExtensions.data();
        info.enabledApiLayerCount = uint32_t(layers.size());
        info.enabledApiLayerNames = layers.data();
        return xrCreateInstance(&info, &instance);
    }

    // Extension functions are not exported by the loader and must be looked up on the instance. If
    // the lookup fails, the result is a null pointer.
    template <class F> F function(const char* name) {
        PFN_xrVoidFunction found = nullptr;
        xrGetInstanceProcAddr(instance, name, &found);
        return reinterpret_cast<F>(found);
    }

    // Succeeds only when the runtime reports a headset; with none, the runtime answers
    // XR_ERROR_FORM_FACTOR_UNAVAILABLE.
    XrResult getSystem() {
        XrSystemGetInfo info{XR_TYPE_SYSTEM_GET_INFO};
        info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        return xrGetSystem(instance, &info, &system);
    }

    // The requirements themselves are thrown away: the call matters because the runtime refuses
    // xrCreateSession with XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING until it has been made for
    // this system.
    XrResult getRequirements() {
        XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
        return function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR")(
            instance, system, &requirements);
    }

    // Copies the handles of the GL context current at the time of the call from the engine's
    // GLXBinding into the Xlib binding OpenXR expects. The drawable travels as an integer and the
    // rest as untyped pointers, hence the casts.
    static XrGraphicsBindingOpenGLXlibKHR binding() {
        lumtar::GLXBinding glx;
        EXPECT_TRUE(window().getGLXBinding(glx));
        XrGraphicsBindingOpenGLXlibKHR made{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
        made.xDisplay = static_cast<Display*>(glx.display);
        made.visualid = glx.visualId;
        made.glxFBConfig = static_cast<GLXFBConfig>(glx.fbConfig);
        made.glxDrawable = GLXDrawable(glx.drawable);
        made.glxContext = static_cast<GLXContext>(glx.context);
        return made;
    }

    // The default argument is evaluated at each call, so the binding describes the context current
    // at that moment. The out-of-order case instead passes one captured before the context was
    // released.
    XrResult createSession(const XrGraphicsBindingOpenGLXlibKHR& graphics = binding()) {
        XrSessionCreateInfo info{XR_TYPE_SESSION_CREATE_INFO, &graphics};
        info.systemId = system;
        return xrCreateSession(instance, &info, &session);
    }

    // Every reference space is placed at Identity, so poses located in it are reported relative to
    // the reference space's own origin.
    XrResult createSpace(XrReferenceSpaceType type, XrSpace& space) {
        XrReferenceSpaceCreateInfo info{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        info.referenceSpaceType = type;
        info.poseInReferenceSpace = Identity;
        return xrCreateReferenceSpace(session, &info, &space);
    }

    // Drains the queue: it loops until xrPollEvent stops returning XR_SUCCESS, and
    // XR_EVENT_UNAVAILABLE ends the loop.
    void poll() {
        XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
        while (xrPollEvent(instance, &event) == XR_SUCCESS) {
            if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
                // The buffer is large enough for any event, and its type field tells which
                // structure it really holds; this cast is how OpenXR expects the payload to be
                // read.
                state = reinterpret_cast<XrEventDataSessionStateChanged&>(event).state;
                states.push_back(state);
            }
            lost = lost || event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
            // The buffer's type must be reset before the next call, because the previous event
            // overwrote it with its own type.
            event = {XR_TYPE_EVENT_DATA_BUFFER};
        }
    }

    // Begins only a stereo session; the runtime refuses with XR_ERROR_SESSION_NOT_READY if the
    // session has not reached READY.
    XrResult begin() {
        XrSessionBeginInfo info{XR_TYPE_SESSION_BEGIN_INFO};
        info.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        return xrBeginSession(session, &info);
    }

    // One frame without layers.
    XrResult emptyFrame() {
        // Each step runs only if the one before it succeeded, and the first failing result is
        // returned. Ending a frame with no layers is still a complete frame, which is what
        // advances a scripted session.
        XrFrameState frame{XR_TYPE_FRAME_STATE};
        XrResult result = xrWaitFrame(session, nullptr, &frame);
        if (XR_SUCCEEDED(result)) result = xrBeginFrame(session, nullptr);
        if (XR_FAILED(result)) return result;
        XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
        end.displayTime = frame.predictedDisplayTime;
        end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        return xrEndFrame(session, &end);
    }

    // Empty frames until the session reaches the state; false when it does not within 10 frames.
    bool frameUntil(XrSessionState wanted) {
        // Polls before each frame, so a state already reached costs no frame. Any result other
        // than XR_SUCCESS stops the loop, including qualified successes such as
        // XR_SESSION_LOSS_PENDING.
        for (int i = 0; i < 10; ++i) {
            poll();
            if (state == wanted) return true;
            if (emptyFrame() != XR_SUCCESS) return false;
        }
        return false;
    }

    // Everything up to the stage; the first failing step's result, or XR_SUCCESS.
    XrResult reach(Stage wanted) {
        // The instance is made only when none exists yet, so a test can create its own, for
        // example with a layer, and still call reach for the remaining steps.
        if (wanted >= Stage::Instance && !instance) RETURN_IF_FAILED(createInstance());
        if (wanted >= Stage::System) RETURN_IF_FAILED(getSystem());
        if (wanted >= Stage::Session) {
            RETURN_IF_FAILED(getRequirements());
            RETURN_IF_FAILED(createSession());
            RETURN_IF_FAILED(createSpace(XR_REFERENCE_SPACE_TYPE_STAGE, stage));
            // At this point the session has only been created; polling here consumes the
            // transitions the runtime scripts for a new session, so state can read READY before
            // begin.
            poll();
        }
        // Begin is called without waiting for READY, so it relies on the poll above having already
        // seen that state.
        if (wanted >= Stage::Running) RETURN_IF_FAILED(begin());
        // Focus arrives only as frames are submitted, so this drives empty frames; failing to
        // reach it within the limit is reported as a runtime failure.
        if (wanted >= Stage::Focused && !frameUntil(XR_SESSION_STATE_FOCUSED))
            return XR_ERROR_RUNTIME_FAILURE;
        return XR_SUCCESS;
    }

    // A malformed path fails the test through EXPECT and comes back as XR_NULL_PATH, so later
    // calls still run and report their own errors.
    XrPath path(const char* text) {
        XrPath made = XR_NULL_PATH;
        EXPECT_EQ(xrStringToPath(instance, text, &made), XR_SUCCESS) << text;
        return made;
    }

    XrActionSet makeSet(const char* name) {
        XrActionSetCreateInfo info{XR_TYPE_ACTION_SET_CREATE_INFO};
        // The create info holds fixed-size character arrays; snprintf with sizeof cuts the name to
        // fit and always ends it with a terminator.
        std::snprintf(info.actionSetName, sizeof info.actionSetName, "%s", name);
        std::snprintf(info.localizedActionSetName, sizeof info.localizedActionSetName, "%s", name);
        XrActionSet set = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateActionSet(instance, &info, &set), XR_SUCCESS);
        return set;
    }

    // An action for both hands.
    XrAction makeAction(XrActionSet set, const char* name, XrActionType type) {
        // Both hands are declared as subaction paths, so the action can later be read per hand
        // through Hands[0] or Hands[1] and bound on both.
        const XrPath hands[2] = {path(Hands[0]), path(Hands[1])};
        XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
        std::snprintf(info.actionName, sizeof info.actionName, "%s", name);
        std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s", name);
        info.actionType = type;
        info.countSubactionPaths = 2;
        info.subactionPaths = hands;
        XrAction action = XR_NULL_HANDLE;
        EXPECT_EQ(xrCreateAction(set, &info, &action), XR_SUCCESS);
        return action;
    }

    // Binds the action to the component on both hands ("input/trigger/value").
    XrResult suggest(const char* profile, const std::vector<std::pair<XrAction, const char*>>& pairs) {
        // Pairs form the outer loop and hands the inner one, so the order is action 1 left, action
        // 1 right, action 2 left, and so on; the actions test indexes the runtime's record by this
        // order.
        std::vector<XrActionSuggestedBinding> bindings;
        for (const auto& [action, component] : pairs)
            for (const char* hand : Hands)
                bindings.push_back({action, path((std::string(hand) + "/" + component).c_str())});
        XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        suggested.interactionProfile = path(profile);
        suggested.countSuggestedBindings = uint32_t(bindings.size());
        suggested.suggestedBindings = bindings.data();
        return xrSuggestInteractionProfileBindings(instance, &suggested);
    }

    // Attaching fixes the session's action sets for good: a second attach answers
    // XR_ERROR_ACTIONSETS_ALREADY_ATTACHED. Any suggestion must therefore be made before this
    // call.
    XrResult attach(XrActionSet set) {
        XrSessionActionSetsAttachInfo info{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
        info.countActionSets = 1;
        info.actionSets = &set;
        return xrAttachSessionActionSets(session, &info);
    }

    // A set of one boolean action, attached to the session.
    XrActionSet attachedSet(const char* name) {
        // The returned action handle is not kept: the set needs at least one action before it can
        // be attached, but its value is never read.
        const XrActionSet set = makeSet(name);
        makeAction(set, "a", XR_ACTION_TYPE_BOOLEAN_INPUT);
        EXPECT_EQ(attach(set), XR_SUCCESS);
        return set;
    }

    XrResult sync(XrActionSet set) {
        // XR_NULL_PATH syncs every subaction path of the set, so both hands update together.
        const XrActiveActionSet active{set, XR_NULL_PATH};
        XrActionsSyncInfo info{XR_TYPE_ACTIONS_SYNC_INFO};
        info.countActiveActionSets = 1;
        info.activeActionSets = &active;
        return xrSyncActions(session, &info);
    }

    template <class State, class Get>
    State actionState(Get get, XrStructureType type, XrAction action, int hand) {
        XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
        info.action = action;
        info.subactionPath = path(Hands[hand]);
        State state{type};
        EXPECT_EQ(get(session, &info, &state), XR_SUCCESS);
        return state;
    }
    XrActionStateFloat floatState(XrAction action, int hand) {
        return actionState<XrActionStateFloat>(xrGetActionStateFloat, XR_TYPE_ACTION_STATE_FLOAT, action,
                                               hand);
    }
    XrActionStateBoolean booleanState(XrAction action, int hand) {
        return actionState<XrActionStateBoolean>(xrGetActionStateBoolean, XR_TYPE_ACTION_STATE_BOOLEAN,
                                                 action, hand);
    }

    // Locates at time 1 against the stage space; the runtime's pose for an action space is
    // reported relative to stage.
    XrSpaceLocation locate(XrSpace space) {
        XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
        EXPECT_EQ(xrLocateSpace(space, stage, 1, &location), XR_SUCCESS);
        return location;
    }
};

struct XrRuntimeTest : ::testing::Test {
    // One runtime shared by every test; reset in SetUp returns it to its defaults so a scenario
    // set by one test does not leak into the next.
    XrRuntime& xr = XrRuntime::get();
    void SetUp() override {
        ASSERT_TRUE(xr.isOpen()) << xr.error();
        ASSERT_TRUE(window().isCreated());
        // Must come before any binding is taken, and restores the context if an earlier test left
        // it released.
        ASSERT_TRUE(window().makeCurrent());
        xr.reset();
    }
};

// ---- The engine's GLX binding ----

TEST_F(XrRuntimeTest, WindowGivesTheHandlesOfItsCurrentGLXContext) {
    // Each handle is compared with GLX's own view of the current context, so the engine reports
    // the context that is actually in use.
    lumtar::GLXBinding binding;
    ASSERT_TRUE(window().getGLXBinding(binding));
    EXPECT_EQ(binding.display, glXGetCurrentDisplay());
    EXPECT_EQ(binding.context, glXGetCurrentContext());
    EXPECT_EQ(binding.drawable, uint64_t(glXGetCurrentDrawable()));
    int visual = 0;
    ASSERT_NE(binding.fbConfig, nullptr);
    // The visual id is derived from the FBConfig, so its match with the binding shows that the
    // FBConfig and the visual describe the same configuration.
    glXGetFBConfigAttrib(glXGetCurrentDisplay(), static_cast<GLXFBConfig>(binding.fbConfig), GLX_VISUAL_ID,
                         &visual);
    EXPECT_EQ(binding.visualId, uint32_t(visual));
    EXPECT_NE(binding.visualId, 0u);

    // Not current, it cannot be told from an EGL context: no binding.
    SDL_GL_MakeCurrent(window().getHandle(), nullptr);
    // The context is left released; the next test's SetUp makes it current again.
    EXPECT_FALSE(window().getGLXBinding(binding));
    // A failing call also clears the context field of the structure passed in, so stale handles
    // from the earlier successful call are not left behind.
    EXPECT_EQ(binding.context, nullptr);
}

// ---- Calls out of order ----

struct CallCase {
    // Shown by SCOPED_TRACE, so a failure names the case it came from.
    const char* name;
    // Adjusts the freshly reset runtime before the App is built; null means the defaults are used.
    std::function<void(XrRuntime&)> scenario;
    // How far reach must get, successfully, before the call under test is made.
    Stage stage;
    std::function<XrResult(App&)> call;
    XrResult expected;
};

// An image is acquired but never waited on, so releasing it breaks the acquire, wait, release
// order. The swapchain is left for the instance's destruction to remove.
XrResult releaseBeforeWait(App& app) {
    XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT;
    info.format = GL_RGBA8;
    // Chained assignment: all four counts become 1.
    info.sampleCount = info.faceCount = info.arraySize = info.mipCount = 1;
    info.width = info.height = 8;
    XrSwapchain swapchain;
    EXPECT_EQ(xrCreateSwapchain(app.session, &info, &swapchain), XR_SUCCESS);
    uint32_t image;
    EXPECT_EQ(xrAcquireSwapchainImage(swapchain, nullptr, &image), XR_SUCCESS);
    return xrReleaseSwapchainImage(swapchain, nullptr);
}

// Each case runs on a freshly reset runtime with a new App, so cases cannot see one another's
// handles or scripts.
const CallCase CallCases[] = {
    {"instance of a version beyond the runtime's",
     [](XrRuntime& xr) { xr.setApiVersions(XR_MAKE_VERSION(1, 0, 0), XR_MAKE_VERSION(1, 0, 20)); },
     Stage::Start, [](App& app) { return app.createInstance(XR_MAKE_VERSION(1, 0, 34)); },
     XR_ERROR_API_VERSION_UNSUPPORTED},
    {"instance with an extension the runtime lacks",
     [](XrRuntime& xr) { xr.setExtensions(AllExtensions.data(), 3); }, Stage::Start,
     [](App& app) { return app.createInstance(); }, XR_ERROR_EXTENSION_NOT_PRESENT},
    {"system without a headset", [](XrRuntime& xr) { xr.setHeadsetPresent(XR_FALSE); }, Stage::Instance,
     [](App& app) { return app.getSystem(); }, XR_ERROR_FORM_FACTOR_UNAVAILABLE},
    {"session before the graphics requirements", nullptr, Stage::System,
     [](App& app) { return app.createSession(); }, XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING},
    {"session on a context that is not current", nullptr, Stage::System,
     [](App& app) {
         // The requirements call is made first so that the session fails for the context and not
         // for the missing requirements call.
         app.getRequirements();
         const XrGraphicsBindingOpenGLXlibKHR graphics = App::binding();
         // The captured handles now name a context that is not current on this thread.
         SDL_GL_MakeCurrent(window().getHandle(), nullptr);
         const XrResult result = app.createSession(graphics);
         // Restored before returning, since later cases take their bindings from the current
         // context.
         window().makeCurrent();
         return result;
     },
     XR_ERROR_GRAPHICS_DEVICE_INVALID},
    {"begin before the session is ready", [](XrRuntime& xr) { xr.clearScript(); }, Stage::Session,
     [](App& app) { return app.begin(); }, XR_ERROR_SESSION_NOT_READY},
    {"frame before the session begins", nullptr, Stage::Session, [](App& app) { return app.emptyFrame(); },
     XR_ERROR_SESSION_NOT_RUNNING},
    {"frame begun without a wait", nullptr, Stage::Running,
     [](App& app) { return xrBeginFrame(app.session, nullptr); }, XR_ERROR_CALL_ORDER_INVALID},
    {"frame ended without a begin", nullptr, Stage::Running,
     [](App& app) {
         // A wait with no begin, then an end: the end has no begun frame to close.
         XrFrameState frame{XR_TYPE_FRAME_STATE};
         xrWaitFrame(app.session, nullptr, &frame);
         XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
         end.displayTime = frame.predictedDisplayTime;
         end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
         return xrEndFrame(app.session, &end);
     },
     XR_ERROR_CALL_ORDER_INVALID},
    {"end of a session that is not stopping", nullptr, Stage::Running,
     [](App& app) { return xrEndSession(app.session); }, XR_ERROR_SESSION_NOT_STOPPING},
    {"frame on a stopped session",
     [](XrRuntime& xr) {
         xr.clearScript();
         // Every transition is scripted to arrive at once, so the poll in reach reads READY for
         // begin and the poll in the call then reaches STOPPING.
         for (XrSessionState state : {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY,
                                      XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING})
             xr.scriptState(state, 0);
     },
     Stage::Running,
     [](App& app) {
         // Ending the session is legal once STOPPING has been seen; after that the first
         // xrWaitFrame fails because the session is no longer running.
         app.poll();
         EXPECT_EQ(app.state, XR_SESSION_STATE_STOPPING);
         EXPECT_EQ(xrEndSession(app.session), XR_SUCCESS);
         return app.emptyFrame();
     },
     XR_ERROR_SESSION_NOT_RUNNING},
    {"release before the wait", nullptr, Stage::Session, releaseBeforeWait, XR_ERROR_CALL_ORDER_INVALID},
    {"suggestion naming a path the controller lacks", nullptr, Stage::Instance,
     [](App& app) {
         // Only the right controller of this profile has a/click, and suggest binds it on both
         // hands, so the left hand's path is unsupported.
         const XrActionSet set = app.makeSet("set");
         const XrAction a = app.makeAction(set, "a", XR_ACTION_TYPE_BOOLEAN_INPUT);
         // The left Touch controller has x, y and menu where the right one has a, b and system.
         return app.suggest("/interaction_profiles/oculus/touch_controller", {{a, "input/a/click"}});
     },
     XR_ERROR_PATH_UNSUPPORTED},
    {"suggestion for a profile the runtime does not know",
     [](XrRuntime& xr) {
         // Clearing the Index profile's paths on both hands leaves the runtime with nothing it
         // accepts for that profile.
         for (const char* hand : Hands)
             xr.setProfilePaths("/interaction_profiles/valve/index_controller", hand, nullptr, 0);
     },
     Stage::Instance,
     [](App& app) {
         // Even a binding valid on the real controller is then rejected.
         const XrAction a = app.makeAction(app.makeSet("set"), "a", XR_ACTION_TYPE_BOOLEAN_INPUT);
         return app.suggest("/interaction_profiles/valve/index_controller", {{a, "input/a/click"}});
     },
     XR_ERROR_PATH_UNSUPPORTED},
    {"second attach", nullptr, Stage::Session, [](App& app) { return app.attach(app.attachedSet("set")); },
     XR_ERROR_ACTIONSETS_ALREADY_ATTACHED},
    {"sync of a set never attached", nullptr, Stage::Focused,
     [](App& app) {
         // One set is attached, so the session's action sets are fixed; a set created after that
         // can never be attached.
         app.attachedSet("attached");
         const XrActionSet other = app.makeSet("other");
         app.makeAction(other, "a", XR_ACTION_TYPE_BOOLEAN_INPUT);
         return app.sync(other);
     },
     XR_ERROR_ACTIONSET_NOT_ATTACHED},
    {"sync while not focused", nullptr, Stage::Running,
     [](App& app) { return app.sync(app.attachedSet("set")); }, XR_SESSION_NOT_FOCUSED},
    {"hand tracker on a system without hand tracking",
     [](XrRuntime& xr) { xr.setHandTrackingSupported(XR_FALSE); }, Stage::Session,
     [](App& app) {
         // The extension is enabled at instance creation, so the function is found; the system's
         // lack of the feature is what makes the call fail.
         XrHandTrackerCreateInfoEXT info{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
         info.hand = XR_HAND_LEFT_EXT;
         XrHandTrackerEXT tracker;
         return app.function<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT")(app.session, &info,
                                                                                   &tracker);
     },
     XR_ERROR_FEATURE_UNSUPPORTED},
    {"instance lost",
     [](XrRuntime& xr) {
         xr.clearScript();
         // The loss is queued as soon as the instance exists; the call under test polls it before
         // asking for a system.
         xr.scriptInstanceLoss(0);
     },
     Stage::Instance,
     [](App& app) {
         app.poll();
         EXPECT_TRUE(app.lost);
         return app.getSystem();
     },
     XR_ERROR_INSTANCE_LOST},
};

// reach must succeed for every case, so a failure there stops the loop with ASSERT instead of
// blaming the call under test.
TEST_F(XrRuntimeTest, CallsOutOfOrderAnswerTheirErrors) {
    for (const CallCase& test : CallCases) {
        SCOPED_TRACE(test.name);
        // Reset before the scenario so the scenario's changes are the only ones in effect for this
        // case.
        xr.reset();
        if (test.scenario) test.scenario(xr);
        // Declared inside the loop: each iteration's App destroys its instance before the next
        // case starts.
        App app;
        ASSERT_EQ(app.reach(test.stage), XR_SUCCESS);
        EXPECT_EQ(test.call(app), test.expected);
    }
    // Confirms the window context can be made current again after all cases, including the one
    // that released it.
    EXPECT_TRUE(window().makeCurrent());
}

// ---- The frame loop ----

struct Eye {
    // One colour and one depth swapchain per eye, each with the GL texture names the runtime
    // enumerated.
    XrSwapchain colour = XR_NULL_HANDLE, depth = XR_NULL_HANDLE;
    std::vector<XrSwapchainImageOpenGLKHR> colourImages, depthImages;
};

// The image size and sample count come from the runtime's recommended view, so the runtime's view
// size decides the image size; the test later expects 24 x 16.
XrSwapchain makeSwapchain(App& app, int64_t format, XrSwapchainUsageFlags usage,
                          const XrViewConfigurationView& view,
                          std::vector<XrSwapchainImageOpenGLKHR>& images) {
    XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    // SAMPLED is added to whatever usage the caller gives, on every swapchain made here.
    info.usageFlags = usage | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
    info.format = format;
    info.sampleCount = view.recommendedSwapchainSampleCount;
    info.width = view.recommendedImageRectWidth;
    info.height = view.recommendedImageRectHeight;
    info.faceCount = info.arraySize = info.mipCount = 1;
    XrSwapchain swapchain = XR_NULL_HANDLE;
    EXPECT_EQ(xrCreateSwapchain(app.session, &info, &swapchain), XR_SUCCESS);
    // The usual two-call pattern: the first call asks only for the count, the second fills a
    // vector of that length.
    uint32_t count = 0;
    EXPECT_EQ(xrEnumerateSwapchainImages(swapchain, 0, &count, nullptr), XR_SUCCESS);
    // Every element carries its type before the call, because the runtime reads it to know which
    // image structure it is filling.
    images.assign(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
    EXPECT_EQ(xrEnumerateSwapchainImages(swapchain, count, &count,
                                         reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data())),
              XR_SUCCESS);
    return swapchain;
}

// Acquire, then wait with no timeout: the image may be drawn into only after the wait returns, and
// release must follow both.
uint32_t acquire(XrSwapchain swapchain) {
    uint32_t image = 0;
    EXPECT_EQ(xrAcquireSwapchainImage(swapchain, nullptr, &image), XR_SUCCESS);
    XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    wait.timeout = XR_INFINITE_DURATION;
    EXPECT_EQ(xrWaitSwapchainImage(swapchain, &wait), XR_SUCCESS);
    return image;
}

// What one run of the loop saw.
struct LoopResult {
    XrActionSet set = XR_NULL_HANDLE;
    Eye eyes[2];
    XrView views[2];
    // Counts frames ended with a layer, for comparison with the runtime's own record of layers.
    int framesWithLayers = 0;
    // Stays 0 if the session never reached FOCUSED.
    float trigger = 0; // the right trigger as the last focused sync read it
};

// A whole session as an application runs it: begin at READY, frames until STOPPING, end, EXITING.
// Each eye is cleared to its own colour and depth 0.25 (left) or 0.75 (right) and submitted in
// one projection layer with depth; the right trigger is read at every focused frame.
void runSession(App& app, LoopResult& result) {
    // Stops at Session: begin, the frames and the end all happen inside the loop below, driven by
    // the polled state.
    ASSERT_EQ(app.reach(Stage::Session), XR_SUCCESS);
    const XrActionSet set = result.set = app.makeSet("gameplay");
    const XrAction trigger = app.makeAction(set, "trigger", XR_ACTION_TYPE_FLOAT_INPUT);
    // The suggestion and the attach come before the first frame; once attached, the set can no
    // longer receive bindings.
    ASSERT_EQ(app.suggest("/interaction_profiles/valve/index_controller", {{trigger, "input/trigger/value"}}),
              XR_SUCCESS);
    ASSERT_EQ(app.attach(set), XR_SUCCESS);

    uint32_t count = 0;
    XrViewConfigurationView views[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW}, {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
    // Exactly two views are requested for stereo; count is reused later as the output count for
    // xrLocateViews.
    ASSERT_EQ(xrEnumerateViewConfigurationViews(app.instance, app.system,
                                                XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2, &count, views),
              XR_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        Eye& eye = result.eyes[i];
        eye.colour =
            makeSwapchain(app, GL_RGBA8, XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, views[i], eye.colourImages);
        eye.depth = makeSwapchain(app, GL_DEPTH_COMPONENT32F, XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                  views[i], eye.depthImages);
    }
    GLuint framebuffer = 0;
    // One framebuffer serves both eyes; each eye's acquired images are attached to it in turn.
    lumtar::glGenFramebuffers(1, &framebuffer);

    // At most 60 passes; the loop ends early once EXITING is polled. Each step below reacts to the
    // state the last poll saw.
    for (int frame = 0; frame < 60 && app.state != XR_SESSION_STATE_EXITING; ++frame) {
        app.poll();
        if (app.state == XR_SESSION_STATE_READY) {
            ASSERT_EQ(app.begin(), XR_SUCCESS);
        }
        if (app.state == XR_SESSION_STATE_STOPPING) {
            // After ending, the state is still STOPPING until the next poll, and the range check
            // below skips framing for it.
            ASSERT_EQ(xrEndSession(app.session), XR_SUCCESS);
        }
        if (app.state == XR_SESSION_STATE_FOCUSED) {
            // Sync succeeds only while focused; the right trigger, hand 1, is read straight after
            // it.
            ASSERT_EQ(app.sync(set), XR_SUCCESS);
            result.trigger = app.floatState(trigger, 1).currentState;
        }
        // The enum runs SYNCHRONIZED, VISIBLE, FOCUSED in order, so this frames only in those
        // three states, skipping IDLE, READY, STOPPING and later.
        if (app.state < XR_SESSION_STATE_SYNCHRONIZED || app.state > XR_SESSION_STATE_FOCUSED) continue;

        XrFrameState state{XR_TYPE_FRAME_STATE};
        ASSERT_EQ(xrWaitFrame(app.session, nullptr, &state), XR_SUCCESS);
        ASSERT_EQ(xrBeginFrame(app.session, nullptr), XR_SUCCESS);
        // Declared in the loop body so they are still alive when xrEndFrame reads them through the
        // layer pointers.
        XrCompositionLayerProjectionView projected[2];
        XrCompositionLayerDepthInfoKHR depths[2];
        XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
        const XrCompositionLayerBaseHeader* layers[] = {
            reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
        XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
        end.displayTime = state.predictedDisplayTime;
        end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        // When the runtime says not to render, the frame is still ended, with no layers; only
        // frames that render count toward framesWithLayers.
        if (state.shouldRender) {
            XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
            locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
            locate.displayTime = state.predictedDisplayTime;
            locate.space = app.stage;
            XrViewState viewState{XR_TYPE_VIEW_STATE};
            // Each view needs its type set before xrLocateViews fills it.
            result.views[0] = result.views[1] = {XR_TYPE_VIEW};
            ASSERT_EQ(xrLocateViews(app.session, &locate, &viewState, 2, &count, result.views), XR_SUCCESS);
            for (int i = 0; i < 2; ++i) {
                const Eye& eye = result.eyes[i];
                const uint32_t colour = acquire(eye.colour), depth = acquire(eye.depth);
                lumtar::glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                lumtar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                               eye.colourImages[colour].image, 0);
                lumtar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                                               eye.depthImages[depth].image, 0);
                // Left eye red, right eye green, both fully opaque; the read-back below checks
                // exactly these bytes.
                lumtar::glClearColor(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, 0.0f, 1.0f);
                lumtar::glClearDepth(i == 0 ? 0.25 : 0.75);
                // Depth writes and scissoring would limit what glClear touches. Setting both makes
                // the clear cover the whole depth and colour image whatever state earlier GL code
                // left.
                lumtar::glDepthMask(GL_TRUE);
                lumtar::glDisable(GL_SCISSOR_TEST);
                lumtar::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                // The framebuffer is unbound before the images go back to the runtime.
                lumtar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
                ASSERT_EQ(xrReleaseSwapchainImage(eye.colour, nullptr), XR_SUCCESS);
                ASSERT_EQ(xrReleaseSwapchainImage(eye.depth, nullptr), XR_SUCCESS);
                // The rectangle covers the whole image as recommended, 24 x 16 in the session
                // test.
                const XrRect2Di rect{{0, 0},
                                     {int32_t(views[i].recommendedImageRectWidth),
                                      int32_t(views[i].recommendedImageRectHeight)}};
                // The depth sub-image, min depth 0, max depth 1, near Z 0.1 and far Z 100, the far
                // value the test later finds in the recorded view.
                depths[i] = {
                    XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR, nullptr, {eye.depth, rect, 0}, 0, 1, 0.1f, 100};
                // The depth info is chained through next, so each projection view carries the
                // depth image of its own eye.
                projected[i] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW,
                                &depths[i],
                                result.views[i].pose,
                                result.views[i].fov,
                                {eye.colour, rect, 0}};
            }
            // Views were located in stage, so the layer is placed in the same space.
            layer.space = app.stage;
            layer.viewCount = 2;
            layer.views = projected;
            end.layerCount = 1;
            end.layers = layers;
            ++result.framesWithLayers;
        }
        ASSERT_EQ(xrEndFrame(app.session, &end), XR_SUCCESS);
    }
    // An ASSERT failing inside the loop returns from runSession early, skipping this deletion;
    // callers check HasFatalFailure.
    lumtar::glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(XrRuntimeTest, SessionRunsTheScriptAndRecordsEachLayer) {
    // Makes the recommended image size 24 x 16, which every size check below relies on.
    xr.setViewSize(24, 16);
    // Set before the session starts, so the first focused sync already reads 0.5 on the right
    // trigger.
    xr.setInput("/user/hand/right/input/trigger/value", 0.5f);
    App app;
    LoopResult result;
    runSession(app, result);
    // ASSERTs inside runSession end only that function, so the test has to stop here on its own.
    ASSERT_FALSE(HasFatalFailure());

    // The full lifecycle as the application polled it, from creation to EXITING, in the order the
    // loop reacted to it.
    const std::vector<XrSessionState> expected = {XR_SESSION_STATE_IDLE,         XR_SESSION_STATE_READY,
                                                  XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
                                                  XR_SESSION_STATE_FOCUSED,      XR_SESSION_STATE_STOPPING,
                                                  XR_SESSION_STATE_IDLE,         XR_SESSION_STATE_EXITING};
    EXPECT_EQ(app.states, expected);
    EXPECT_FLOAT_EQ(result.trigger, 0.5f);

    // Every frame is recorded with the state it ended in; only those from VISIBLE on carry a layer.
    const uint32_t frames = xr.frameCount();
    // The runtime records every ended frame, with and without layers.
    ASSERT_EQ(frames, 32u);
    int withLayers = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        XrTestFrame frame;
        ASSERT_TRUE(xr.frame(i, &frame));
        const bool visible =
            frame.state == XR_SESSION_STATE_VISIBLE || frame.state == XR_SESSION_STATE_FOCUSED;
        EXPECT_EQ(frame.layer_count, visible ? 1u : 0u) << "frame " << i;
        withLayers += int(frame.layer_count);
    }
    EXPECT_EQ(withLayers, result.framesWithLayers);

    XrTestLayer layer;
    // The last frame is used; the check above shows every frame from VISIBLE on carries the layer.
    ASSERT_TRUE(xr.frameLayer(frames - 1, 0, &layer));
    EXPECT_EQ(layer.type, XR_TYPE_COMPOSITION_LAYER_PROJECTION);
    EXPECT_EQ(layer.space, app.stage);
    ASSERT_EQ(layer.view_count, 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const XrTestView& view = layer.views[i];
        const Eye& eye = result.eyes[i];
        // The left eye sits at negative x and the right eye at positive x, at equal distances.
        EXPECT_FLOAT_EQ(view.pose.position.x, i == 0 ? -0.032f : 0.032f);
        EXPECT_EQ(view.colour.swapchain, eye.colour);
        EXPECT_EQ(view.colour.rect.extent.width, 24);
        EXPECT_EQ(view.colour.rect.extent.height, 16);
        ASSERT_TRUE(view.has_depth);
        EXPECT_EQ(view.depth.swapchain, eye.depth);
        EXPECT_FLOAT_EQ(view.far_z, 100.0f);

        // The images the layer names hold what the application drew in them.
        std::vector<uint8_t> colour(
            xr.readImage(eye.colour, view.colour.image, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0));
        ASSERT_EQ(colour.size(), 24u * 16u * 4u);
        ASSERT_EQ(xr.readImage(eye.colour, view.colour.image, GL_RGBA, GL_UNSIGNED_BYTE, colour.data(),
                               colour.size()),
                  colour.size());
        const uint8_t red = i == 0 ? 255 : 0, green = i == 1 ? 255 : 0;
        // Every pixel is checked, not a sample, so a clear that missed part of the image fails
        // here.
        for (size_t p = 0; p < colour.size(); p += 4)
            ASSERT_TRUE(colour[p] == red && colour[p + 1] == green && colour[p + 2] == 0 &&
                        colour[p + 3] == 255)
                << "pixel " << p / 4;
        std::vector<float> depth(24 * 16);
        ASSERT_EQ(xr.readImage(eye.depth, view.depth.image, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data(),
                               depth.size() * sizeof(float)),
                  depth.size() * sizeof(float));
        // The first and last texels must both hold the depth the eye was cleared to, 0.25 for the
        // left and 0.75 for the right.
        EXPECT_FLOAT_EQ(depth[0], i == 0 ? 0.25f : 0.75f);
        EXPECT_FLOAT_EQ(depth.back(), i == 0 ? 0.25f : 0.75f);
    }

    // The application destroys what it made, down to the instance.
    for (const Eye& eye : result.eyes) {
        EXPECT_EQ(xrDestroySwapchain(eye.colour), XR_SUCCESS);
        EXPECT_EQ(xrDestroySwapchain(eye.depth), XR_SUCCESS);
    }
    // Four swapchains were made and four destroyed, so none may remain.
    EXPECT_EQ(xr.liveHandles(XR_OBJECT_TYPE_SWAPCHAIN), 0u);
    EXPECT_EQ(xrDestroyActionSet(result.set), XR_SUCCESS);
    EXPECT_EQ(xrDestroySpace(app.stage), XR_SUCCESS);
    EXPECT_EQ(xrDestroySession(app.session), XR_SUCCESS);
    EXPECT_EQ(xrDestroyInstance(app.instance), XR_SUCCESS);
    // Already destroyed above, so the App destructor must not destroy it again.
    app.instance = XR_NULL_HANDLE;
    // Once the instance is gone, the runtime must hold no handles at all, and none cut off from
    // its parent.
    EXPECT_EQ(xr.liveHandles(XR_OBJECT_TYPE_UNKNOWN), 0u);
    EXPECT_EQ(xr.orphanedHandles(), 0u);
}

// ---- Scripted events ----

TEST_F(XrRuntimeTest, ScriptedEventsArriveInOrderAndALossPendingSessionStopsFraming) {
    // The default script is removed so that only the events below arrive.
    xr.clearScript();
    xr.scriptState(XR_SESSION_STATE_IDLE, 0);
    xr.scriptState(XR_SESSION_STATE_READY, 0);
    xr.scriptState(XR_SESSION_STATE_SYNCHRONIZED, 0);
    // The runtime reports this as one events-lost event with a count of 3.
    xr.scriptEventsLost(3, 2);
    xr.scriptProfileChanged(0);
    // The loss is scripted after the others, so it arrives only once a frame has been submitted.
    xr.scriptState(XR_SESSION_STATE_LOSS_PENDING, 1);
    App app;
    // reach's poll takes IDLE and READY and begins the session; the rest are left for the loop
    // below.
    ASSERT_EQ(app.reach(Stage::Running), XR_SUCCESS);
    std::vector<std::string> seen;
    for (int frame = 0; frame < 5; ++frame) {
        XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
        // Same draining loop as App::poll, but every event type is recorded, not only state
        // changes.
        while (xrPollEvent(app.instance, &event) == XR_SUCCESS) {
            if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
                seen.push_back(
                    "state " +
                    std::to_string(reinterpret_cast<XrEventDataSessionStateChanged&>(event).state));
            else if (event.type == XR_TYPE_EVENT_DATA_EVENTS_LOST)
                seen.push_back(
                    "lost " + std::to_string(reinterpret_cast<XrEventDataEventsLost&>(event).lostEventCount));
            else if (event.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED)
                seen.push_back("profile");
            event = {XR_TYPE_EVENT_DATA_BUFFER};
        }
        // to_string gives the enum's number, and "state 7" is the LOSS_PENDING the script ends
        // with; after it no more frames are submitted.
        if (!seen.empty() && seen.back() == "state 7") break;
        EXPECT_EQ(app.emptyFrame(), XR_SUCCESS) << "frame " << frame;
    }
    // IDLE and READY went to the application on its way to begin the session.
    EXPECT_EQ(seen, (std::vector<std::string>{"state 3", "lost 3", "profile", "state 7"}));
    XrFrameState frame{XR_TYPE_FRAME_STATE};
    // A session pending loss still answers the wait, with the qualified success
    // XR_SESSION_LOSS_PENDING; destroying it is still allowed.
    EXPECT_EQ(xrWaitFrame(app.session, nullptr, &frame), XR_SESSION_LOSS_PENDING);
    EXPECT_EQ(xrDestroySession(app.session), XR_SUCCESS);
}

// ---- Actions, haptics and hand tracking ----

TEST_F(XrRuntimeTest, ActionsFollowTheInputsFromTheNextSyncWhileFocused) {
    App app;
    ASSERT_EQ(app.reach(Stage::Session), XR_SUCCESS);
    const XrActionSet set = app.makeSet("gameplay");
    const XrAction trigger = app.makeAction(set, "trigger", XR_ACTION_TYPE_FLOAT_INPUT);
    const XrAction a = app.makeAction(set, "a", XR_ACTION_TYPE_BOOLEAN_INPUT);
    const XrAction grip = app.makeAction(set, "grip", XR_ACTION_TYPE_POSE_INPUT);
    const XrAction buzz = app.makeAction(set, "buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT);
    const char* index = "/interaction_profiles/valve/index_controller";
    // Four actions on two hands each give eight bindings. Pairs run outer and hands inner, so
    // index 2 is the left hand of "a".
    ASSERT_EQ(app.suggest(index, {{trigger, "input/trigger/value"},
                                  {a, "input/a/click"},
                                  {grip, "input/grip/pose"},
                                  {buzz, "output/haptic"}}),
              XR_SUCCESS);
    const std::vector<XrTestBinding> bindings = xr.bindings(index);
    ASSERT_EQ(bindings.size(), 8u);
    EXPECT_STREQ(bindings[2].action, "a");
    EXPECT_STREQ(bindings[2].path, "/user/hand/left/input/a/click");

    XrSpace gripSpace;
    XrActionSpaceCreateInfo spaceInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
    spaceInfo.action = grip;
    spaceInfo.subactionPath = app.path(Hands[1]);
    spaceInfo.poseInActionSpace = Identity;
    // An action space may be made before the set is attached; it is located only after focus.
    ASSERT_EQ(xrCreateActionSpace(app.session, &spaceInfo, &gripSpace), XR_SUCCESS);
    ASSERT_EQ(app.attach(set), XR_SUCCESS);
    XrInteractionProfileState profile{XR_TYPE_INTERACTION_PROFILE_STATE};
    ASSERT_EQ(xrGetCurrentInteractionProfile(app.session, app.path(Hands[1]), &profile), XR_SUCCESS);
    EXPECT_EQ(profile.interactionProfile, app.path(index));
    // Attaching chose the Index profile for both hands; the right hand is asked through OpenXR and
    // the left through the runtime.
    EXPECT_STREQ(xr.currentProfile(Hands[0]), index);

    xr.setInput("/user/hand/right/input/trigger/value", 0.5f);
    xr.setInput("/user/hand/right/input/a/click", 1);
    const XrPosef held{{0, 0.6f, 0, 0.8f}, {0.1f, 0.2f, 0.3f}};
    // The same flags are set here and expected back from locate below.
    xr.setPose("/user/hand/right/input/grip/pose", &held, 0xf);
    // Inputs are set before begin, but actions read them only after the first sync while focused.
    ASSERT_EQ(app.begin(), XR_SUCCESS);
    ASSERT_TRUE(app.frameUntil(XR_SESSION_STATE_FOCUSED));
    ASSERT_EQ(app.sync(set), XR_SUCCESS);
    EXPECT_FLOAT_EQ(app.floatState(trigger, 1).currentState, 0.5f);
    // The left trigger is bound and active even though no input was set for it, so it reads 0.
    EXPECT_TRUE(app.floatState(trigger, 0).isActive);
    EXPECT_EQ(app.floatState(trigger, 0).currentState, 0.0f);
    EXPECT_TRUE(app.booleanState(a, 1).currentState);
    // The grip pose is read back relative to stage, with the position and orientation given in
    // held.
    XrSpaceLocation location = app.locate(gripSpace);
    EXPECT_EQ(location.locationFlags, XrSpaceLocationFlags(0xf));
    EXPECT_FLOAT_EQ(location.pose.position.z, 0.3f);
    EXPECT_FLOAT_EQ(location.pose.orientation.y, 0.6f);

    // A release shows from the next sync on, as a change.
    xr.setInput("/user/hand/right/input/a/click", 0);
    // Still true: action states change only at a sync, not when the input does.
    EXPECT_TRUE(app.booleanState(a, 1).currentState);
    ASSERT_EQ(app.sync(set), XR_SUCCESS);
    const XrActionStateBoolean released = app.booleanState(a, 1);
    EXPECT_FALSE(released.currentState);
    EXPECT_TRUE(released.changedSinceLastSync);

    XrHapticActionInfo hapticInfo{XR_TYPE_HAPTIC_ACTION_INFO};
    hapticInfo.action = buzz;
    hapticInfo.subactionPath = app.path(Hands[1]);
    XrHapticVibration vibration{XR_TYPE_HAPTIC_VIBRATION};
    // XrDuration is in nanoseconds, so this is 20 ms; the recorded pulse below must carry the same
    // value.
    vibration.duration = 20000000;
    vibration.frequency = 160;
    vibration.amplitude = 0.5f;
    ASSERT_EQ(
        xrApplyHapticFeedback(app.session, &hapticInfo, reinterpret_cast<XrHapticBaseHeader*>(&vibration)),
        XR_SUCCESS);

    XrHandJointLocationEXT joints[XR_HAND_JOINT_COUNT_EXT];
    // Joint i is at x = 0.01 * i, so joint 25 is at 0.25, which the check below reads back.
    for (int i = 0; i < XR_HAND_JOINT_COUNT_EXT; ++i)
        joints[i] = {0xf, {{0, 0, 0, 1}, {0.01f * i, 1, 0}}, 0.02f};
    xr.setHandJoints(XR_HAND_RIGHT_EXT, XR_TRUE, joints);
    XrHandTrackerCreateInfoEXT trackerInfo{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
    trackerInfo.hand = XR_HAND_RIGHT_EXT;
    XrHandTrackerEXT tracker;
    ASSERT_EQ(app.function<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT")(app.session, &trackerInfo,
                                                                                 &tracker),
              XR_SUCCESS);
    const auto locateJoints = app.function<PFN_xrLocateHandJointsEXT>("xrLocateHandJointsEXT");
    XrHandJointsLocateInfoEXT jointsInfo{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
    jointsInfo.baseSpace = app.stage;
    // Time 1, as locate uses for the grip space.
    jointsInfo.time = 1;
    XrHandJointLocationEXT located[XR_HAND_JOINT_COUNT_EXT];
    XrHandJointLocationsEXT locations{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
    locations.jointCount = XR_HAND_JOINT_COUNT_EXT;
    locations.jointLocations = located;
    ASSERT_EQ(locateJoints(tracker, &jointsInfo, &locations), XR_SUCCESS);
    EXPECT_TRUE(locations.isActive);
    EXPECT_FLOAT_EQ(located[25].pose.position.x, 0.25f);
    EXPECT_EQ(located[25].locationFlags, XrSpaceLocationFlags(0xf));

    // Out of focus: actions go inactive, pulses are dropped and hands are not tracked.
    xr.clearScript();
    xr.scriptState(XR_SESSION_STATE_VISIBLE, 0);
    ASSERT_TRUE(app.frameUntil(XR_SESSION_STATE_VISIBLE));
    // With focus lost, the sync returns the qualified success XR_SESSION_NOT_FOCUSED, and the
    // action and the grip pose go inactive.
    EXPECT_EQ(app.sync(set), XR_SESSION_NOT_FOCUSED);
    EXPECT_FALSE(app.floatState(trigger, 1).isActive);
    EXPECT_EQ(app.locate(gripSpace).locationFlags, 0u);
    // The second pulse is refused while not focused, so the runtime records only the first.
    EXPECT_EQ(
        xrApplyHapticFeedback(app.session, &hapticInfo, reinterpret_cast<XrHapticBaseHeader*>(&vibration)),
        XR_SESSION_NOT_FOCUSED);
    // Locating joints still succeeds but reports the hand as not tracked.
    ASSERT_EQ(locateJoints(tracker, &jointsInfo, &locations), XR_SUCCESS);
    EXPECT_FALSE(locations.isActive);

    const std::vector<XrTestHaptic> pulses = xr.hapticPulses();
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_STREQ(pulses[0].action, "buzz");
    EXPECT_STREQ(pulses[0].subaction_path, "/user/hand/right");
    EXPECT_EQ(pulses[0].duration, 20000000);
    EXPECT_FLOAT_EQ(pulses[0].frequency, 160);
    EXPECT_FLOAT_EQ(pulses[0].amplitude, 0.5f);
}

// ---- Behind the core validation layer ----

TEST_F(XrRuntimeTest, ValidationLayerFindsNothingInAWholeSession) {
    const std::vector<const char*> layers = {"XR_APILAYER_LUNARG_core_validation"};
    // Collects everything printed to stdout from here on, including the layer's reports.
    lumtar::test::CaptureStdout capture;
    {
        App app;
        ASSERT_EQ(app.createInstance(XR_CURRENT_API_VERSION, layers), XR_SUCCESS);
        LoopResult result;
        runSession(app, result);
        EXPECT_EQ(app.states.back(), XR_SESSION_STATE_EXITING);
    }
    // Only the clean session's output; the deliberate error below goes to a later part of the
    // capture.
    const std::string clean = capture.take();
    EXPECT_EQ(clean.find("VALID_ERROR"), std::string::npos) << clean;

    // The layer is really there: a structure of the wrong type is reported.
    App app;
    ASSERT_EQ(app.createInstance(XR_CURRENT_API_VERSION, layers), XR_SUCCESS);
    // A valid structure carrying the wrong type tag: the layer rejects it before the call reaches
    // the runtime.
    XrSystemGetInfo wrong{XR_TYPE_INSTANCE_CREATE_INFO};
    wrong.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId system;
    EXPECT_EQ(xrGetSystem(app.instance, &wrong, &system), XR_ERROR_VALIDATION_FAILURE);
    // stop ends the capture and returns what was printed after take, which must include the
    // layer's report of the wrong type.
    EXPECT_NE(capture.stop().find("VALID_ERROR"), std::string::npos);
}

} // namespace
