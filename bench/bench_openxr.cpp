// One headset frame of the OpenXR component against a hand-written loop of the same calls, both
// on the tests' OpenXR runtime with a focused session that never ends:
//   - ComponentFrame: OpenXR::draw with a graph that only clears: wait, begin, the head, grips
//     and hand joints located, the views located, per eye both images acquired, waited for,
//     attached to the frame buffer, cleared and released, the frame ended with its projection
//     layer, the window's context made current again.
//   - HandWrittenFrame: the same OpenXR and GL calls written out with plain handles and GL.
// Both finish GL at the end of each frame. Component / hand-written is the figure of interest.
//
// Run on an X server (the runtime's sessions take a GLX context):
//   xvfb-run -a -s "-screen 0 640x480x24" env SDL_VIDEODRIVER=x11 build/bench/bench/bench_openxr

#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/window.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/scene.h"
#include "lumtar/vr/openxr.h"
#include "support/xrruntime.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <GL/glx.h>
#include <X11/Xlib.h>
#define XR_USE_GRAPHICS_API_OPENGL
#define XR_USE_PLATFORM_XLIB
#include <openxr/openxr_platform.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using lumtar::test::XrRuntime;

// The window, and a runtime whose session goes to FOCUSED and stays there.
bool prepare(benchmark::State& state) {
    // The window is created once per process, on the first call from either benchmark; later calls
    // reuse the stored result and never create a second window.
    static const bool made = lumtar::Game::create(320, 240, 32, false, 60, 0) != nullptr;
    XrRuntime& xr = XrRuntime::get();
    // When the runtime is not open its own error text is reported; when the window failed, only
    // "no window" is, since the runtime is not checked first.
    if (!made || !xr.isOpen()) {
        state.SkipWithError(made ? xr.error().c_str() : "no window");
        return false;
    }
    // GL calls from here on, and the GLX binding the session takes, go to the window's context.
    lumtar::Game::window->makeCurrent();
    // Each benchmark starts from a freshly reset runtime with an empty script, then queues the
    // five states in order from IDLE to FOCUSED, so a session opened by the other benchmark leaves
    // nothing behind.
    xr.reset();
    xr.clearScript();
    for (XrSessionState step : {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED,
                                XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED})
        xr.scriptState(step, 0);
    return true;
}

void ComponentFrame(benchmark::State& state) {
    if (!prepare(state)) return;
    lumtar::Scene scene;
    lumtar::Compositor clear(nullptr);
    // The graph's only work is one pass clearing colour and depth, so the measured frame is the
    // OpenXR traffic plus two clears per eye.
    clear.addPass("out", new lumtar::CompositorPassClear(lumtar::CompositorPassClear::ClearColour |
                                                             lumtar::CompositorPassClear::ClearDepth,
                                                         0xff000000u, 1.0f));
    clear.addOutput("out", "out");
    lumtar::CompositorGraph clearOnly;
    // Linking the clear compositor to the graph's output compositor makes its "out" what each eye
    // receives.
    clearOnly.link(&clear, lumtar::CompositorGraph::getOutputCompositor());
    std::fflush(stdout);
    auto vr = std::make_unique<OpenXR>("bench", &scene, &clearOnly);
    // Each update and draw pair lets the component consume the scripted state changes; ten rounds
    // bound the wait, and the loop stops as soon as the session is focused.
    for (int i = 0; i < 10 && !vr->isFocused(); ++i) {
        vr->update();
        vr->draw();
    }
    if (!vr->isFocused()) {
        state.SkipWithError("the session did not reach FOCUSED");
        return;
    }
    // The records kept during warm-up are dropped, so the timed frames start from empty records.
    XrRuntime::get().clearRecords();
    // glFinish makes each timed frame include the GPU work as well as its submission.
    for (auto _ : state) {
        vr->draw();
        lumtar::glFinish();
    }
}
BENCHMARK(ComponentFrame)->Unit(benchmark::kMicrosecond);

// ---- The same calls, written out ----

struct Eye {
    // One colour and one depth swapchain per eye, each with the GL texture names listed in the
    // runtime's image index order.
    XrSwapchain colour = XR_NULL_HANDLE, depth = XR_NULL_HANDLE;
    std::vector<uint32_t> colourImages, depthImages;
};

// start must run first: it creates every handle in the order OpenXR requires and leaves the
// session focused. After that frame can be called repeatedly. The destructor deletes the frame
// buffer and destroys the instance, which in OpenXR also destroys every handle created under it.
struct HandWritten {
    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSpace stage = XR_NULL_HANDLE, view = XR_NULL_HANDLE, grips[2] = {};
    XrActionSet set = XR_NULL_HANDLE;
    XrHandTrackerEXT trackers[2] = {};
    PFN_xrLocateHandJointsEXT locateJoints = nullptr;
    // Per-hand joint arrays, rewritten by each frame's joint location and otherwise unread.
    XrHandJointLocationEXT joints[2][XR_HAND_JOINT_COUNT_EXT] = {};
    Eye eyes[2];
    // The first view's recommended size, used for both eyes' swapchains, viewports and layer
    // rectangles.
    int32_t width = 0, height = 0;
    GLuint frameBuffer = 0;
    // Views, projection views and depth infos are members because the layer given to xrEndFrame
    // points into them, and each projection view's next points at the matching depth info.
    XrView views[2] = {{XR_TYPE_VIEW}, {XR_TYPE_VIEW}};
    XrCompositionLayerProjectionView projected[2] = {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW},
                                                     {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}};
    XrCompositionLayerDepthInfoKHR depths[2] = {{XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR},
                                                {XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR}};

    // Extension functions must be looked up through the instance; if the lookup fails, found stays
    // null and the returned pointer is null.
    template <class F> F function(const char* name) {
        PFN_xrVoidFunction found = nullptr;
        xrGetInstanceProcAddr(instance, name, &found);
        return reinterpret_cast<F>(found);
    }

    // The result keeps XR_NULL_PATH unless the runtime writes a path.
    XrPath path(const char* text) {
        XrPath made = XR_NULL_PATH;
        xrStringToPath(instance, text, &made);
        return made;
    }

    bool start() {
        const char* const extensions[] = {"XR_KHR_opengl_enable", "XR_EXT_debug_utils",
                                          "XR_KHR_composition_layer_depth", "XR_EXT_hand_tracking"};
        XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
        std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "bench");
        info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 42);
        // The count must match the four names in the array above.
        info.enabledExtensionCount = 4;
        info.enabledExtensionNames = extensions;
        if (XR_FAILED(xrCreateInstance(&info, &instance))) return false;
        XrSystemGetInfo systemInfo{XR_TYPE_SYSTEM_GET_INFO};
        systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
        xrGetSystem(instance, &systemInfo, &system);
        XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
        // OpenXR requires the OpenGL requirements to be queried before xrCreateSession; the values
        // themselves are not used.
        function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR")(
            instance, system, &requirements);
        // The window's GLX display, visual, config, drawable and context fill the Xlib binding, so
        // the session renders with the window's own context.
        lumtar::GLXBinding glx;
        if (!lumtar::Game::window->getGLXBinding(glx)) return false;
        XrGraphicsBindingOpenGLXlibKHR binding{XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR};
        binding.xDisplay = static_cast<Display*>(glx.display);
        binding.visualid = glx.visualId;
        binding.glxFBConfig = static_cast<GLXFBConfig>(glx.fbConfig);
        binding.glxDrawable = GLXDrawable(glx.drawable);
        binding.glxContext = static_cast<GLXContext>(glx.context);
        // The binding is chained through next, the second member of the create info.
        XrSessionCreateInfo sessionInfo{XR_TYPE_SESSION_CREATE_INFO, &binding};
        sessionInfo.systemId = system;
        if (XR_FAILED(xrCreateSession(instance, &sessionInfo, &session))) return false;

        XrReferenceSpaceCreateInfo spaceInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
        // Identity pose: quaternion (0, 0, 0, 1) with a zero position.
        spaceInfo.poseInReferenceSpace = {{0, 0, 0, 1}, {0, 0, 0}};
        spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
        // STAGE is the base space for every location in frame; VIEW is the head.
        xrCreateReferenceSpace(session, &spaceInfo, &stage);
        spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
        xrCreateReferenceSpace(session, &spaceInfo, &view);

        // A grip pose action for both hands, bound and attached, and a joint tracker per hand.
        XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
        std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "bench");
        std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Bench");
        xrCreateActionSet(instance, &setInfo, &set);
        // Both hands become subaction paths, so one action gives a grip pose for each hand.
        const XrPath hands[2] = {path("/user/hand/left"), path("/user/hand/right")};
        XrActionCreateInfo actionInfo{XR_TYPE_ACTION_CREATE_INFO};
        std::snprintf(actionInfo.actionName, sizeof actionInfo.actionName, "grip_pose");
        std::snprintf(actionInfo.localizedActionName, sizeof actionInfo.localizedActionName, "Grip Pose");
        actionInfo.actionType = XR_ACTION_TYPE_POSE_INPUT;
        actionInfo.countSubactionPaths = 2;
        actionInfo.subactionPaths = hands;
        XrAction grip = XR_NULL_HANDLE;
        xrCreateAction(set, &actionInfo, &grip);
        const XrActionSuggestedBinding bindings[] = {{grip, path("/user/hand/left/input/grip/pose")},
                                                     {grip, path("/user/hand/right/input/grip/pose")}};
        XrInteractionProfileSuggestedBinding suggested{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        // Bindings are suggested for the Index controller profile before the action set is
        // attached, since attaching fixes the bindings for the session.
        suggested.interactionProfile = path("/interaction_profiles/valve/index_controller");
        suggested.countSuggestedBindings = 2;
        suggested.suggestedBindings = bindings;
        xrSuggestInteractionProfileBindings(instance, &suggested);
        XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
        attach.countActionSets = 1;
        attach.actionSets = &set;
        xrAttachSessionActionSets(session, &attach);
        auto createTracker = function<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT");
        locateJoints = function<PFN_xrLocateHandJointsEXT>("xrLocateHandJointsEXT");
        // For each hand, a grip space from the action filtered by that hand's path, and a joint
        // tracker for the matching side.
        for (int hand = 0; hand < 2; ++hand) {
            XrActionSpaceCreateInfo gripInfo{XR_TYPE_ACTION_SPACE_CREATE_INFO};
            gripInfo.action = grip;
            gripInfo.subactionPath = hands[hand];
            gripInfo.poseInActionSpace = {{0, 0, 0, 1}, {0, 0, 0}};
            xrCreateActionSpace(session, &gripInfo, &grips[hand]);
            XrHandTrackerCreateInfoEXT trackerInfo{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
            trackerInfo.hand = hand == 0 ? XR_HAND_LEFT_EXT : XR_HAND_RIGHT_EXT;
            trackerInfo.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
            createTracker(session, &trackerInfo, &trackers[hand]);
        }

        XrViewConfigurationView configurations[2] = {{XR_TYPE_VIEW_CONFIGURATION_VIEW},
                                                     {XR_TYPE_VIEW_CONFIGURATION_VIEW}};
        uint32_t count = 2;
        // Capacity is two; count receives how many views the runtime wrote.
        xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 2,
                                          &count, configurations);
        width = int32_t(configurations[0].recommendedImageRectWidth);
        height = int32_t(configurations[0].recommendedImageRectHeight);
        for (Eye& eye : eyes) {
            // Colour is RGBA16F and depth is 32-bit float depth, each with its own swapchain per
            // eye.
            makeSwapchain(GL_RGBA16F, XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, eye.colour, eye.colourImages);
            makeSwapchain(GL_DEPTH_COMPONENT32F, XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, eye.depth,
                          eye.depthImages);
        }
        // One frame buffer is shared by both eyes; each frame reattaches the acquired textures to
        // it.
        lumtar::glGenFramebuffers(1, &frameBuffer);

        // The session to FOCUSED.
        for (int i = 0; i < 10; ++i) {
            XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
            XrSessionState state = XR_SESSION_STATE_UNKNOWN;
            while (xrPollEvent(instance, &event) == XR_SUCCESS) {
                if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED)
                    state = reinterpret_cast<XrEventDataSessionStateChanged&>(event).state;
                if (state == XR_SESSION_STATE_READY) {
                    XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
                    begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                    xrBeginSession(session, &begin);
                }
                if (state == XR_SESSION_STATE_FOCUSED) return true;
                // xrPollEvent overwrites the buffer's type, so the type must be reset before the
                // next poll.
                event = {XR_TYPE_EVENT_DATA_BUFFER};
            }
            frame();
        }
        return false;
    }

    // Two-call enumeration: the first call gets the image count, the second fills typed OpenGL
    // image structs. The texture names are appended in index order, so an acquired index selects
    // the matching texture.
    void makeSwapchain(int64_t format, XrSwapchainUsageFlags usage, XrSwapchain& swapchain,
                       std::vector<uint32_t>& images) {
        XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
        // SAMPLED is added to the usage given by the caller; each swapchain has one sample, face,
        // array layer and mip level.
        info.usageFlags = usage | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        info.format = format;
        info.sampleCount = 1;
        info.width = uint32_t(width);
        info.height = uint32_t(height);
        info.faceCount = info.arraySize = info.mipCount = 1;
        xrCreateSwapchain(session, &info, &swapchain);
        uint32_t count = 0;
        xrEnumerateSwapchainImages(swapchain, 0, &count, nullptr);
        // Each element's type must be set before the runtime fills the array.
        std::vector<XrSwapchainImageOpenGLKHR> listed(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
        xrEnumerateSwapchainImages(swapchain, count, &count,
                                   reinterpret_cast<XrSwapchainImageBaseHeader*>(listed.data()));
        for (const XrSwapchainImageOpenGLKHR& image : listed) images.push_back(image.image);
    }

    // The returned image must not be written until the wait succeeds; the timeout is infinite, so
    // the call blocks until the runtime hands the image over.
    static uint32_t acquire(XrSwapchain swapchain) {
        uint32_t index = 0;
        xrAcquireSwapchainImage(swapchain, nullptr, &index);
        XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
        wait.timeout = XR_INFINITE_DURATION;
        xrWaitSwapchainImage(swapchain, &wait);
        return index;
    }

    // Runs one frame in the component's order: wait and begin, locate the head, grips and joints,
    // locate the views, clear each eye, end with one projection layer, and make the window's
    // context current again.
    void frame() {
        XrFrameState state{XR_TYPE_FRAME_STATE};
        xrWaitFrame(session, nullptr, &state);
        xrBeginFrame(session, nullptr);
        // The predicted display time is used for every location and for xrEndFrame.
        const XrTime time = state.predictedDisplayTime;
        XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
        // The head location is computed only for its cost; its result is overwritten by the grip
        // locations that follow.
        xrLocateSpace(view, stage, time, &location);
        for (int hand = 0; hand < 2; ++hand) {
            // The struct is reset before each reuse so its type is set and its next is null.
            location = {XR_TYPE_SPACE_LOCATION};
            xrLocateSpace(grips[hand], stage, time, &location);
            XrHandJointsLocateInfoEXT info{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
            info.baseSpace = stage;
            info.time = time;
            XrHandJointLocationsEXT located{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
            located.jointCount = XR_HAND_JOINT_COUNT_EXT;
            located.jointLocations = joints[hand];
            locateJoints(trackers[hand], &info, &located);
        }
        XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
        locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
        locate.displayTime = time;
        locate.space = stage;
        XrViewState viewState{XR_TYPE_VIEW_STATE};
        uint32_t count = 0;
        // views already carry their type, which xrLocateViews requires; capacity is two.
        xrLocateViews(session, &locate, &viewState, 2, &count, views);
        // The rectangle covers the whole image for both colour and depth.
        const XrRect2Di rect{{0, 0}, {width, height}};
        for (int i = 0; i < 2; ++i) {
            Eye& eye = eyes[i];
            const uint32_t colour = acquire(eye.colour), depth = acquire(eye.depth);
            // The fields in order are: depth swapchain, full rectangle and array layer 0; depth
            // range 0 to 1; near plane 0.1 and far plane 100.
            depths[i] = {
                XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR, nullptr, {eye.depth, rect, 0}, 0, 1, 0.1f, 100};
            // The depth info is chained through next, so the runtime receives the depth image with
            // each eye's pose and field of view.
            projected[i] = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW,
                            &depths[i],
                            views[i].pose,
                            views[i].fov,
                            {eye.colour, rect, 0}};
            // The textures at the acquired indices become the frame buffer's colour and depth
            // attachments.
            lumtar::glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
            lumtar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                           eye.colourImages[colour], 0);
            lumtar::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                                           eye.depthImages[depth], 0);
            lumtar::glViewport(0, 0, width, height);
            // The runtime's calls may leave a scissor box and masked writes: the clear covers the
            // whole image, colour and depth, as the engine's does.
            lumtar::glDisable(GL_SCISSOR_TEST);
            lumtar::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            lumtar::glDepthMask(GL_TRUE);
            lumtar::glClearColor(0, 0, 0, 1);
            lumtar::glClearDepth(1);
            lumtar::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // Unbinding before release stops later GL calls from writing into images the runtime
            // now owns.
            lumtar::glBindFramebuffer(GL_FRAMEBUFFER, 0);
            xrReleaseSwapchainImage(eye.colour, nullptr);
            xrReleaseSwapchainImage(eye.depth, nullptr);
        }
        // One projection layer in stage space holding both eyes' views, ended at the same display
        // time that was waited for, with opaque blending.
        XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
        layer.space = stage;
        layer.viewCount = 2;
        layer.views = projected;
        const XrCompositionLayerBaseHeader* layers[] = {
            reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
        XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
        end.displayTime = time;
        end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
        end.layerCount = 1;
        end.layers = layers;
        xrEndFrame(session, &end);
        // The runtime's calls may change the current context, so the window's context is made
        // current again, as the component does.
        lumtar::Game::window->makeCurrent();
    }

    ~HandWritten() {
        // The frame buffer is deleted only if it was created, and the instance only if it was
        // created.
        if (frameBuffer) lumtar::glDeleteFramebuffers(1, &frameBuffer);
        if (instance) xrDestroyInstance(instance);
    }
};

void HandWrittenFrame(benchmark::State& state) {
    // Both benchmarks share the same preparation, so the hand-written session sees the same
    // scripted states.
    if (!prepare(state)) return;
    HandWritten app;
    if (!app.start()) {
        state.SkipWithError("the hand-written session did not reach FOCUSED");
        return;
    }
    // The timed loop matches the component's: one frame, then glFinish.
    for (auto _ : state) {
        app.frame();
        lumtar::glFinish();
    }
}
BENCHMARK(HandWrittenFrame)->Unit(benchmark::kMicrosecond);

} // namespace
