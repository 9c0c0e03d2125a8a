// The control API of the OpenXR test runtime (see xrtest.h): each function takes the runtime's
// lock, so tests may call them between, or even during, the application's OpenXR calls.
#include "runtime.h"

#include <algorithm>

using namespace xrtest;

// Exports each control function with C linkage, so its name is not mangled, and with default
// visibility, so tests can link to it even if the library hides its other symbols by default.
#define XRTEST_API extern "C" __attribute__((visibility("default")))

namespace {
// The mutex is recursive, so a control function called on a thread that already holds the lock
// does not deadlock. This includes a call made from inside the runtime's own OpenXR handling. The
// lock is held until the returned guard goes out of scope at the end of the caller.
std::unique_lock<std::recursive_mutex> locked() { return std::unique_lock(runtime().mutex); }

// Looks up the stored id of the newest session. The result is null when no session has been
// created or that session's object no longer exists.
Session* newestSession() { return runtime().find<Session>(runtime().newestSession); }
} // namespace

// ---- Scenario ----

XRTEST_API void xrtest_reset(void) {
    auto lock = locked();
    runtime().reset();
}

// Replaces the whole extension list rather than adding to it, so a count of zero leaves the list
// empty.
XRTEST_API void xrtest_set_extensions(const char* const* names, uint32_t count) {
    auto lock = locked();
    runtime().scenario.extensions.assign(names, names + count);
}

XRTEST_API void xrtest_set_api_versions(XrVersion min, XrVersion max) {
    auto lock = locked();
    runtime().scenario.minVersion = min;
    runtime().scenario.maxVersion = max;
}

XRTEST_API void xrtest_set_headset_present(XrBool32 present) {
    auto lock = locked();
    runtime().scenario.headset = present;
}

XRTEST_API void xrtest_set_hand_tracking_supported(XrBool32 supported) {
    auto lock = locked();
    runtime().scenario.handTracking = supported;
}

XRTEST_API void xrtest_set_swapchain_formats(const int64_t* formats, uint32_t count) {
    auto lock = locked();
    runtime().scenario.formats.assign(formats, formats + count);
}

XRTEST_API void xrtest_set_view_size(uint32_t width, uint32_t height) {
    auto lock = locked();
    runtime().scenario.viewWidth = width;
    runtime().scenario.viewHeight = height;
}

// A count of zero removes any injection for that function. Any other count replaces an earlier
// entry for the same function name with this result and count.
XRTEST_API void xrtest_inject_result(const char* function, XrResult result, uint32_t times) {
    auto lock = locked();
    auto& injected = runtime().scenario.injected;
    if (times == 0)
        injected.erase(function);
    else
        injected[function] = {result, times};
}

// ---- Session script ----

XRTEST_API void xrtest_clear_script(void) {
    // Zeroes framesSinceStep together with the script, so the counter does not carry over from
    // steps that were cleared.
    auto lock = locked();
    runtime().scenario.script.clear();
    runtime().scenario.framesSinceStep = 0;
}

XRTEST_API void xrtest_script_state(XrSessionState state, uint32_t after_frames) {
    auto lock = locked();
    // Steps are appended and kept in call order. Each step stores its kind, a target state, a
    // lost-event count and its after_frames delay. Kinds that do not use a field pass UNKNOWN or 0
    // for it.
    runtime().scenario.script.push_back({ScriptStep::State, state, 0, after_frames});
}

XRTEST_API void xrtest_script_instance_loss(uint32_t after_frames) {
    auto lock = locked();
    runtime().scenario.script.push_back(
        {ScriptStep::InstanceLoss, XR_SESSION_STATE_UNKNOWN, 0, after_frames});
}

XRTEST_API void xrtest_script_events_lost(uint32_t lost_count, uint32_t after_frames) {
    auto lock = locked();
    runtime().scenario.script.push_back(
        {ScriptStep::EventsLost, XR_SESSION_STATE_UNKNOWN, lost_count, after_frames});
}

XRTEST_API void xrtest_script_profile_changed(uint32_t after_frames) {
    auto lock = locked();
    runtime().scenario.script.push_back(
        {ScriptStep::ProfileChanged, XR_SESSION_STATE_UNKNOWN, 0, after_frames});
}

XRTEST_API XrSessionState xrtest_session_state(void) {
    auto lock = locked();
    const Session* session = newestSession();
    // Reports UNKNOWN when no session exists, which is the same value an unset state would give.
    return session ? session->state : XR_SESSION_STATE_UNKNOWN;
}

// ---- Tracking ----

XRTEST_API void xrtest_set_head(const XrPosef* pose, XrSpaceLocationFlags flags) {
    auto lock = locked();
    runtime().scenario.head = {*pose, flags};
}

XRTEST_API void xrtest_set_view(uint32_t view, const XrPosef* pose_in_head, const XrFovf* fov) {
    auto lock = locked();
    // A view index of ViewCount or above is ignored without any report, so neither the pose nor
    // the FOV changes.
    if (view >= ViewCount) return;
    runtime().scenario.eyes[view] = *pose_in_head;
    runtime().scenario.fovs[view] = *fov;
}

XRTEST_API void xrtest_set_pose(const char* path, const XrPosef* pose, XrSpaceLocationFlags flags) {
    auto lock = locked();
    // Keyed by path text, so a second call with the same path overwrites the pose and flags.
    runtime().scenario.poses[path] = {*pose, flags};
}

XRTEST_API void xrtest_set_input(const char* path, float value) {
    auto lock = locked();
    runtime().scenario.inputs[path] = value;
}

XRTEST_API void xrtest_set_hand_joints(XrHandEXT hand, XrBool32 active,
                                       const XrHandJointLocationEXT* joints) {
    auto lock = locked();
    // Any hand value other than left or right is ignored. Left is stored in slot 0 and right in
    // slot 1.
    if (hand != XR_HAND_LEFT_EXT && hand != XR_HAND_RIGHT_EXT) return;
    Scenario::Hand& record = runtime().scenario.hands[hand == XR_HAND_LEFT_EXT ? 0 : 1];
    record.active = active;
    // joints must point to at least XR_HAND_JOINT_COUNT_EXT entries, because that many are always
    // copied.
    std::copy(joints, joints + XR_HAND_JOINT_COUNT_EXT, record.joints);
}

// ---- Controllers ----

XRTEST_API void xrtest_set_profile_paths(const char* profile, const char* hand, const char* const* components,
                                         uint32_t count) {
    auto lock = locked();
    auto& profiles = runtime().scenario.profiles;
    auto found =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.path == profile; });
    // Creates an empty entry for a profile seen for the first time, so the loop below has an entry
    // to fill.
    if (found == profiles.end()) found = profiles.insert(profiles.end(), Profile{profile, {}});
    // Only a hand string that exactly matches one of HandPaths is updated. An unknown hand string
    // leaves both component lists unchanged.
    for (uint32_t index = 0; index < HandCount; ++index)
        if (std::strcmp(hand, HandPaths[index]) == 0)
            found->components[index].assign(components, components + count);
    // Removes a profile once both hands have no components. Example: calling with count 0 for each
    // hand in turn deletes the profile. A new profile given an unmatched hand is removed again
    // straight away.
    if (found->components[0].empty() && found->components[1].empty()) profiles.erase(found);
}

XRTEST_API void xrtest_set_held_profile(const char* profile) {
    auto lock = locked();
    runtime().scenario.heldProfile = profile;
}

// ---- Records ----

XRTEST_API void xrtest_clear_records(void) {
    auto lock = locked();
    runtime().records = Records();
}

XRTEST_API uint32_t xrtest_calls(uint32_t first, XrTestCall* calls, uint32_t capacity) {
    auto lock = locked();
    const Records& records = runtime().records;
    // Calls that were dropped still count toward the total, so call indices stay the same after
    // older records are discarded.
    const uint32_t total = records.droppedCalls + uint32_t(records.calls.size());
    for (uint32_t i = 0; i < capacity && first + i < total; ++i) {
        const uint32_t index = first + i;
        // Dropped indices are filled with an empty name and XR_SUCCESS. Example: droppedCalls=3,
        // two stored calls, first=2, capacity=10 gives total 5. Index 2 is a placeholder, and
        // indices 3 and 4 are calls[0] and calls[1].
        calls[i] = index < records.droppedCalls ? XrTestCall{"", XR_SUCCESS}
                                                : records.calls[index - records.droppedCalls];
    }
    // Returns the total even when fewer entries were written, so a caller can pass capacity 0 to
    // learn the size first.
    return total;
}

XRTEST_API uint32_t xrtest_live_handles(XrObjectType type) {
    auto lock = locked();
    uint32_t count = 0;
    for (const auto& [id, object] : runtime().objects)
        if (type == XR_OBJECT_TYPE_UNKNOWN || object->type == type) ++count;
    return count;
}

XRTEST_API uint32_t xrtest_orphaned_handles(void) {
    auto lock = locked();
    return runtime().orphaned;
}

XRTEST_API uint32_t xrtest_suggested_bindings(const char* profile, XrTestBinding* bindings,
                                              uint32_t capacity) {
    auto lock = locked();
    const auto& all = runtime().records.bindings;
    const auto found = all.find(profile);
    // A profile with no recorded bindings yields 0 and nothing is written.
    if (found == all.end()) return 0;
    std::copy_n(found->second.begin(), std::min<size_t>(capacity, found->second.size()), bindings);
    // Returns the full number of bindings even when capacity cut off the copy.
    return uint32_t(found->second.size());
}

XRTEST_API const char* xrtest_current_profile(const char* hand) {
    auto lock = locked();
    const Session* session = newestSession();
    // The loop never runs without a session, so the function falls through to the empty string.
    for (uint32_t index = 0; session && index < HandCount; ++index) {
        if (std::strcmp(hand, HandPaths[index]) != 0) continue;
        const std::string* path = runtime().instanceOf(session)->pathText(session->profiles[index]);
        // A hand that matches no entry in HandPaths, or a profile path that does not resolve to
        // text, also gives the empty string.
        if (path) return path->c_str();
    }
    return "";
}

XRTEST_API uint32_t xrtest_haptics(XrTestHaptic* pulses, uint32_t capacity) {
    auto lock = locked();
    const auto& haptics = runtime().records.haptics;
    // Copies the oldest pulses first, up to capacity, and returns the full count, following the
    // same pattern as xrtest_suggested_bindings.
    std::copy_n(haptics.begin(), std::min<size_t>(capacity, haptics.size()), pulses);
    return uint32_t(haptics.size());
}

XRTEST_API uint32_t xrtest_frame_count(void) {
    auto lock = locked();
    const Records& records = runtime().records;
    // Like call indices, frame numbers include dropped frames, so a frame keeps the same number
    // after older records are discarded.
    return records.droppedFrames + uint32_t(records.frames.size());
}

namespace {
const FrameRecord* findFrame(uint32_t frame) {
    const Records& records = runtime().records;
    // The first test keeps the unsigned subtraction from wrapping. Example: droppedFrames=4 with
    // three stored frames makes 4 to 6 valid. Frame 2 fails the first test, and frame 7 gives
    // 7-4=3, which is not below 3.
    if (frame < records.droppedFrames || frame - records.droppedFrames >= records.frames.size())
        return nullptr;
    return &records.frames[frame - records.droppedFrames];
}
} // namespace

XRTEST_API XrBool32 xrtest_frame(uint32_t frame, XrTestFrame* record) {
    auto lock = locked();
    const FrameRecord* found = findFrame(frame);
    if (!found) return XR_FALSE;
    *record = found->frame;
    return XR_TRUE;
}

XRTEST_API XrBool32 xrtest_frame_layer(uint32_t frame, uint32_t layer, XrTestLayer* record) {
    auto lock = locked();
    const FrameRecord* found = findFrame(frame);
    // A layer index at or beyond the recorded layer count fails in the same way as an unknown
    // frame.
    if (!found || layer >= found->layers.size()) return XR_FALSE;
    *record = found->layers[layer];
    return XR_TRUE;
}

// ---- Swapchains ----

XRTEST_API uint32_t xrtest_swapchains(XrSwapchain* swapchains, uint32_t capacity) {
    auto lock = locked();
    uint32_t count = 0;
    for (const auto& [id, object] : runtime().objects) {
        if (object->type != XR_OBJECT_TYPE_SWAPCHAIN) continue;
        // Every swapchain is counted, but only the first capacity handles are written, so the
        // return value can be larger than capacity.
        if (count < capacity) swapchains[count] = handleOf<XrSwapchain>(id);
        ++count;
    }
    return count;
}

XRTEST_API XrBool32 xrtest_swapchain_info(XrSwapchain handle, XrTestSwapchainInfo* info) {
    auto lock = locked();
    const Swapchain* swapchain = runtime().find<Swapchain>(idOf(handle));
    // An unknown or destroyed handle leaves info untouched.
    if (!swapchain) return XR_FALSE;
    const XrSwapchainCreateInfo& made = swapchain->info;
    *info = {made.format,
             made.width,
             made.height,
             made.sampleCount,
             made.arraySize,
             made.mipCount,
             made.usageFlags,
             uint32_t(swapchain->textures.size()),
             swapchain->lastReleased,
             swapchain->releaseCount};
    return XR_TRUE;
}

XRTEST_API size_t xrtest_read_image(XrSwapchain swapchain, uint32_t image, uint32_t gl_format,
                                    uint32_t gl_type, void* pixels, size_t size) {
    auto lock = locked();
    // Holds the lock for the whole read, so the swapchain cannot change while readImage copies its
    // pixels.
    return readImage(swapchain, image, gl_format, gl_type, pixels, size);
}
