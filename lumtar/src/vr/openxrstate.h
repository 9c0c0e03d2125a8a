#pragma once
// The OpenXR objects behind the OpenXR component, shared by its sources, and the actions the
// controllers read.

#include "lumtar/vr/openxr.h"
#include "lumtar/vr/swapchainimage.h"

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr_platform.h>

#include <memory>
#include <vector>

namespace vr {

constexpr int HandCount = 2; // left, then right

// The game's actions, in the order they are made.
enum Action : int {
    AimPose,
    GripPose,
    TriggerValue,
    GripValue,
    StickX,
    StickY,
    StickPress,
    PadX,
    PadY,
    PadTouch,
    PadPress,
    SystemButton,
    AButton,
    BButton,
    Haptics,
    ActionCount
};

// What the controllers read through; the component empties it when its session goes, after
// which the controllers read nothing.
struct Actions {
    XrSession session = XR_NULL_HANDLE;
    XrPath hands[HandCount] = {XR_NULL_PATH, XR_NULL_PATH};
    XrAction actions[ActionCount] = {};
};

} // namespace vr

struct OpenXR::Xr {
    struct Swapchain {
        int32_t width = 0, height = 0;
        XrSwapchain colour = XR_NULL_HANDLE, depth = XR_NULL_HANDLE;
        std::vector<std::unique_ptr<xr::SwapChainImage>> colourImages, depthImages;
    };
    struct Hand {
        XrSpace space = XR_NULL_HANDLE; // at the grip
        XrHandTrackerEXT tracker = XR_NULL_HANDLE;
        XrHandJointLocationEXT joints[XR_HAND_JOINT_COUNT_EXT] = {};
        int poseIndex = 0;
    };

    XrInstance instance = XR_NULL_HANDLE;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    XrSession session = XR_NULL_HANDLE;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN; // of the last state change
    bool running = false;                            // begun and not yet ended
    bool lost = false;                               // the instance is gone: nothing more to call
    XrSpace playSpace = XR_NULL_HANDLE, viewSpace = XR_NULL_HANDLE;
    std::vector<XrViewConfigurationView> viewConfigurations;
    std::vector<XrView> views;
    XrEnvironmentBlendMode blendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    std::vector<Swapchain> swapchains;
    // The projection layer's views, one per swapchain record, each with its depth.
    std::vector<XrCompositionLayerProjectionView> projected;
    std::vector<XrCompositionLayerDepthInfoKHR> depthInfos;

    PFN_xrCreateHandTrackerEXT createHandTracker = nullptr;
    PFN_xrDestroyHandTrackerEXT destroyHandTracker = nullptr;
    PFN_xrLocateHandJointsEXT locateHandJoints = nullptr;

    XrActionSet actionSet = XR_NULL_HANDLE;
    std::shared_ptr<vr::Actions> actions; // null until the actions exist
    Hand hands[vr::HandCount];

    template <class F> F function(const char* name) const {
        PFN_xrVoidFunction found = nullptr;
        if (XR_FAILED(xrGetInstanceProcAddr(instance, name, &found))) return nullptr;
        return reinterpret_cast<F>(found);
    }
};
