#pragma once
// The OpenXR test runtime (support/xrruntime/) as tests reach it: opened with dlopen for its
// control API, with XR_RUNTIME_JSON pointed at its manifest so that the OpenXR loader loads the
// same library. The library stays loaded for the whole process, and so does its scenario.
//
//   lumtar::test::XrRuntime& xr = lumtar::test::XrRuntime::get();
//   ASSERT_TRUE(xr.isOpen()) << xr.error();
//   xr.reset();
//   xr.setHeadsetPresent(XR_FALSE);
//
// The members are the control functions of xrtest.h, named without their prefix.

#include "support/xrruntime/xrtest.h"

#include "lumtar/core/window.h"

#include <string>
#include <vector>

namespace lumtar::test {

// clang-format off
#define LUMTAR_XR_CONTROL(X)                                                                      \
    X(reset, xrtest_reset)                                                                        \
    X(setExtensions, xrtest_set_extensions)                                                       \
    X(setApiVersions, xrtest_set_api_versions)                                                    \
    X(setHeadsetPresent, xrtest_set_headset_present)                                              \
    X(setHandTrackingSupported, xrtest_set_hand_tracking_supported)                               \
    X(setSwapchainFormats, xrtest_set_swapchain_formats)                                          \
    X(setViewSize, xrtest_set_view_size)                                                          \
    X(injectResult, xrtest_inject_result)                                                         \
    X(clearScript, xrtest_clear_script)                                                           \
    X(scriptState, xrtest_script_state)                                                           \
    X(scriptInstanceLoss, xrtest_script_instance_loss)                                            \
    X(scriptEventsLost, xrtest_script_events_lost)                                                \
    X(scriptProfileChanged, xrtest_script_profile_changed)                                        \
    X(sessionState, xrtest_session_state)                                                         \
    X(setHead, xrtest_set_head)                                                                   \
    X(setView, xrtest_set_view)                                                                   \
    X(setPose, xrtest_set_pose)                                                                   \
    X(setInput, xrtest_set_input)                                                                 \
    X(setHandJoints, xrtest_set_hand_joints)                                                      \
    X(setProfilePaths, xrtest_set_profile_paths)                                                  \
    X(setHeldProfile, xrtest_set_held_profile)                                                    \
    X(clearRecords, xrtest_clear_records)                                                         \
    X(calls, xrtest_calls)                                                                        \
    X(liveHandles, xrtest_live_handles)                                                           \
    X(orphanedHandles, xrtest_orphaned_handles)                                                   \
    X(suggestedBindings, xrtest_suggested_bindings)                                               \
    X(currentProfile, xrtest_current_profile)                                                     \
    X(haptics, xrtest_haptics)                                                                    \
    X(frameCount, xrtest_frame_count)                                                             \
    X(frame, xrtest_frame)                                                                        \
    X(frameLayer, xrtest_frame_layer)                                                             \
    X(swapchains, xrtest_swapchains)                                                              \
    X(swapchainInfo, xrtest_swapchain_info)                                                       \
    X(readImage, xrtest_read_image)
// clang-format on

class XrRuntime {
public:
    // Opens the runtime on first use.
    static XrRuntime& get();
    bool isOpen() const { return open; }
    const std::string& error() const { return failure; }

#define LUMTAR_XR_MEMBER(member, function) decltype(&function) member = nullptr;
    LUMTAR_XR_CONTROL(LUMTAR_XR_MEMBER)
#undef LUMTAR_XR_MEMBER

    // The functions called since call `first`, by name.
    std::vector<std::string> calledFunctions(uint32_t first = 0) const;
    std::vector<XrTestBinding> bindings(const char* profile) const;
    std::vector<XrTestHaptic> hapticPulses() const;
    std::vector<XrSwapchain> liveSwapchains() const;

private:
    XrRuntime();
    bool open = false;
    std::string failure;
};

// The engine's window with its GLX context, made once for the process (the runtime's sessions
// need one; run under X11).
SDLWindow& xrWindow();

} // namespace lumtar::test
