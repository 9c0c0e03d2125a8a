// The OpenXR component's actions: the game's action set with its bindings for the common
// controllers, the hand controllers as joysticks, their haptics, the grip poses and the tracked
// hand joints.
//
// Sections: actions and bindings, controllers, poses and joints.
#include "lumtar/core/game.h"
#include "lumtar/core/input.h"
#include "vr/openxrstate.h"
#include "vr/xrcontroller.h"

#include <cstdio>
#include <cstring>

// OpenXR structures are made the OpenXR way: their type named, everything else zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using vr::Action;

// ---- Actions and bindings ----

struct ActionInfo {
    // Copied into the action's name with snprintf, so a name longer than that buffer is cut short.
    const char* name;
    const char* localizedName;
    XrActionType type;
};

// In the order of vr::Action.
constexpr ActionInfo ActionTable[vr::ActionCount] = {
    {"aim_pose", "Aim Pose", XR_ACTION_TYPE_POSE_INPUT},
    {"grip_pose", "Grip Pose", XR_ACTION_TYPE_POSE_INPUT},
    {"trigger_value", "Trigger Value", XR_ACTION_TYPE_FLOAT_INPUT},
    {"grip_value", "Grip Value", XR_ACTION_TYPE_FLOAT_INPUT},
    {"stick_x", "Thumbstick X", XR_ACTION_TYPE_FLOAT_INPUT},
    {"stick_y", "Thumbstick Y", XR_ACTION_TYPE_FLOAT_INPUT},
    {"stick_press", "Thumbstick Press", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"pad_x", "Trackpad X", XR_ACTION_TYPE_FLOAT_INPUT},
    {"pad_y", "Trackpad Y", XR_ACTION_TYPE_FLOAT_INPUT},
    {"pad_touch", "Trackpad Touch", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"pad_press", "Trackpad Press", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"system", "System", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"a", "A", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"b", "B", XR_ACTION_TYPE_BOOLEAN_INPUT},
    {"haptics", "Buzz", XR_ACTION_TYPE_VIBRATION_OUTPUT},
};

// Hand 0 is left and 1 is right throughout. These serve both as the actions' subaction paths and
// as the prefix of every binding path.
const char* const HandPaths[vr::HandCount] = {"/user/hand/left", "/user/hand/right"};

// One action's input path on a controller; a left path of null is the same as the right one.
struct Binding {
    Action action;
    const char* path;
    // Read only for hand 0. The right hand always uses path.
    const char* leftPath = nullptr;
};

struct ProfileBindings {
    const char* profile;
    // Each binding becomes two suggested bindings, one per hand.
    std::vector<Binding> bindings;
};

// The controllers the game knows, in the order their bindings are suggested. Where a control is
// missing on one hand, or is a button where the game reads a value, the nearest control that
// device has stands in, as a runtime refuses a whole profile over one path it does not have:
// Touch's left controller has x, y and menu where the right one has a, b and system; the Vive
// and Windows Mixed Reality controllers have a squeeze button, not a squeeze value.
const std::vector<ProfileBindings>& profileBindings() {
    // Built once, on the first call. It stays the same for the rest of the process.
    static const std::vector<ProfileBindings> profiles = {
        {"/interaction_profiles/khr/simple_controller",
         {{vr::AimPose, "input/aim/pose"},
          {vr::GripPose, "input/grip/pose"},
          {vr::TriggerValue, "input/select/click"},
          {vr::SystemButton, "input/menu/click"},
          {vr::Haptics, "output/haptic"}}},
        {"/interaction_profiles/valve/index_controller",
         {{vr::AimPose, "input/aim/pose"},
          {vr::GripPose, "input/grip/pose"},
          {vr::TriggerValue, "input/trigger/value"},
          {vr::GripValue, "input/squeeze/value"},
          {vr::StickX, "input/thumbstick/x"},
          {vr::StickY, "input/thumbstick/y"},
          {vr::StickPress, "input/thumbstick/click"},
          {vr::PadX, "input/trackpad/x"},
          {vr::PadY, "input/trackpad/y"},
          {vr::PadTouch, "input/trackpad/touch"},
          {vr::PadPress, "input/trackpad/force"},
          {vr::SystemButton, "input/system/click"},
          {vr::BButton, "input/b/click"},
          {vr::AButton, "input/a/click"},
          {vr::Haptics, "output/haptic"}}},
        {"/interaction_profiles/oculus/touch_controller",
         {{vr::AimPose, "input/aim/pose"},
          {vr::GripPose, "input/grip/pose"},
          {vr::TriggerValue, "input/trigger/value"},
          {vr::GripValue, "input/squeeze/value"},
          {vr::StickX, "input/thumbstick/x"},
          {vr::StickY, "input/thumbstick/y"},
          {vr::StickPress, "input/thumbstick/click"},
          {vr::SystemButton, "input/system/click", "input/menu/click"},
          {vr::BButton, "input/b/click", "input/y/click"},
          {vr::AButton, "input/a/click", "input/x/click"},
          {vr::Haptics, "output/haptic"}}},
        {"/interaction_profiles/htc/vive_controller",
         {{vr::AimPose, "input/aim/pose"},
          {vr::GripPose, "input/grip/pose"},
          {vr::TriggerValue, "input/trigger/value"},
          {vr::GripValue, "input/squeeze/click"},
          {vr::PadX, "input/trackpad/x"},
          {vr::PadY, "input/trackpad/y"},
          {vr::PadTouch, "input/trackpad/touch"},
          {vr::PadPress, "input/trackpad/click"},
          {vr::SystemButton, "input/menu/click"},
          {vr::Haptics, "output/haptic"}}},
        {"/interaction_profiles/microsoft/motion_controller",
         {{vr::AimPose, "input/aim/pose"},
          {vr::GripPose, "input/grip/pose"},
          {vr::TriggerValue, "input/trigger/value"},
          {vr::GripValue, "input/squeeze/click"},
          {vr::StickX, "input/thumbstick/x"},
          {vr::StickY, "input/thumbstick/y"},
          {vr::StickPress, "input/thumbstick/click"},
          {vr::PadX, "input/trackpad/x"},
          {vr::PadY, "input/trackpad/y"},
          {vr::PadTouch, "input/trackpad/touch"},
          {vr::PadPress, "input/trackpad/click"},
          {vr::SystemButton, "input/menu/click"},
          {vr::Haptics, "output/haptic"}}},
    };
    return profiles;
}

// The call's result is not checked. The path starts as XR_NULL_PATH.
XrPath toPath(XrInstance instance, const char* text) {
    XrPath path = XR_NULL_PATH;
    xrStringToPath(instance, text, &path);
    return path;
}

// Suggests one profile's bindings for both hands; false when the runtime refused them.
bool suggest(XrInstance instance, const vr::Actions& actions, const ProfileBindings& profile) {
    std::vector<XrActionSuggestedBinding> suggested;
    char path[XR_MAX_PATH_LENGTH];
    for (const Binding& binding : profile.bindings) {
        for (int hand = 0; hand < vr::HandCount; ++hand) {
            // For Touch's AButton this gives "/user/hand/left/input/x/click" for hand 0 and
            // "/user/hand/right/input/a/click" for hand 1.
            const char* component = hand == 0 && binding.leftPath ? binding.leftPath : binding.path;
            std::snprintf(path, sizeof path, "%s/%s", HandPaths[hand], component);
            // actions.actions is indexed by vr::Action, the same order ActionTable gives them.
            suggested.push_back({actions.actions[binding.action], toPath(instance, path)});
        }
    }
    XrInteractionProfileSuggestedBinding info{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    info.interactionProfile = toPath(instance, profile.profile);
    info.countSuggestedBindings = uint32_t(suggested.size());
    info.suggestedBindings = suggested.data();
    // The runtime takes or refuses the profile's list as a whole. That is why every path must
    // exist on the device.
    return XR_SUCCEEDED(xrSuggestInteractionProfileBindings(instance, &info));
}

} // namespace

// Order matters here: the action set first, then the actions, the grip spaces, the suggested
// bindings, and only then the attach. OpenXR refuses suggestions once a session's action sets are
// attached. The vr::Actions is shared with the controllers, so it is published in xr only after
// everything else is set up.
bool OpenXR::createActions() {
    XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
    std::snprintf(setInfo.actionSetName, sizeof setInfo.actionSetName, "gameplay");
    std::snprintf(setInfo.localizedActionSetName, sizeof setInfo.localizedActionSetName, "Gameplay");
    setInfo.priority = 0;
    if (XR_FAILED(xrCreateActionSet(xr->instance, &setInfo, &xr->actionSet))) {
        // The handle is cleared so destroyActions does not destroy it again.
        xr->actionSet = XR_NULL_HANDLE;
        return false;
    }
    auto actions = std::make_shared<vr::Actions>();
    for (int hand = 0; hand < vr::HandCount; ++hand) {
        // poses[0] is the head, so the left hand's pose goes to poses[1] and the right hand's to
        // poses[2].
        xr->hands[hand].poseIndex = hand + 1;
        actions->hands[hand] = toPath(xr->instance, HandPaths[hand]);
    }

    for (int action = 0; action < vr::ActionCount; ++action) {
        XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
        std::snprintf(info.actionName, sizeof info.actionName, "%s", ActionTable[action].name);
        std::snprintf(info.localizedActionName, sizeof info.localizedActionName, "%s",
                      ActionTable[action].localizedName);
        info.actionType = ActionTable[action].type;
        // Every action is made per hand, so a state query or a haptic can pick one hand through
        // subactionPath.
        info.countSubactionPaths = vr::HandCount;
        info.subactionPaths = actions->hands;
        if (XR_FAILED(xrCreateAction(xr->actionSet, &info, &actions->actions[action]))) {
            // Destroying the set also destroys the actions already made in it, so nothing is left
            // half built.
            xrDestroyActionSet(xr->actionSet);
            xr->actionSet = XR_NULL_HANDLE;
            return false;
        }
    }

    for (int hand = 0; hand < vr::HandCount; ++hand) {
        XrActionSpaceCreateInfo info{XR_TYPE_ACTION_SPACE_CREATE_INFO};
        info.action = actions->actions[vr::GripPose];
        info.subactionPath = actions->hands[hand];
        // Identity pose (quaternion x, y, z, w = 0, 0, 0, 1; no offset), so the space is the grip
        // pose itself.
        info.poseInActionSpace = {{0, 0, 0, 1}, {0, 0, 0}};
        xrCreateActionSpace(xr->session, &info, &xr->hands[hand].space);
    }

    // One refused profile is only reported, and the others are still suggested. The printed part
    // starts at the last slash, for example "/vive_controller".
    for (const ProfileBindings& profile : profileBindings())
        if (!suggest(xr->instance, *actions, profile))
            std::printf("Failed profile for %s\n", std::strrchr(profile.profile, '/'));

    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &xr->actionSet;
    xrAttachSessionActionSets(xr->session, &attach);
    // The session is set last. Until then, and again after destroyActions clears it,
    // XRController's update and vibrate return early.
    actions->session = xr->session;
    xr->actions = std::move(actions);
    return true;
}

// Goes through the extension's function pointer in xr. A tracker that fails is left null, and
// locateControllers and destroyActions check for that.
void OpenXR::createHandTrackers() {
    const XrHandEXT sides[vr::HandCount] = {XR_HAND_LEFT_EXT, XR_HAND_RIGHT_EXT};
    for (int hand = 0; hand < vr::HandCount; ++hand) {
        XrHandTrackerCreateInfoEXT info{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
        info.hand = sides[hand];
        info.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
        if (XR_FAILED(xr->createHandTracker(xr->session, &info, &xr->hands[hand].tracker)))
            xr->hands[hand].tracker = XR_NULL_HANDLE;
    }
}

void OpenXR::addControllers() {
    // Without actions or an input system no joysticks are added, and the controller fields keep
    // their earlier values.
    if (!xr->actions || !lumtar::Game::input) return;
    // The right one first: it is the game's pointing hand.
    rightController = lumtar::Game::input->addJoystick(new XRController(xr->actions, 1), -1);
    // Hand 0 is left, the same numbering as HandPaths.
    leftController = lumtar::Game::input->addJoystick(new XRController(xr->actions, 0), -1);
}

void OpenXR::syncActions() {
    // XR_NULL_PATH as the subaction path makes the set active for both hands.
    const XrActiveActionSet active{xr->actionSet, XR_NULL_PATH};
    XrActionsSyncInfo info{XR_TYPE_ACTIONS_SYNC_INFO};
    info.countActiveActionSets = 1;
    info.activeActionSets = &active;
    xrSyncActions(xr->session, &info);
}

// The controllers hold their own shared pointer to the actions and may outlive this call. Clearing
// the session keeps them from querying destroyed handles.
void OpenXR::destroyActions() {
    if (xr->actions) xr->actions->session = XR_NULL_HANDLE; // the controllers read nothing more
    for (Xr::Hand& hand : xr->hands) {
        if (hand.space) xrDestroySpace(hand.space);
        if (hand.tracker && xr->destroyHandTracker) xr->destroyHandTracker(hand.tracker);
        // Resets space, tracker and poseIndex. createActions sets poseIndex again.
        hand = Xr::Hand();
    }
    if (xr->actionSet) xrDestroyActionSet(xr->actionSet);
    xr->actionSet = XR_NULL_HANDLE;
}

// ---- Controllers ----

namespace {
// Joystick axis i reads AxisActions[i]: the stick is axes 0 and 1, trigger 2, grip 3, trackpad 4
// and 5.
constexpr Action AxisActions[] = {vr::StickX,    vr::StickY, vr::TriggerValue,
                                  vr::GripValue, vr::PadX,   vr::PadY};
// Button i sets bit i of buttonBits: A is bit 0, and so on up to System at bit 5.
constexpr Action ButtonActions[] = {vr::AButton,  vr::BButton,  vr::StickPress,
                                    vr::PadTouch, vr::PadPress, vr::SystemButton};
} // namespace

// The six axes and six buttons match the entries of AxisActions and ButtonActions.
XRController::XRController(std::shared_ptr<const vr::Actions> actions, int hand)
    : Joystick(6, 6), hand(hand), actions(std::move(actions)) {
    std::snprintf(name, sizeof name, "XR Controller %s", hand == 0 ? "Left" : "Right");
    // A minimum and maximum for each of the six axes, in order.
    const int32_t ranges[12] = {-AxisMaximum, AxisMaximum, -AxisMaximum, AxisMaximum,
                                -AxisMaximum, AxisMaximum, -AxisMaximum, AxisMaximum,
                                -AxisMaximum, AxisMaximum, -AxisMaximum, AxisMaximum};
    setAxisRanges(6, ranges);
}

bool XRController::update() {
    // With no session the last values and bits stay as they were, and update still reports
    // success.
    if (!actions->session) return true;
    XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
    info.subactionPath = actions->hands[hand];
    for (int axis = 0; axis < 6; ++axis) {
        info.action = actions->actions[AxisActions[axis]];
        XrActionStateFloat state{XR_TYPE_ACTION_STATE_FLOAT}; // a failed query reads 0
        xrGetActionStateFloat(actions->session, &info, &state);
        // A trigger at 0.5 gives AxisMaximum / 2, and a stick at -1 gives -AxisMaximum. Fractions
        // are cut toward zero.
        values[axis] = int32_t(state.currentState * float(AxisMaximum));
    }
    uint32_t bits = 0;
    for (int button = 0; button < 6; ++button) {
        info.action = actions->actions[ButtonActions[button]];
        // Zeroed apart from its type, so a failed query counts as not pressed.
        XrActionStateBoolean state{XR_TYPE_ACTION_STATE_BOOLEAN};
        xrGetActionStateBoolean(actions->session, &info, &state);
        if (state.currentState) bits |= 1u << button;
    }
    // Bits that differ from the last update are marked. For example, 0b001 before and 0b011 now
    // give changedBits 0b010.
    changedBits = bits ^ buttonBits;
    buttonBits = bits;
    return true;
}

void XRController::vibrate(uint32_t duration, float frequency, float amplitude) {
    if (!actions->session) return;
    XrHapticActionInfo info{XR_TYPE_HAPTIC_ACTION_INFO};
    info.action = actions->actions[vr::Haptics];
    info.subactionPath = actions->hands[hand];
    XrHapticVibration vibration{XR_TYPE_HAPTIC_VIBRATION};
    // XrDuration counts nanoseconds, so duration is taken in nanoseconds. Frequency and amplitude
    // pass through unchanged.
    vibration.duration = XrDuration(duration);
    vibration.frequency = frequency;
    vibration.amplitude = amplitude;
    // OpenXR takes every haptic through its base header, and the type field set above tells the
    // runtime which one it is.
    xrApplyHapticFeedback(actions->session, &info, reinterpret_cast<const XrHapticBaseHeader*>(&vibration));
}

// ---- Poses and joints ----

namespace {
// Both the orientation and the position must be valid. A pose with only one of them is not stored.
bool isLocated(XrSpaceLocationFlags flags) {
    constexpr XrSpaceLocationFlags Valid =
        XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT;
    return (flags & Valid) == Valid;
}

// pose must have room for seven floats, in the order w, x, y, z, then position x, y, z.
// getHandJoint returns the same layout.
void storePose(float* pose, const XrPosef& located) {
    const float values[7] = {located.orientation.w, located.orientation.x, located.orientation.y,
                             located.orientation.z, located.position.x,    located.position.y,
                             located.position.z};
    std::memcpy(pose, values, sizeof values);
}
} // namespace

// A pose that cannot be located keeps its value from the last frame. The head goes into poses[0]
// and each hand into poses[poseIndex]. The hands' joints are written straight into hand.joints.
void OpenXR::locateControllers(int64_t displayTime) {
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    if (XR_SUCCEEDED(xrLocateSpace(xr->viewSpace, xr->playSpace, displayTime, &location)) &&
        isLocated(location.locationFlags))
        storePose(poses[0], location.pose);
    for (Xr::Hand& hand : xr->hands) {
        // A hand without a grip space is skipped, joints included.
        if (!hand.space) continue;
        location = {XR_TYPE_SPACE_LOCATION};
        if (XR_SUCCEEDED(xrLocateSpace(hand.space, xr->playSpace, displayTime, &location)) &&
            isLocated(location.locationFlags))
            storePose(poses[hand.poseIndex], location.pose);
        // Joints need both the tracker and the extension's function.
        if (!hand.tracker || !xr->locateHandJoints) continue;
        XrHandJointsLocateInfoEXT info{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
        info.baseSpace = xr->playSpace;
        info.time = displayTime;
        XrHandJointLocationsEXT joints{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
        joints.jointCount = XR_HAND_JOINT_COUNT_EXT;
        joints.jointLocations = hand.joints;
        // The result is not checked, so after a failure the joints may hold last frame's values or
        // whatever the runtime wrote.
        xr->locateHandJoints(hand.tracker, &info, &joints);
    }
}

lumtar::Joystick* OpenXR::getController(int hand) const {
    // The hand is numbered as in poses: 1 is left, 2 is right. Any other number asks the input for
    // joystick -1.
    const int index = hand == 1 ? leftController : hand == 2 ? rightController : -1;
    if (lumtar::Game::input) return lumtar::Game::input->getJoystick(index);
    static lumtar::Joystick none(0, 0); // no input, no controllers
    return &none;
}

VRComponent::Pose OpenXR::getHandJoint(int hand, int joint) const {
    // hand is 1 or 2, as in getController. Anything out of range gives a default Pose.
    if (hand < 1 || hand > vr::HandCount || joint < 0 || joint >= HandJointCount) return {};
    const XrPosef& pose = xr->hands[hand - 1].joints[joint].pose;
    const XrQuaternionf& q = pose.orientation;
    // Turned half a turn about the joint's own x axis: the game's hand models point the other way.
    return {-q.x, q.w, q.z, -q.y, pose.position.x, pose.position.y, pose.position.z};
}
