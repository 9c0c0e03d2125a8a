#pragma once
// The control API of the OpenXR test runtime (liblumtar_xr_runtime.so).
//
// The runtime is an OpenXR runtime in its own right: the loader finds it through the manifest
// named by XR_RUNTIME_JSON and applications reach it with plain OpenXR calls. Tests reach these
// functions with dlopen/dlsym on the same library (tests/support/xrruntime.h wraps that), to set
// the scenario before the application runs and to read what the application did afterwards.
//
// The scenario is process-wide and survives instances: set it before xrCreateInstance. Records
// (calls, frames, bindings, haptic pulses) accumulate until xrtest_reset or xrtest_clear_records.
// Every function here may be called from any thread; they serialise with the runtime's entries.
//
// As a real runtime may, xrCreateSwapchain, xrBeginFrame, xrEndFrame and the swapchain image
// calls (acquire, wait, release) work on the application's OpenGL context and leave its state
// changed: frame buffer, vertex array, program, texture units and their textures, viewport,
// blending, depth test and depth writes, the scissor test and the line width.
//
// Sections: scenario, session script, tracking, controllers, records, swapchains.

#include <openxr/openxr.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Scenario ----

// Back to the defaults, forgetting every record. Handles still live stay valid.
//   extensions: XR_KHR_opengl_enable, XR_EXT_debug_utils, XR_KHR_composition_layer_depth,
//               XR_EXT_hand_tracking; hand tracking supported by the system
//   API versions 1.0.0 to 1.0.x (any patch); a headset present; one OPAQUE blend mode
//   two views of 64 x 48 (maximum 1024 x 1024), one sample; three images per swapchain
//   formats GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA16F, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT24,
//           GL_DEPTH_COMPONENT16
//   head at the origin, eyes 32 mm either side, 45 degrees each way, all location bits set
//   controllers: the interaction profiles' real component paths; the user holds Valve Index
//   controllers; grips and aims at (-0.2, -0.3, -0.4) left and (0.2, -0.3, -0.4) right
//   the default script (below)
void xrtest_reset(void);
// The instance extensions the runtime offers, in listing order.
void xrtest_set_extensions(const char* const* names, uint32_t count);
// Instances asking for a version outside [min, max] are refused (XR_ERROR_API_VERSION_UNSUPPORTED).
void xrtest_set_api_versions(XrVersion min, XrVersion max);
// Without a headset xrGetSystem answers XR_ERROR_FORM_FACTOR_UNAVAILABLE.
void xrtest_set_headset_present(XrBool32 present);
// What XrSystemHandTrackingPropertiesEXT reports; without it hand trackers are refused.
void xrtest_set_hand_tracking_supported(XrBool32 supported);
// The swapchain formats (OpenGL internal formats), in listing order.
void xrtest_set_swapchain_formats(const int64_t* formats, uint32_t count);
// The recommended size of both views.
void xrtest_set_view_size(uint32_t width, uint32_t height);
// The next `times` calls of the named entry point ("xrCreateInstance") do nothing but answer
// `result`. Calling it again for the same entry replaces the earlier request.
void xrtest_inject_result(const char* function, XrResult result, uint32_t times);

// ---- Session script ----
// The runtime's events come from a script: a queue of steps, each taken once `after_frames`
// frames have ended (xrEndFrame) since the previous step and once the session allows it:
// READY needs a session that is not running; SYNCHRONIZED, VISIBLE, FOCUSED and STOPPING a
// running one; IDLE after STOPPING and EXITING an ended one. A step taken queues its event.
// The default script: IDLE, READY, SYNCHRONIZED, VISIBLE after 1 frame, FOCUSED after 1 more,
// STOPPING after 30 more, IDLE, EXITING. xrRequestExitSession replaces the rest of the script
// with STOPPING, IDLE, EXITING.
void xrtest_clear_script(void);
void xrtest_script_state(XrSessionState state, uint32_t after_frames);
// XrEventDataInstanceLossPending; once the application has read it, calls on the instance and
// everything in it answer XR_ERROR_INSTANCE_LOST.
void xrtest_script_instance_loss(uint32_t after_frames);
void xrtest_script_events_lost(uint32_t lost_count, uint32_t after_frames);
// Picks the sessions' interaction profiles again from the held one and reports the change.
void xrtest_script_profile_changed(uint32_t after_frames);
// The state of the newest session (XR_SESSION_STATE_UNKNOWN without one), as last queued.
XrSessionState xrtest_session_state(void);

// ---- Tracking ----
// The head (the VIEW space) in the LOCAL and STAGE spaces, which share their origin.
void xrtest_set_head(const XrPosef* pose, XrSpaceLocationFlags flags);
// View 0 (left) or 1 (right): its pose in the head's space and its field of view.
void xrtest_set_view(uint32_t view, const XrPosef* pose_in_head, const XrFovf* fov);
// A pose input such as "/user/hand/left/input/grip/pose", in the LOCAL space.
void xrtest_set_pose(const char* path, const XrPosef* pose, XrSpaceLocationFlags flags);
// A float or boolean input such as "/user/hand/right/input/trigger/value" or ".../a/click"
// (1 pressed, 0 released); actions see it from the next xrSyncActions.
void xrtest_set_input(const char* path, float value);
// One hand's 26 joints (XR_HAND_JOINT_COUNT_EXT), in the LOCAL space, and whether it is tracked.
void xrtest_set_hand_joints(XrHandEXT hand, XrBool32 active, const XrHandJointLocationEXT* joints);

// ---- Controllers ----
// The component paths ("input/trigger/value") a profile offers on one hand ("/user/hand/left").
// A suggestion naming any other path on that hand is refused whole. A count of 0 takes the hand
// out of the profile; a profile with no hands left is unknown and refused outright.
void xrtest_set_profile_paths(const char* profile, const char* hand, const char* const* components,
                              uint32_t count);
// The controllers the user holds. Attaching picks it when the application suggested bindings for
// it, else the first suggested profile the runtime knows.
void xrtest_set_held_profile(const char* profile);

// ---- Records ----
typedef struct XrTestCall {
    const char* function; // "xrCreateSession"
    XrResult result;
} XrTestCall;

typedef struct XrTestBinding {
    char action[XR_MAX_ACTION_NAME_SIZE];
    char path[XR_MAX_PATH_LENGTH];
} XrTestBinding;

typedef struct XrTestHaptic {
    char action[XR_MAX_ACTION_NAME_SIZE];
    char subaction_path[XR_MAX_PATH_LENGTH]; // "" when none was given
    XrDuration duration;
    float frequency;
    float amplitude;
} XrTestHaptic;

typedef struct XrTestSubImage {
    XrSwapchain swapchain;
    XrRect2Di rect;
    uint32_t array_index;
    uint32_t image; // the image the swapchain had last released when the frame ended
} XrTestSubImage;

typedef struct XrTestView {
    XrPosef pose;
    XrFovf fov;
    XrTestSubImage colour;
    XrBool32 has_depth;
    XrTestSubImage depth;
    float min_depth, max_depth, near_z, far_z;
} XrTestView;

typedef struct XrTestLayer {
    XrStructureType type; // XR_TYPE_COMPOSITION_LAYER_PROJECTION
    XrCompositionLayerFlags flags;
    XrSpace space;
    uint32_t view_count;
    XrTestView views[2];
} XrTestLayer;

typedef struct XrTestFrame {
    XrTime display_time;
    XrEnvironmentBlendMode blend_mode;
    XrSessionState state; // the session's state when the frame ended
    uint32_t layer_count;
} XrTestFrame;

// Forgets the calls, frames, bindings and haptic pulses recorded so far.
void xrtest_clear_records(void);
// The calls into the runtime, oldest first (the newest 65536 are kept). Returns the number
// recorded; fills at most `capacity`, starting at call `first`.
uint32_t xrtest_calls(uint32_t first, XrTestCall* calls, uint32_t capacity);
// Handles of one type (XR_OBJECT_TYPE_UNKNOWN: of every type) that are alive.
uint32_t xrtest_live_handles(XrObjectType type);
// Handles that died with their parent (a swapchain left to xrDestroySession ...) rather than
// being destroyed by the application.
uint32_t xrtest_orphaned_handles(void);
// The bindings last accepted for a profile, in the order suggested; returns their number.
uint32_t xrtest_suggested_bindings(const char* profile, XrTestBinding* bindings, uint32_t capacity);
// The interaction profile a hand of the newest session uses ("" when none).
const char* xrtest_current_profile(const char* hand);
uint32_t xrtest_haptics(XrTestHaptic* pulses, uint32_t capacity);
// Frames ended (xrEndFrame succeeded) since the records were cleared; the newest 1024 are kept.
uint32_t xrtest_frame_count(void);
XrBool32 xrtest_frame(uint32_t frame, XrTestFrame* record);
XrBool32 xrtest_frame_layer(uint32_t frame, uint32_t layer, XrTestLayer* record);

// ---- Swapchains ----
typedef struct XrTestSwapchainInfo {
    int64_t format;
    uint32_t width, height, sample_count, array_size, mip_count;
    XrSwapchainUsageFlags usage;
    uint32_t image_count;
    int32_t last_released; // -1 before the first release
    uint32_t release_count;
} XrTestSwapchainInfo;

// The live swapchains in creation order; returns their number.
uint32_t xrtest_swapchains(XrSwapchain* swapchains, uint32_t capacity);
XrBool32 xrtest_swapchain_info(XrSwapchain swapchain, XrTestSwapchainInfo* info);
// Reads array layer 0 of one image with glGetTextureSubImage in the current OpenGL context,
// which must be the session's, as `gl_format` and `gl_type` (GL_RGBA and GL_UNSIGNED_BYTE,
// GL_RGBA and GL_FLOAT, GL_DEPTH_COMPONENT and GL_FLOAT ...), rows bottom up. Returns the bytes
// the image takes (whatever `size` is); 0 when it cannot be read. Writes only when `size` holds it.
size_t xrtest_read_image(XrSwapchain swapchain, uint32_t image, uint32_t gl_format, uint32_t gl_type,
                         void* pixels, size_t size);

#ifdef __cplusplus
}
#endif
