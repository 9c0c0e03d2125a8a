// The OpenXR component: start-up, the session's states, the headset frame and the head's pose.
//
// Sections: start-up, the component, events, frames, poses, shut-down.
#include "lumtar/vr/openxr.h"

#include "lumtar/core/file.h"
#include "lumtar/core/game.h"
#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"
#include "lumtar/core/input.h"
#include "lumtar/core/joystick.h"
#include "lumtar/core/window.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/compositorchain.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/renderqueue.h"
#include "platform/xrsession.h"
#include "vr/openxrstate.h"

#include <cstdio>
#include <cstring>
#include <vector>

// OpenXR structures are made the OpenXR way: their type named, everything else zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using lumtar::Quaternion;
using lumtar::vec3;

namespace {

// ---- Start-up ----

constexpr XrVersion DefaultPatch = 42;
// Read by requestedPatch: when a file of this name opens and holds data, its leading integer
// replaces DefaultPatch as the patch number of the API version asked for.
constexpr const char* VersionFile = "xrversion.txt";
// XrQuaternionf stores x, y, z, w, so this is the unit rotation at the origin; both reference
// spaces are made with it, so they sit exactly on the runtime's stage and view origins.
constexpr XrPosef IdentityPose{{0, 0, 0, 1}, {0, 0, 0}};
// Copied into every entry of poses at construction and returned by getPose for an index out of
// range, so callers get these seven floats before any pose is located.
constexpr float Identity[7] = {1, 0, 0, 0, 0, 0, 0};

// Every name here is both checked by checkExtensions and enabled at instance creation, so a
// runtime lacking any one of them, hand tracking included, stops initialise before an instance
// exists.
const char* const RequiredExtensions[] = {
    XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_EXT_DEBUG_UTILS_EXTENSION_NAME,
    XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME, XR_EXT_HAND_TRACKING_EXTENSION_NAME};

// In order of preference.
const int64_t ColourFormats[] = {GL_RGB10_A2, GL_RGBA16F, GL_RGB16F, GL_RGBA16, GL_RGBA8, GL_SRGB8_ALPHA8};
// In order of preference, like ColourFormats; chooseFormat takes the first one the runtime lists.
const int64_t DepthFormats[] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT24,
                                GL_DEPTH_COMPONENT16};

// The messages of failed instance creations (also of a runtime that cannot even list its
// extensions, which is how a missing runtime shows first).
constexpr struct {
    // The code returned by the extension listing or by xrCreateInstance.
    XrResult result;
    const char* message;
} InstanceErrors[] = {
    {XR_ERROR_VALIDATION_FAILURE, "Error: OpenXR validation failure\n"},
    {XR_ERROR_RUNTIME_FAILURE, "Error: OpenXR runtime failure\n"},
    {XR_ERROR_OUT_OF_MEMORY, "Error: OpenXR out of memory\n"},
    {XR_ERROR_API_VERSION_UNSUPPORTED, "Error: OpenXR version unsupported\n"},
    {XR_ERROR_INITIALIZATION_FAILED, "Error: OpenXR initialisation failed\n"},
    {XR_ERROR_EXTENSION_NOT_PRESENT, "Error: OpenXR extension not present\n"},
    {XR_ERROR_LIMIT_REACHED, "Error: OpenXR instance limit reached\n"},
    {XR_ERROR_API_LAYER_NOT_PRESENT, "Error: OpenXR API layer not present\n"},
    {XR_ERROR_NAME_INVALID, "Error: OpenXR name invalid\n"},
    {XR_ERROR_RUNTIME_UNAVAILABLE, "Error: OpenXR uuntime unavailiable\n"},
};

// A linear search of InstanceErrors; the first entry whose result matches prints its message and
// the search ends.
void printInstanceError(XrResult result) {
    for (const auto& error : InstanceErrors) {
        if (error.result == result) {
            std::fputs(error.message, stdout);
            return;
        }
    }
    // Codes not in the table fall through to here and are printed in hexadecimal with a 0x prefix.
    std::printf("Error: OpenXR failed to create instance %#x\n", unsigned(result));
}

// Lists and prints the runtime's extensions; false, with the reason printed, when one of the
// required ones is missing or there is no list.
bool checkExtensions() {
    // The usual OpenXR two-call pattern: the first call asks only for the count, the second fills
    // an array of that size.
    uint32_t count = 0;
    XrResult result = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr);
    // Each element gets its structure type before the runtime writes it; if the first call failed,
    // count is still 0 and the vector is empty.
    std::vector<XrExtensionProperties> extensions(count, {XR_TYPE_EXTENSION_PROPERTIES});
    // The second call is made only when the first succeeded, so one failure check below covers
    // both calls.
    if (XR_SUCCEEDED(result))
        result = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data());
    if (XR_FAILED(result)) {
        printInstanceError(result);
        return false;
    }
    // The second call may report fewer entries than the first, so the vector is cut down to what
    // was actually written.
    extensions.resize(count);
    std::printf("OpenXR extensions available:\n");
    for (const XrExtensionProperties& extension : extensions) std::printf(" %s\n", extension.extensionName);
    // Each required name is compared with every listed extension; the first missing name is
    // printed and ends the check, after the full list has already been printed above it.
    for (const char* required : RequiredExtensions) {
        bool found = false;
        for (const XrExtensionProperties& extension : extensions)
            found = found || std::strcmp(extension.extensionName, required) == 0;
        if (!found) {
            std::printf("Error: Missing extension %s\n", required);
            return false;
        }
    }
    return true;
}

// The patch number of the API version asked for: the number in "xrversion.txt" when there is
// one there.
uint32_t requestedPatch() {
    // Stays in effect when the file is absent, holds no data, or sscanf finds no leading integer.
    int patch = DefaultPatch;
    lumtar::File file(VersionFile, lumtar::File::WholeFile);
    // For file data such as "3", patch becomes 3 and the version asked for is 1.0.3.
    if (file.open() && file.data) std::sscanf(file.data, "%d", &patch);
    return uint32_t(patch);
}

// The first candidate the runtime lists; 0 for none.
template <size_t N> int64_t chooseFormat(const int64_t (&candidates)[N], const std::vector<int64_t>& listed) {
    // Candidates form the outer loop, so the table's preference wins over the runtime's order:
    // with a listing of GL_RGBA8 then GL_RGB10_A2, GL_RGB10_A2 is chosen.
    for (int64_t candidate : candidates)
        for (int64_t format : listed)
            if (format == candidate) return candidate;
    // The caller treats 0 as no usable format and abandons initialisation.
    return 0;
}

// A swapchain of the view's size and the images it holds; false when the runtime refused it.
bool createSwapchain(XrSession session, const XrViewConfigurationView& view, int64_t format,
                     XrSwapchainUsageFlags usage, XrSwapchain& swapchain,
                     std::vector<std::unique_ptr<xr::SwapChainImage>>& images) {
    // Every swapchain gets the view's recommended size and sample count, with one face, one array
    // layer and one mip level.
    XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
    info.usageFlags = usage;
    info.format = format;
    info.sampleCount = view.recommendedSwapchainSampleCount;
    info.width = view.recommendedImageRectWidth;
    info.height = view.recommendedImageRectHeight;
    info.faceCount = 1;
    info.arraySize = 1;
    info.mipCount = 1;
    // On any failure here the handle already written to swapchain stays in the caller's record,
    // where destroyXr finds it and destroys it.
    if (XR_FAILED(xrCreateSwapchain(session, &info, &swapchain))) return false;
    uint32_t count = 0;
    if (XR_FAILED(xrEnumerateSwapchainImages(swapchain, 0, &count, nullptr))) return false;
    // OpenGL image structures with their type set, passed to the runtime through the base header
    // type as OpenXR requires.
    std::vector<XrSwapchainImageOpenGLKHR> names(count, {XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR});
    if (XR_FAILED(xrEnumerateSwapchainImages(swapchain, count, &count,
                                             reinterpret_cast<XrSwapchainImageBaseHeader*>(names.data()))))
        return false;
    // Images are appended in the runtime's order, so the index xrAcquireSwapchainImage later
    // returns selects the matching wrapped texture.
    for (uint32_t i = 0; i < count; ++i)
        images.push_back(std::make_unique<xr::SwapChainImage>(
            lumtar::Texture::wrapHandle(names[i].image, lumtar::Texture::Tex2D)));
    return true;
}

// Reorders the components so w comes first, as the lumtar Quaternion is built here.
Quaternion toQuaternion(const XrQuaternionf& q) { return {q.w, q.x, q.y, q.z}; }
vec3 toVector(const XrVector3f& v) { return {v.x, v.y, v.z}; }

} // namespace

// ---- The component ----

OpenXR::OpenXR(const char* applicationName, lumtar::Scene* scene, lumtar::CompositorGraph* graph)
    : VRComponent(-10, 10, 1), xr(std::make_unique<Xr>()) {
    // Poses are reset before initialise so getPose yields the identity values even when OpenXR
    // cannot start.
    this->scene = scene;
    for (float* pose : poses) std::memcpy(pose, Identity, sizeof Identity);
    // On failure none of the rendering objects below are made, and isAvailable reports false
    // because the instance handle is null.
    if (!initialise(applicationName)) return;
    // Hand trackers need both the actions and the extension functions that initialise looks up
    // only when the system reports hand tracking.
    if (createActions() && xr->createHandTracker) createHandTrackers();
    // 0.785398163 radians is 45 degrees; drawEye replaces these angles with the runtime's field of
    // view for each eye.
    const float side = 0.785398163f; // 45 degrees each way until the first view is located
    camera = new lumtar::Camera(-side, side, -side, side, 0.1f, 100.0f);
    // A 16 by 16 placeholder; drawEye attaches the swapchain textures to it before every eye is
    // rendered.
    frameBuffer = new lumtar::FrameBuffer(16, 16);
    addControllers();
    chain = graph ? new lumtar::CompositorChain(graph) : lumtar::CompositorChain::createDefault();
    // The chain is compiled at the first view's swapchain size, or 16 by 16 when no swapchain
    // exists.
    chain->compile(xr->swapchains.empty() ? 16 : xr->swapchains[0].width,
                   xr->swapchains.empty() ? 16 : xr->swapchains[0].height);
    queue = new lumtar::RenderQueue();
}

// Flushed so that the diagnostics printed to stdout are not lost; OpenXR objects are destroyed
// last, after the engine's rendering objects.
OpenXR::~OpenXR() {
    std::fflush(stdout);
    delete camera;
    delete frameBuffer;
    delete chain;
    delete queue;
    destroyXr();
}

void OpenXR::setClipPlanes(float nearClip, float farClip) {
    // The camera exists only when initialisation succeeded.
    if (camera) camera->setClipRange(nearClip, farClip);
}

bool OpenXR::isFocused() const { return xr->state == XR_SESSION_STATE_FOCUSED; }

// The instance is non-null only after a successful xrCreateInstance, and destroyXr resets it.
bool OpenXR::isAvailable() const { return xr->instance != XR_NULL_HANDLE; }

// Any index outside 0 to PoseCount - 1, for example -1, yields the identity values rather than
// reading past poses.
const float* OpenXR::getPose(int n) const { return n >= 0 && n < PoseCount ? poses[n] : Identity; }

// Steps run in the order OpenXR needs: extensions, instance, system, graphics requirements,
// session, spaces, views, formats, then swapchains; each failure after the instance exists goes
// through destroyXr.
bool OpenXR::initialise(const char* applicationName) {
    // The call only prints a message and returns null; its result is not used.
    xr::isDirectXBridgeSupported(); // no Direct3D here: always the OpenGL binding
    if (!checkExtensions()) return false;

    // XR_MAKE_VERSION packs major, minor and patch into one value; the three are unpacked again
    // only for printing.
    const XrVersion version = XR_MAKE_VERSION(1, 0, requestedPatch());
    std::printf("OpenXR API Version: %d.%d.%d\n", int(XR_VERSION_MAJOR(version)),
                int(XR_VERSION_MINOR(version)), int(XR_VERSION_PATCH(version)));

    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    // snprintf keeps the name within the fixed buffer; a null or empty name gets the default one.
    std::snprintf(info.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "%s",
                  applicationName && *applicationName ? applicationName : "OpenXR Demo");
    info.applicationInfo.applicationVersion = 1;
    std::snprintf(info.applicationInfo.engineName, XR_MAX_ENGINE_NAME_SIZE, "lumtarlib");
    info.applicationInfo.engineVersion = 1;
    info.applicationInfo.apiVersion = version;
    info.enabledExtensionCount = uint32_t(std::size(RequiredExtensions));
    info.enabledExtensionNames = RequiredExtensions;
    XrResult result = xrCreateInstance(&info, &xr->instance);
    if (XR_FAILED(result)) {
        // Reset so that isAvailable reports false and destroyXr does nothing.
        xr->instance = XR_NULL_HANDLE;
        printInstanceError(result);
        return false;
    }

    XrSystemGetInfo systemInfo{XR_TYPE_SYSTEM_GET_INFO};
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    result = xrGetSystem(xr->instance, &systemInfo, &xr->system);
    if (XR_FAILED(result)) {
        std::printf("Error: OpenXR failed to find a headset %#x\n", unsigned(result));
        destroyXr();
        return false;
    }
    // The hand tracking properties are chained onto the system properties through their next
    // pointer, so one query fills both.
    XrSystemHandTrackingPropertiesEXT handTracking{XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT};
    XrSystemProperties properties{XR_TYPE_SYSTEM_PROPERTIES, &handTracking};
    if (XR_SUCCEEDED(xrGetSystemProperties(xr->instance, xr->system, &properties)) &&
        handTracking.supportsHandTracking) {
        // Looked up only when hand tracking is supported; any lookup that fails leaves its pointer
        // null.
        xr->createHandTracker = xr->function<PFN_xrCreateHandTrackerEXT>("xrCreateHandTrackerEXT");
        xr->destroyHandTracker = xr->function<PFN_xrDestroyHandTrackerEXT>("xrDestroyHandTrackerEXT");
        xr->locateHandJoints = xr->function<PFN_xrLocateHandJointsEXT>("xrLocateHandJointsEXT");
    }

    constexpr XrViewConfigurationType Stereo = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    // With capacity one, at most the first mode the runtime lists is written into blendMode; the
    // call's result is not checked.
    uint32_t blendModeCount = 1;
    xrEnumerateEnvironmentBlendModes(xr->instance, xr->system, Stereo, 1, &blendModeCount, &xr->blendMode);

    XrGraphicsRequirementsOpenGLKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR};
    // OpenXR requires this query before a session is made; the requirements returned are not
    // compared with the context.
    if (auto getRequirements =
            xr->function<PFN_xrGetOpenGLGraphicsRequirementsKHR>("xrGetOpenGLGraphicsRequirementsKHR"))
        getRequirements(xr->instance, xr->system, &requirements);

    // Without a window the same failure path runs with XR_ERROR_GRAPHICS_DEVICE_INVALID as the
    // result.
    result = lumtar::Game::window ? lumtar::platform::createXrSession(xr->instance, xr->system,
                                                                      *lumtar::Game::window, &xr->session)
                                  : XR_ERROR_GRAPHICS_DEVICE_INVALID;
    if (XR_FAILED(result)) {
        // Cleared so destroyXr does not pass an unset handle to xrDestroySession.
        xr->session = XR_NULL_HANDLE;
        destroyXr();
        std::printf("Error: OpenXR failed to create session %#x\n", unsigned(result));
        return false;
    }

    XrReferenceSpaceCreateInfo spaceInfo{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    spaceInfo.poseInReferenceSpace = IdentityPose;
    // The stage space is the play space: frames are composed and views located in it.
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    xrCreateReferenceSpace(xr->session, &spaceInfo, &xr->playSpace);
    spaceInfo.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    xrCreateReferenceSpace(xr->session, &spaceInfo, &xr->viewSpace);

    // Same two-call pattern; a failure leaves zero views, so the vectors below stay empty, no
    // swapchain is made and drawEyes returns false.
    uint32_t viewCount = 0;
    xrEnumerateViewConfigurationViews(xr->instance, xr->system, Stereo, 0, &viewCount, nullptr);
    xr->viewConfigurations.assign(viewCount, {XR_TYPE_VIEW_CONFIGURATION_VIEW});
    if (XR_FAILED(xrEnumerateViewConfigurationViews(xr->instance, xr->system, Stereo, viewCount, &viewCount,
                                                    xr->viewConfigurations.data())))
        viewCount = 0;
    xr->viewConfigurations.resize(viewCount);
    // views, projected and depthInfos each hold one entry per view and are indexed by view number.
    xr->views.assign(viewCount, {XR_TYPE_VIEW});
    xr->projected.assign(viewCount, {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW});
    xr->depthInfos.assign(viewCount, {XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR});

    uint32_t formatCount = 0;
    xrEnumerateSwapchainFormats(xr->session, 0, &formatCount, nullptr);
    std::vector<int64_t> formats(formatCount);
    if (XR_FAILED(xrEnumerateSwapchainFormats(xr->session, formatCount, &formatCount, formats.data())))
        formatCount = 0;
    formats.resize(formatCount);
    const int64_t colourFormat = chooseFormat(ColourFormats, formats);
    const int64_t depthFormat = chooseFormat(DepthFormats, formats);
    // Both formats are needed; when either is missing, the runtime's list is printed in
    // hexadecimal.
    if (!colourFormat || !depthFormat) {
        std::printf("Error: No compatible formats found\n");
        std::printf("Possible formats: ");
        for (int64_t format : formats) std::printf(" %lx ", long(format));
        std::printf("\n");
        destroyXr();
        return false;
    }
    std::printf("OpenXR Colour Format: %#x Depth Format: %#x\n", unsigned(colourFormat),
                unsigned(depthFormat));

    for (const XrViewConfigurationView& view : xr->viewConfigurations) {
        // The record is added before its swapchains exist, so handles made before a failure are
        // still destroyed by destroyXr.
        Xr::Swapchain& record = xr->swapchains.emplace_back();
        record.width = int32_t(view.recommendedImageRectWidth);
        record.height = int32_t(view.recommendedImageRectHeight);
        constexpr XrSwapchainUsageFlags Sampled = XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
        // Both swapchains are also made sampled, beside their attachment use.
        if (!createSwapchain(xr->session, view, colourFormat,
                             XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | Sampled, record.colour,
                             record.colourImages) ||
            !createSwapchain(xr->session, view, depthFormat,
                             XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | Sampled, record.depth,
                             record.depthImages)) {
            std::printf("Error: OpenXR failed to create swap chain\n");
            destroyXr();
            return false;
        }
        // The count printed is the number of depth images.
        std::printf("Swap chain created: Resolution: %dx%d Samples: %d Count: %u\n", record.width,
                    record.height, int(view.recommendedSwapchainSampleCount),
                    unsigned(record.depthImages.size()));
    }
    // The runtime may have changed OpenGL bindings, so the cached state is dropped.
    forgetGLState(); // the session and its swapchains were made on the engine's context
    return true;
}

// ---- Events ----

void OpenXR::update() {
    // Nothing is polled before a successful initialise or after the instance was lost.
    if (!xr->instance || xr->lost) return;
    XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
    // Events are drained until xrPollEvent returns anything other than XR_SUCCESS.
    while (xrPollEvent(xr->instance, &event) == XR_SUCCESS) {
        switch (event.type) {
        case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
            // A lost instance ends running and leaves the owner's state at once; no further events
            // are read and actions are not synced.
            xr->lost = true;
            xr->running = false;
            if (owner) owner->changeState(nullptr);
            return;
        case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
            // The buffer is read as the structure its type names.
            xr->state = reinterpret_cast<const XrEventDataSessionStateChanged&>(event).state;
            if (xr->state == XR_SESSION_STATE_READY) {
                std::printf("XR_SESSION_STATE_READY\n");
                XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
                begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
                // running follows the result of xrBeginSession, so draw takes no frames if
                // beginning failed.
                xr->running = XR_SUCCEEDED(xrBeginSession(xr->session, &begin));
            } else if (xr->state == XR_SESSION_STATE_STOPPING) {
                std::printf("XR_SESSION_STATE_STOPPING\n");
                // The session is ended, not destroyed; a later READY begins it again.
                xrEndSession(xr->session);
                xr->running = false;
            } else if (xr->state == XR_SESSION_STATE_LOSS_PENDING || xr->state == XR_SESSION_STATE_EXITING) {
                std::printf("XR_SESSION_STATE_EXITING\n");
                xr->running = false;
                if (owner) owner->changeState(nullptr);
            }
            break;
        }
        case XR_TYPE_EVENT_DATA_EVENTS_LOST:
            std::printf("%u events lost\n",
                        reinterpret_cast<const XrEventDataEventsLost&>(event).lostEventCount);
            break;
        case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED:
            std::printf("Interaction profile changed\n");
            break;
        default:
            break;
        }
        // The type must be set again before each poll, since the runtime overwrites the buffer.
        event = {XR_TYPE_EVENT_DATA_BUFFER};
    }
    // Actions are synced only while focused, so the controllers keep the values synced last.
    if (xr->state == XR_SESSION_STATE_FOCUSED && xr->actions) syncActions();
}

// ---- Frames ----

void OpenXR::draw() {
    // Frames only while the session runs: a session that has not begun, or has ended, takes none.
    if (!xr->instance || xr->lost || !scene || !xr->running || xr->state >= XR_SESSION_STATE_STOPPING) return;
    // Every xrBeginFrame that succeeds is paired with the xrEndFrame below; when waiting or
    // beginning fails, the frame is abandoned.
    XrFrameState frame{XR_TYPE_FRAME_STATE};
    if (XR_FAILED(xrWaitFrame(xr->session, nullptr, &frame))) return;
    const XrResult begun = xrBeginFrame(xr->session, nullptr);
    // Forgotten before the result is checked, since the call may have touched OpenGL either way.
    forgetGLState();
    if (XR_FAILED(begun)) return;
    // Controllers are located at the time the frame is predicted to be shown.
    if (xr->state == XR_SESSION_STATE_FOCUSED) locateControllers(frame.predictedDisplayTime);

    // A single projection layer in play space whose views are the entries drawEye fills.
    XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
    layer.space = xr->playSpace;
    layer.viewCount = uint32_t(xr->projected.size());
    layer.views = xr->projected.data();
    const XrCompositionLayerBaseHeader* layers[] = {reinterpret_cast<XrCompositionLayerBaseHeader*>(&layer)};
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = frame.predictedDisplayTime;
    end.environmentBlendMode = xr->blendMode;
    // The layer is submitted only when visible or focused and every eye was drawn; otherwise the
    // frame still ends, with zero layers, which closes it without showing a partial image.
    if ((xr->state == XR_SESSION_STATE_VISIBLE || xr->state == XR_SESSION_STATE_FOCUSED) &&
        drawEyes(frame.predictedDisplayTime)) {
        end.layerCount = 1;
        end.layers = layers;
    }
    xrEndFrame(xr->session, &end);

    // The runtime may have switched contexts, so the window's context is made current again.
    if (lumtar::Game::window) lumtar::Game::window->makeCurrent();
    forgetGLState();
    // The queue's cached state is reset, as the OpenGL state it describes is no longer known.
    queue->getState().reset();
}

void OpenXR::forgetGLState() { lumtar::GLState::forget(); }

bool OpenXR::drawEyes(int64_t displayTime) {
    XrViewLocateInfo info{XR_TYPE_VIEW_LOCATE_INFO};
    info.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    info.displayTime = displayTime;
    info.space = xr->playSpace;
    XrViewState state{XR_TYPE_VIEW_STATE};
    uint32_t count = 0;
    // The located views must match the swapchain records one to one, for example two views and two
    // records.
    if (XR_FAILED(xrLocateViews(xr->session, &info, &state, uint32_t(xr->views.size()), &count,
                                xr->views.data())) ||
        count == 0 || count != xr->swapchains.size())
        return false;
    bool drawn = true;
    // drawEye runs before the and, so every eye is attempted and its images released even after an
    // earlier eye failed.
    for (size_t view = 0; view < count; ++view) drawn = drawEye(view) && drawn;
    return drawn;
}

namespace {
// Acquires the swapchain's next image and waits for it; false when either failed.
bool acquireImage(XrSwapchain swapchain, uint32_t& index) {
    // Waiting has no timeout; it runs only when acquisition succeeded.
    XrSwapchainImageWaitInfo wait{XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO};
    wait.timeout = XR_INFINITE_DURATION;
    return XR_SUCCEEDED(xrAcquireSwapchainImage(swapchain, nullptr, &index)) &&
           XR_SUCCEEDED(xrWaitSwapchainImage(swapchain, &wait));
}
} // namespace

bool OpenXR::drawEye(size_t view) {
    Xr::Swapchain& record = xr->swapchains[view];
    uint32_t colourIndex = 0, depthIndex = 0;
    // Both images are acquired before anything is checked, so each held one can be released below.
    const bool colourHeld = acquireImage(record.colour, colourIndex);
    const bool depthHeld = acquireImage(record.depth, depthIndex);
    forgetGLState();
    // The indices are also checked against the wrapped images, so a bad index never selects a
    // missing texture.
    const bool drawable = colourHeld && depthHeld && colourIndex < record.colourImages.size() &&
                          depthIndex < record.depthImages.size();
    if (drawable) {
        const XrView& located = xr->views[view];
        const XrRect2Di rect{{0, 0}, {record.width, record.height}};
        XrCompositionLayerDepthInfoKHR& depth = xr->depthInfos[view];
        // Reset each frame, then chained to the projection view as its next structure, which keeps
        // projected and depthInfos paired by index.
        depth = {XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR};
        depth.subImage = {record.depth, rect, 0};
        depth.minDepth = 0;
        depth.maxDepth = 1;
        // The camera's clip range is reported so the compositor can interpret the depth values.
        depth.nearZ = camera->getNear();
        depth.farZ = camera->getFar();
        XrCompositionLayerProjectionView& projected = xr->projected[view];
        projected = {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW, &depth};
        projected.pose = located.pose;
        projected.fov = located.fov;
        projected.subImage = {record.colour, rect, 0};

        const XrFovf& fov = located.fov;
        // The camera takes this eye's field of view as given by the runtime, replacing the
        // start-up angles.
        camera->setViewAngles(fov.angleLeft, fov.angleRight, fov.angleDown, fov.angleUp, camera->getNear(),
                              camera->getFar());
        // The eye's play space pose is rotated by playSpaceRotation and offset by
        // playSpacePosition, placing it in the world.
        camera->setTransform(playSpacePosition + rotate(playSpaceRotation, toVector(located.pose.position)),
                             playSpaceRotation * toQuaternion(located.pose.orientation));
        camera->updateFrustum();

        xr::SwapChainImage& colour = *record.colourImages[colourIndex];
        xr::SwapChainImage& depthImage = *record.depthImages[depthIndex];
        // Both images stay locked for the whole render of the eye.
        colour.lock();
        depthImage.lock();
        frameBuffer->attachColour(0, colour.texture);
        frameBuffer->attachDepth(depthImage.texture);
        renderEye();
        colour.unlock();
        depthImage.unlock();
    }
    // An image acquired is given back whether or not the eye could be drawn.
    if (colourHeld) xrReleaseSwapchainImage(record.colour, nullptr);
    if (depthHeld) xrReleaseSwapchainImage(record.depth, nullptr);
    // Releasing images may change OpenGL state, so the cache is dropped again.
    forgetGLState();
    return drawable;
}

void OpenXR::renderEye() {
    // The camera is set every eye, since drawEye changed its angles and transform.
    chain->setCamera(camera);
    chain->execute(frameBuffer, scene, *queue);
}

// ---- Shut-down ----

void OpenXR::destroyXr() {
    // Returns at once when there is no instance, so a later call, as from the destructor after a
    // failed initialise, does nothing.
    if (!xr->instance) return;
    for (Xr::Swapchain& record : xr->swapchains) {
        // The wrapped textures are dropped before the swapchains that own their images are
        // destroyed.
        record.colourImages.clear();
        record.depthImages.clear();
        if (record.colour) xrDestroySwapchain(record.colour);
        if (record.depth) xrDestroySwapchain(record.depth);
    }
    xr->swapchains.clear();
    // Actions are destroyed before the spaces, session and instance they depend on.
    destroyActions();
    if (xr->viewSpace) xrDestroySpace(xr->viewSpace);
    if (xr->playSpace) xrDestroySpace(xr->playSpace);
    if (xr->session) xrDestroySession(xr->session);
    // Destroying the instance ends everything still made from it; the state is then reset so
    // isAvailable reports false.
    xrDestroyInstance(xr->instance);
    *xr = Xr();
    // The runtime deleted its images on the engine's context, which may have been bound.
    lumtar::GLState::forget();
}
