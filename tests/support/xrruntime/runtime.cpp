// The OpenXR test runtime's core: the loader negotiation, the entry point table, the instance,
// the system, paths, events and debug utils, plus the shared state and helpers.
//
// Sections: shared state, defaults, helpers, pose arithmetic, instance, system, paths, events,
// debug utils, strings, entry points and negotiation.
#include "runtime.h"

#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace xrtest {

// ---- Shared state ----

Runtime& runtime() {
    // A function-local static gives one Runtime for the whole process, built on first use. Its
    // constructor runs reset, so the default scenario is in place before any entry point reads it.
    static Runtime instance;
    return instance;
}

// A linear search in the order of the scenario's profiles vector. The pointer it returns points
// into that vector, so it is invalidated when profiles is reassigned, as reset does.
const Profile* Scenario::findProfile(const std::string& path) const {
    for (const Profile& profile : profiles)
        if (profile.path == path) return &profile;
    return nullptr;
}

bool Instance::hasExtension(const char* name) const {
    // std::string compares to the C string by content, so the match is exact and case-sensitive
    // against the names enabled when the instance was created.
    return std::find(extensions.begin(), extensions.end(), name) != extensions.end();
}

// Interns each text: the same text gives back the same XrPath for the life of the instance, and a
// new text gets its 1-based position in paths. For example, the first new text "/user/hand/left"
// becomes paths[0] with id 1, and asking for it again returns 1 from pathIds. Because ids start at
// 1, XR_NULL_PATH (0) is never handed out.
XrPath Instance::path(const std::string& text) {
    const auto found = pathIds.find(text);
    if (found != pathIds.end()) return found->second;
    paths.push_back(text);
    return pathIds[text] = XrPath(paths.size());
}

const std::string* Instance::pathText(XrPath path) const {
    // The reverse of path(): only ids 1..paths.size() resolve. Zero and ids this instance did not
    // hand out give null, because path ids are kept per instance.
    return path >= 1 && path <= paths.size() ? &paths[path - 1] : nullptr;
}

void Instance::pushEvent(const void* event, size_t size) {
    // The event is copied into a zeroed buffer, cut at the buffer's size. A smaller event leaves
    // the rest of the buffer zero, so pollEvent can hand out the whole buffer as it stands.
    XrEventDataBuffer buffer{};
    std::memcpy(&buffer, event, std::min(size, sizeof buffer));
    events.push_back(buffer);
}

std::string pathString(const Instance& instance, XrPath path) {
    const std::string* text = instance.pathText(path);
    // An unknown path gives an empty string rather than an error.
    return text ? *text : std::string();
}

Instance* Runtime::instanceOf(const Object* object) const {
    // Climbs parent ids until it reaches an instance. An instance's parent is 0, and no object has
    // id 0, so a chain with no instance ends in null.
    while (object && object->type != XR_OBJECT_TYPE_INSTANCE) {
        const auto it = objects.find(object->parent);
        object = it == objects.end() ? nullptr : it->second.get();
    }
    // The cast is valid because the loop only stops on a non-null object once its type is
    // instance.
    return static_cast<Instance*>(const_cast<Object*>(object));
}

void Runtime::destroy(uint64_t id) {
    // Collects the subtree breadth-first: doomed grows while it is walked by index, and each step
    // scans all objects for children of doomed[i]. For an instance 1 with session 2 and a
    // swapchain 3 in that session, doomed becomes [1, 2, 3].
    std::vector<uint64_t> doomed{id};
    // Children first: a swapchain must go before the session whose context it remembers.
    for (size_t i = 0; i < doomed.size(); ++i)
        for (const auto& [childId, object] : objects)
            if (object->parent == doomed[i]) doomed.push_back(childId);
    // Actions belong to their set: they go with it by design, not by neglect.
    for (size_t i = 1; i < doomed.size(); ++i) {
        // The count starts at index 1, so the object asked for is not counted. Every descendant
        // except an action inside an action set adds one to orphaned; in the example above, the
        // session and the swapchain make 2.
        const Object& child = *objects.at(doomed[i]);
        if (child.type != XR_OBJECT_TYPE_ACTION ||
            objects.at(child.parent)->type != XR_OBJECT_TYPE_ACTION_SET)
            ++orphaned;
    }
    // Erasing in reverse discovery order runs the destructors of deeper objects, such as Swapchain
    // before Session, while their ancestors are still in objects.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) objects.erase(*it);
    // When the newest session was part of the subtree, newestSession falls back to 0.
    // find<Session>(0) is null, so 0 stays 0.
    if (!find<Session>(newestSession)) newestSession = 0;
}

// ---- Defaults ----

namespace {

// The extensions a fresh scenario offers. Hand joints motion range is not among them, although
// extensionVersion knows it, so a test must add it to scenario.extensions before an instance can
// enable it.
const char* const DefaultExtensions[] = {
    XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, XR_EXT_DEBUG_UTILS_EXTENSION_NAME,
    XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME, XR_EXT_HAND_TRACKING_EXTENSION_NAME};

// The version reported for each offered extension. A name with no case here is reported as version
// 1.
uint32_t extensionVersion(const std::string& name) {
    if (name == XR_KHR_OPENGL_ENABLE_EXTENSION_NAME) return XR_KHR_opengl_enable_SPEC_VERSION;
    if (name == XR_EXT_DEBUG_UTILS_EXTENSION_NAME) return XR_EXT_debug_utils_SPEC_VERSION;
    if (name == XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME)
        return XR_KHR_composition_layer_depth_SPEC_VERSION;
    if (name == XR_EXT_HAND_TRACKING_EXTENSION_NAME) return XR_EXT_hand_tracking_SPEC_VERSION;
    if (name == XR_EXT_HAND_JOINTS_MOTION_RANGE_EXTENSION_NAME)
        return XR_EXT_hand_joints_motion_range_SPEC_VERSION;
    return 1;
}

// The component paths of the controllers each profile stands for, as the devices have them.
std::vector<Profile> realProfiles() {
    using List = std::vector<std::string>;
    const List simple = {"input/select/click", "input/menu/click", "input/grip/pose", "input/aim/pose",
                         "output/haptic"};
    const List index = {
        "input/system/click",   "input/system/touch",  "input/a/click",          "input/a/touch",
        "input/b/click",        "input/b/touch",       "input/squeeze/value",    "input/squeeze/force",
        "input/trigger/click",  "input/trigger/value", "input/trigger/touch",    "input/thumbstick",
        "input/thumbstick/x",   "input/thumbstick/y",  "input/thumbstick/click", "input/thumbstick/touch",
        "input/trackpad",       "input/trackpad/x",    "input/trackpad/y",       "input/trackpad/force",
        "input/trackpad/touch", "input/grip/pose",     "input/aim/pose",         "output/haptic"};
    const List touch = {"input/squeeze/value",    "input/trigger/value",    "input/trigger/touch",
                        "input/thumbstick",       "input/thumbstick/x",     "input/thumbstick/y",
                        "input/thumbstick/click", "input/thumbstick/touch", "input/thumbrest/touch",
                        "input/grip/pose",        "input/aim/pose",         "output/haptic"};
    // Touch controllers differ per hand: the left has x, y and menu, the right has a, b and
    // system. Both then get the shared touch list appended below.
    List touchLeft = {"input/x/click", "input/x/touch", "input/y/click", "input/y/touch", "input/menu/click"};
    List touchRight = {"input/a/click", "input/a/touch", "input/b/click", "input/b/touch",
                       "input/system/click"};
    touchLeft.insert(touchLeft.end(), touch.begin(), touch.end());
    touchRight.insert(touchRight.end(), touch.begin(), touch.end());
    const List vive = {"input/system/click",   "input/squeeze/click", "input/menu/click",
                       "input/trigger/click",  "input/trigger/value", "input/trackpad",
                       "input/trackpad/x",     "input/trackpad/y",    "input/trackpad/click",
                       "input/trackpad/touch", "input/grip/pose",     "input/aim/pose",
                       "output/haptic"};
    const List motion = {"input/menu/click",       "input/squeeze/click",  "input/trigger/value",
                         "input/thumbstick",       "input/thumbstick/x",   "input/thumbstick/y",
                         "input/thumbstick/click", "input/trackpad",       "input/trackpad/x",
                         "input/trackpad/y",       "input/trackpad/click", "input/trackpad/touch",
                         "input/grip/pose",        "input/aim/pose",       "output/haptic"};
    // The first element of each pair is the left hand's component list and the second the right's.
    // Most profiles use one list for both hands.
    return {{"/interaction_profiles/khr/simple_controller", {simple, simple}},
            {"/interaction_profiles/valve/index_controller", {index, index}},
            {"/interaction_profiles/oculus/touch_controller", {touchLeft, touchRight}},
            {"/interaction_profiles/htc/vive_controller", {vive, vive}},
            {"/interaction_profiles/microsoft/motion_controller", {motion, motion}}};
}

} // namespace

void Runtime::reset() {
    // A whole new Scenario is built and then move-assigned. Any field not set here returns to its
    // in-class default: headset and handTracking true, imageCount 3, no inputs and no injected
    // results. Objects, nextId, newestSession and clock are left alone, so existing handles stay
    // valid and ids keep rising across resets.
    Scenario fresh;
    fresh.extensions.assign(std::begin(DefaultExtensions), std::end(DefaultExtensions));
    fresh.minVersion = XR_MAKE_VERSION(1, 0, 0);
    // With the patch field all ones, every 1.0.x version passes createInstance's range check, and
    // 1.1 or later is rejected.
    fresh.maxVersion = XR_MAKE_VERSION(1, 0, 0xffffffffu);
    fresh.formats = {GL_RGBA8,
                     GL_SRGB8_ALPHA8,
                     GL_RGBA16F,
                     GL_DEPTH_COMPONENT32F,
                     GL_DEPTH_COMPONENT24,
                     GL_DEPTH_COMPONENT16};
    // The recommended image size per view, reported by enumerateViewConfigurationViews.
    fresh.viewWidth = 64;
    fresh.viewHeight = 48;
    // pi/4 radians. With the field order left, right, up, down, each view gets a symmetric
    // 90-degree field of view across and up-down.
    const float angle = 0.785398163f;
    for (uint32_t view = 0; view < ViewCount; ++view) {
        // Both eyes have identity orientation. View 0 sits 0.032 m to the left and view 1 0.032 m
        // to the right, so they are 0.064 m apart.
        fresh.eyes[view] = {{0, 0, 0, 1}, {view == 0 ? -0.032f : 0.032f, 0, 0}};
        fresh.fovs[view] = {-angle, angle, angle, -angle};
    }
    for (uint32_t hand = 0; hand < HandCount; ++hand) {
        // The left hand (hand 0) is at x -0.2 and the right at +0.2, both 0.3 below and 0.4 in
        // front (-z) of the origin.
        const XrVector3f grip{hand == 0 ? -0.2f : 0.2f, -0.3f, -0.4f};
        const std::string prefix = HandPaths[hand];
        // Keys are full paths such as "/user/hand/left/input/grip/pose". Grip and aim start with
        // the same pose.
        fresh.poses[prefix + "/input/grip/pose"] = {{{0, 0, 0, 1}, grip}, AllLocationBits};
        fresh.poses[prefix + "/input/aim/pose"] = {{{0, 0, 0, 1}, grip}, AllLocationBits};
        // Every joint starts at the grip position, fully valid and tracked, with a radius of 0.01.
        for (XrHandJointLocationEXT& joint : fresh.hands[hand].joints)
            joint = {AllLocationBits, {{0, 0, 0, 1}, grip}, 0.01f};
    }
    fresh.profiles = realProfiles();
    // The profile of the controllers the scenario holds; it must be one of the paths in profiles
    // for findProfile to resolve it.
    fresh.heldProfile = "/interaction_profiles/valve/index_controller";
    // The fields are kind, state, lostCount and afterFrames, in that order. So VISIBLE and FOCUSED
    // each carry afterFrames 1, STOPPING carries 30, and the rest carry 0. The session runs idle,
    // ready, synchronized, visible, focused, stopping, idle, exiting.
    fresh.script = {{ScriptStep::State, XR_SESSION_STATE_IDLE},
                    {ScriptStep::State, XR_SESSION_STATE_READY},
                    {ScriptStep::State, XR_SESSION_STATE_SYNCHRONIZED},
                    {ScriptStep::State, XR_SESSION_STATE_VISIBLE, 0, 1},
                    {ScriptStep::State, XR_SESSION_STATE_FOCUSED, 0, 1},
                    {ScriptStep::State, XR_SESSION_STATE_STOPPING, 0, 30},
                    {ScriptStep::State, XR_SESSION_STATE_IDLE},
                    {ScriptStep::State, XR_SESSION_STATE_EXITING}};
    scenario = std::move(fresh);
    // Recorded calls, frames, bindings and haptics start empty, and so do their dropped counters.
    records = Records();
    orphaned = 0;
}

// ---- Helpers ----

const void* findInChain(const void* next, XrStructureType type) {
    // Follows next pointers from the given structure and returns the first whose type matches. A
    // null start, or a chain with no match, gives null.
    for (auto* header = static_cast<const XrBaseInStructure*>(next); header; header = header->next)
        if (header->type == type) return header;
    return nullptr;
}

void copyString(char* to, size_t size, const std::string& from) {
    // Copies at most size - 1 characters and always terminates, so size must be at least 1. For
    // example, "abc" into 3 bytes becomes "ab".
    const size_t length = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), length);
    to[length] = 0;
}

bool takeInjected(const char* function, XrResult& result) {
    // Each entry maps a function name to a result and a remaining count, and each call takes one.
    // For example, {XR_ERROR_RUNTIME_FAILURE, 2} fails the next two calls; the entry is then
    // erased and the third call runs normally.
    auto& injected = runtime().scenario.injected;
    const auto found = injected.find(function);
    if (found == injected.end()) return false;
    result = found->second.first;
    if (--found->second.second == 0) injected.erase(found);
    return true;
}

void recordCall(const char* function, XrResult result) {
    Records& records = runtime().records;
    // A bounded log: at MaxCalls the oldest call is dropped and droppedCalls tells tests that the
    // log was cut.
    if (records.calls.size() == Records::MaxCalls) {
        records.calls.pop_front();
        ++records.droppedCalls;
    }
    records.calls.push_back({function, result});
}

// ---- Pose arithmetic ----

namespace {
XrQuaternionf multiply(const XrQuaternionf& a, const XrQuaternionf& b) {
    // The Hamilton product, written out for XrQuaternionf's x, y, z, w field order. In a * b, b's
    // rotation is applied first.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

XrVector3f rotate(const XrQuaternionf& q, const XrVector3f& v) {
    // Rotates as q v q*. The conjugate acts as the inverse only for a unit q, so q must be
    // normalized.
    const XrQuaternionf p{v.x, v.y, v.z, 0};
    const XrQuaternionf r = multiply(multiply(q, p), {-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}
} // namespace

XrPosef multiply(const XrPosef& a, const XrPosef& b) {
    // Maps a point through b and then through a: b's position is rotated into a's frame and offset
    // by a's position. With identity orientations, a at (1,0,0) and b at (0,2,0) give (1,2,0).
    const XrVector3f moved = rotate(a.orientation, b.position);
    return {multiply(a.orientation, b.orientation),
            {a.position.x + moved.x, a.position.y + moved.y, a.position.z + moved.z}};
}

XrPosef invert(const XrPosef& pose) {
    // Takes the conjugate as the inverse orientation, which assumes a unit quaternion. The
    // position becomes minus the inverse-rotated position: a pose at (1,0,0) with identity
    // orientation inverts to (-1,0,0).
    const XrQuaternionf inverse{-pose.orientation.x, -pose.orientation.y, -pose.orientation.z,
                                pose.orientation.w};
    const XrVector3f back = rotate(inverse, pose.position);
    return {inverse, {-back.x, -back.y, -back.z}};
}

bool isUnitQuaternion(const XrQuaternionf& q) {
    // Tests the squared length against 1 within 0.01, which accepts lengths from about 0.995 to
    // 1.005.
    const float length = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length - 1.0f) < 0.01f;
}

namespace {

// ---- Instance ----

XrResult enumerateInstanceExtensionProperties(const char* layerName, uint32_t capacity, uint32_t* count,
                                              XrExtensionProperties* properties) {
    // Only the runtime's own list exists: a null or empty layer name asks about the runtime, and
    // any other name fails.
    if (layerName && *layerName) return XR_ERROR_API_LAYER_NOT_PRESENT;
    // Every slot up to capacity must have the right type. This is checked before counting, so a
    // bad slot fails validation even when the capacity is too small.
    for (uint32_t i = 0; properties && i < capacity; ++i)
        if (properties[i].type != XR_TYPE_EXTENSION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    const auto& names = runtime().scenario.extensions;
    // enumerate sets the count first and calls the fill only when capacity covers all names.
    return enumerate(capacity, count, properties, names.size(), [&](XrExtensionProperties& item, size_t i) {
        copyString(item.extensionName, sizeof item.extensionName, names[i]);
        item.extensionVersion = extensionVersion(names[i]);
    });
}

XrResult enumerateApiLayerProperties(uint32_t capacity, uint32_t* count, XrApiLayerProperties* properties) {
    // There are no API layers, so the count is 0 and nothing is filled.
    return enumerate(capacity, count, properties, 0, [](XrApiLayerProperties&, size_t) {});
}

XrResult createInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
    Runtime& rt = runtime();
    // The checks run in order (structure, name, version range, each extension, the instance
    // limit), and the first failure decides the result. Nothing is created until every check
    // passes.
    if (!info || !instance || info->type != XR_TYPE_INSTANCE_CREATE_INFO || info->createFlags != 0)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!info->applicationInfo.applicationName[0]) return XR_ERROR_NAME_INVALID;
    const XrVersion version = info->applicationInfo.apiVersion;
    if (version < rt.scenario.minVersion || version > rt.scenario.maxVersion)
        return XR_ERROR_API_VERSION_UNSUPPORTED;
    std::vector<std::string> enabled;
    for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
        // A null name array with a non-zero count fails validation instead of being dereferenced.
        const char* name = info->enabledExtensionNames ? info->enabledExtensionNames[i] : nullptr;
        if (!name) return XR_ERROR_VALIDATION_FAILURE;
        const auto& offered = rt.scenario.extensions;
        // Only extensions the current scenario offers can be enabled; the check is against the
        // offered names, not the defaults.
        if (std::find(offered.begin(), offered.end(), name) == offered.end())
            return XR_ERROR_EXTENSION_NOT_PRESENT;
        enabled.push_back(name);
    }
    // Instances have parent 0, so this allows one live instance at a time. A second
    // xrCreateInstance fails until the first is destroyed.
    if (!rt.children<Instance>(0).empty()) return XR_ERROR_LIMIT_REACHED;
    Instance* created = rt.create<Instance>(0);
    created->extensions = std::move(enabled);
    created->apiVersion = version;
    *instance = handleOf<XrInstance>(created->id);
    return XR_SUCCESS;
}

XrResult destroyInstance(XrInstance handle) {
    // Uses find rather than lookup, so an instance already marked lost can still be destroyed;
    // lookup would answer instance lost.
    Instance* instance = runtime().find<Instance>(idOf(handle));
    if (!instance) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(instance->id);
    return XR_SUCCESS;
}

XrResult getInstanceProperties(XrInstance handle, XrInstanceProperties* properties) {
    Instance* instance;
    // Once pollEvent has delivered loss pending, this and every other lookup-based call on the
    // instance return XR_ERROR_INSTANCE_LOST.
    XRTEST_CHECK(lookup(handle, instance));
    if (!properties || properties->type != XR_TYPE_INSTANCE_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    // The runtime version is a fixed 1.0.0, whatever apiVersion the instance was created with.
    properties->runtimeVersion = XR_MAKE_VERSION(1, 0, 0);
    copyString(properties->runtimeName, sizeof properties->runtimeName, "Lumtar test runtime");
    return XR_SUCCESS;
}

// ---- System ----

// The instance behind the handle, when the system is the runtime's.
XrResult lookupSystem(XrInstance handle, XrSystemId system, Instance*& instance) {
    XRTEST_CHECK(lookup(handle, instance));
    // With scenario.headset cleared, a system id obtained earlier stops resolving, and every query
    // that uses this helper fails with system invalid.
    return system == TheSystem && runtime().scenario.headset ? XR_SUCCESS : XR_ERROR_SYSTEM_INVALID;
}

// The same, for a question about the one view configuration there is.
XrResult lookupStereo(XrInstance handle, XrSystemId system, XrViewConfigurationType type,
                      Instance*& instance) {
    // The system is checked first, so a bad system id reports system invalid even when the view
    // configuration type is also wrong.
    XRTEST_CHECK(lookupSystem(handle, system, instance));
    return type == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO ? XR_SUCCESS
                                                             : XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
}

XrResult getSystem(XrInstance handle, const XrSystemGetInfo* info, XrSystemId* system) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!info || !system || info->type != XR_TYPE_SYSTEM_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
    // Handheld is a real form factor this runtime lacks, so it is unsupported. Any other value
    // besides head-mounted fails validation. A missing headset gives form factor unavailable, a
    // different error from unsupported.
    if (info->formFactor == XR_FORM_FACTOR_HANDHELD_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
    if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_VALIDATION_FAILURE;
    if (!runtime().scenario.headset) return XR_ERROR_FORM_FACTOR_UNAVAILABLE;
    *system = TheSystem;
    return XR_SUCCESS;
}

XrResult getSystemProperties(XrInstance handle, XrSystemId system, XrSystemProperties* properties) {
    Instance* instance;
    XRTEST_CHECK(lookupSystem(handle, system, instance));
    if (!properties || properties->type != XR_TYPE_SYSTEM_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    properties->systemId = system;
    properties->vendorId = 0x4c54;
    copyString(properties->systemName, sizeof properties->systemName, "Lumtar test headset");
    // Maximum swapchain image height and width of 1024 and up to 16 layers, the same maximum image
    // size the view configuration views report.
    properties->graphicsProperties = {1024, 1024, 16};
    properties->trackingProperties = {XR_TRUE, XR_TRUE};
    // Walks the output chain and fills each hand-tracking properties structure. Such a structure
    // is accepted only when the instance enabled hand tracking; otherwise the call fails, though
    // the fields above are already written.
    for (auto* next = static_cast<XrBaseOutStructure*>(properties->next); next; next = next->next) {
        if (next->type != XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT) continue;
        if (!instance->hasExtension(XR_EXT_HAND_TRACKING_EXTENSION_NAME)) return XR_ERROR_VALIDATION_FAILURE;
        reinterpret_cast<XrSystemHandTrackingPropertiesEXT*>(next)->supportsHandTracking =
            runtime().scenario.handTracking ? XR_TRUE : XR_FALSE;
    }
    return XR_SUCCESS;
}

XrResult enumerateViewConfigurations(XrInstance handle, XrSystemId system, uint32_t capacity, uint32_t* count,
                                     XrViewConfigurationType* types) {
    Instance* instance;
    XRTEST_CHECK(lookupSystem(handle, system, instance));
    // Primary stereo is the only view configuration, so the count is 1.
    return enumerate(capacity, count, types, 1, [](XrViewConfigurationType& type, size_t) {
        type = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    });
}

XrResult getViewConfigurationProperties(XrInstance handle, XrSystemId system, XrViewConfigurationType type,
                                        XrViewConfigurationProperties* properties) {
    // Unlike its neighbours, this checks the output structure before the handle, so a null
    // properties pointer fails validation even with a bad handle.
    if (!properties || properties->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES)
        return XR_ERROR_VALIDATION_FAILURE;
    Instance* instance;
    XRTEST_CHECK(lookupStereo(handle, system, type, instance));
    properties->viewConfigurationType = type;
    properties->fovMutable = XR_TRUE;
    return XR_SUCCESS;
}

XrResult enumerateViewConfigurationViews(XrInstance handle, XrSystemId system, XrViewConfigurationType type,
                                         uint32_t capacity, uint32_t* count, XrViewConfigurationView* views) {
    Instance* instance;
    XRTEST_CHECK(lookupStereo(handle, system, type, instance));
    // As with extension properties, the slot types are checked before the two-call counting.
    for (uint32_t i = 0; views && i < capacity; ++i)
        if (views[i].type != XR_TYPE_VIEW_CONFIGURATION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    const Scenario& scenario = runtime().scenario;
    // Both views get the same sizes taken from the scenario, a maximum image size of 1024, and one
    // sample.
    return enumerate(capacity, count, views, ViewCount, [&](XrViewConfigurationView& view, size_t) {
        view.recommendedImageRectWidth = scenario.viewWidth;
        view.recommendedImageRectHeight = scenario.viewHeight;
        view.maxImageRectWidth = view.maxImageRectHeight = 1024;
        view.recommendedSwapchainSampleCount = view.maxSwapchainSampleCount = 1;
    });
}

XrResult enumerateEnvironmentBlendModes(XrInstance handle, XrSystemId system, XrViewConfigurationType type,
                                        uint32_t capacity, uint32_t* count, XrEnvironmentBlendMode* modes) {
    Instance* instance;
    XRTEST_CHECK(lookupStereo(handle, system, type, instance));
    // Opaque is the only blend mode.
    return enumerate(capacity, count, modes, 1,
                     [](XrEnvironmentBlendMode& mode, size_t) { mode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE; });
}

XrResult getOpenGLGraphicsRequirements(XrInstance handle, XrSystemId system,
                                       XrGraphicsRequirementsOpenGLKHR* requirements) {
    Instance* instance;
    XRTEST_CHECK(lookupSystem(handle, system, instance));
    if (!requirements || requirements->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR)
        return XR_ERROR_VALIDATION_FAILURE;
    // Swapchain images are made and read with direct state access.
    requirements->minApiVersionSupported = XR_MAKE_VERSION(4, 5, 0);
    requirements->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
    // Marks on the instance that the graphics requirements were asked for; nothing in this file
    // reads the flag.
    instance->requirementsCalled = true;
    return XR_SUCCESS;
}

// ---- Paths ----

bool isWellFormedPath(const char* text) {
    const size_t length = std::strlen(text);
    // A well-formed path is non-empty, shorter than XR_MAX_PATH_LENGTH, starts with '/' and does
    // not end with '/'.
    if (length == 0 || length >= XR_MAX_PATH_LENGTH || text[0] != '/' || text[length - 1] == '/')
        return false;
    std::string component;
    // The loop runs up to i == length, so the terminating zero closes the last component.
    // "/user/hand/left" passes; "/user//hand" fails on the empty component and "/User" fails on
    // the uppercase letter.
    for (size_t i = 1; i <= length; ++i) {
        const char c = text[i];
        if (c == '/' || c == 0) {
            if (component.empty() || component == "." || component == "..") return false;
            component.clear();
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
            component += c;
        } else {
            return false;
        }
    }
    return true;
}

XrResult stringToPath(XrInstance handle, const char* text, XrPath* path) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!text || !path) return XR_ERROR_VALIDATION_FAILURE;
    if (!isWellFormedPath(text)) return XR_ERROR_PATH_FORMAT_INVALID;
    *path = instance->path(text);
    return XR_SUCCESS;
}

XrResult pathToString(XrInstance handle, XrPath path, uint32_t capacity, uint32_t* count, char* buffer) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    const std::string* text = instance->pathText(path);
    if (!text) return XR_ERROR_PATH_INVALID;
    // The terminating zero counts as a character: for "/user" the count is 6, and the fill writes
    // 0 at index 5.
    return enumerate(capacity, count, buffer, text->size() + 1,
                     [&](char& c, size_t i) { c = i < text->size() ? (*text)[i] : 0; });
}

// ---- Events ----

XrResult pollEvent(XrInstance handle, XrEventDataBuffer* event) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!event || event->type != XR_TYPE_EVENT_DATA_BUFFER) return XR_ERROR_VALIDATION_FAILURE;
    Runtime& rt = runtime();
    // Events are produced by polling. Before anything is delivered, the script advances for this
    // instance and for the newest session, but only if that session belongs to this instance.
    Session* session = rt.find<Session>(rt.newestSession);
    if (session && session->parent != instance->id) session = nullptr;
    advanceScript(*instance, session);
    // Checked after the script has run, so an event queued by this very call can be delivered at
    // once.
    if (instance->events.empty()) return XR_EVENT_UNAVAILABLE;
    *event = instance->events.front();
    instance->events.pop_front();
    // The loss-pending event is still handed out successfully. The instance is lost from then on,
    // so later calls through it answer instance lost.
    if (event->type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) instance->lost = true;
    return XR_SUCCESS;
}

// ---- Debug utils ----

XrResult setDebugUtilsObjectName(XrInstance handle, const XrDebugUtilsObjectNameInfoEXT* info) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!info || info->type != XR_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT) return XR_ERROR_VALIDATION_FAILURE;
    // Names are not stored. The call succeeds only when the raw handle is a live object id and the
    // declared object type matches that object's type.
    const auto& objects = runtime().objects;
    const auto found = objects.find(info->objectHandle);
    return found != objects.end() && found->second->type == info->objectType ? XR_SUCCESS
                                                                             : XR_ERROR_HANDLE_INVALID;
}

XrResult createDebugUtilsMessenger(XrInstance handle, const XrDebugUtilsMessengerCreateInfoEXT* info,
                                   XrDebugUtilsMessengerEXT* messenger) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!info || !messenger || info->type != XR_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT ||
        !info->userCallback)
        return XR_ERROR_VALIDATION_FAILURE;
    // The messenger is a child of the instance, so destroying the instance removes it too and
    // counts it in orphaned.
    DebugMessenger* created = runtime().create<DebugMessenger>(instance->id);
    created->severities = info->messageSeverities;
    created->types = info->messageTypes;
    created->callback = info->userCallback;
    created->userData = info->userData;
    *messenger = handleOf<XrDebugUtilsMessengerEXT>(created->id);
    return XR_SUCCESS;
}

XrResult destroyDebugUtilsMessenger(XrDebugUtilsMessengerEXT handle) {
    DebugMessenger* messenger;
    XRTEST_CHECK(lookup(handle, messenger));
    runtime().destroy(messenger->id);
    return XR_SUCCESS;
}

XrResult submitDebugUtilsMessage(XrInstance handle, XrDebugUtilsMessageSeverityFlagsEXT severity,
                                 XrDebugUtilsMessageTypeFlagsEXT types,
                                 const XrDebugUtilsMessengerCallbackDataEXT* data) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!data || data->type != XR_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT)
        return XR_ERROR_VALIDATION_FAILURE;
    // Callbacks run while the entry wrapper holds the runtime's recursive mutex, so a callback may
    // call back into the runtime on the same thread.
    for (DebugMessenger* messenger : runtime().children<DebugMessenger>(instance->id))
        if ((messenger->severities & severity) && (messenger->types & types))
            messenger->callback(severity, types, data, messenger->userData);
    return XR_SUCCESS;
}

// ---- Strings ----

#define XRTEST_NAME(item, number)                                                                            \
    case item:                                                                                               \
        return #item;
const char* nameOf(XrResult value) {
    // The reflection X-macro expands each listed enumerant into a case that returns its spelled
    // name; values missing from the list give null.
    switch (value) { XR_LIST_ENUM_XrResult(XRTEST_NAME) default : return nullptr; }
}
const char* nameOf(XrStructureType value) {
    switch (value) { XR_LIST_ENUM_XrStructureType(XRTEST_NAME) default : return nullptr; }
}
#undef XRTEST_NAME

// The value's name, or the fallback made from its number.
template <class Enum>
XrResult writeName(XrInstance handle, Enum value, char* buffer, size_t size, const char* fallback) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    // A value missing from the list is formatted with its number instead, so an unlisted failure
    // code -2000 becomes "XR_UNKNOWN_FAILURE_-2000".
    if (const char* name = nameOf(value))
        copyString(buffer, size, name);
    else
        std::snprintf(buffer, size, fallback, int(value));
    return XR_SUCCESS;
}

XrResult resultToString(XrInstance handle, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
    // XR_SUCCEEDED picks the fallback by sign: zero and positive values are successes, negative
    // values failures.
    return writeName(handle, value, buffer, XR_MAX_RESULT_STRING_SIZE,
                     XR_SUCCEEDED(value) ? "XR_UNKNOWN_SUCCESS_%d" : "XR_UNKNOWN_FAILURE_%d");
}

XrResult structureTypeToString(XrInstance handle, XrStructureType value,
                               char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
    return writeName(handle, value, buffer, XR_MAX_STRUCTURE_NAME_SIZE, "XR_UNKNOWN_STRUCTURE_TYPE_%d");
}

} // namespace

std::vector<EntryPoint> instanceEntryPoints() {
    const char* const gl = XR_KHR_OPENGL_ENABLE_EXTENSION_NAME;
    const char* const debug = XR_EXT_DEBUG_UTILS_EXTENSION_NAME;
    // Entries that name an extension resolve only for an instance that enabled that extension;
    // null marks a core function.
    return {
        XRTEST_ENTRY(xrEnumerateInstanceExtensionProperties, enumerateInstanceExtensionProperties, nullptr),
        XRTEST_ENTRY(xrEnumerateApiLayerProperties, enumerateApiLayerProperties, nullptr),
        XRTEST_ENTRY(xrCreateInstance, createInstance, nullptr),
        XRTEST_ENTRY(xrDestroyInstance, destroyInstance, nullptr),
        XRTEST_ENTRY(xrGetInstanceProperties, getInstanceProperties, nullptr),
        XRTEST_ENTRY(xrGetSystem, getSystem, nullptr),
        XRTEST_ENTRY(xrGetSystemProperties, getSystemProperties, nullptr),
        XRTEST_ENTRY(xrEnumerateViewConfigurations, enumerateViewConfigurations, nullptr),
        XRTEST_ENTRY(xrGetViewConfigurationProperties, getViewConfigurationProperties, nullptr),
        XRTEST_ENTRY(xrEnumerateViewConfigurationViews, enumerateViewConfigurationViews, nullptr),
        XRTEST_ENTRY(xrEnumerateEnvironmentBlendModes, enumerateEnvironmentBlendModes, nullptr),
        XRTEST_ENTRY(xrGetOpenGLGraphicsRequirementsKHR, getOpenGLGraphicsRequirements, gl),
        XRTEST_ENTRY(xrStringToPath, stringToPath, nullptr),
        XRTEST_ENTRY(xrPathToString, pathToString, nullptr),
        XRTEST_ENTRY(xrPollEvent, pollEvent, nullptr),
        XRTEST_ENTRY(xrResultToString, resultToString, nullptr),
        XRTEST_ENTRY(xrStructureTypeToString, structureTypeToString, nullptr),
        XRTEST_ENTRY(xrSetDebugUtilsObjectNameEXT, setDebugUtilsObjectName, debug),
        XRTEST_ENTRY(xrCreateDebugUtilsMessengerEXT, createDebugUtilsMessenger, debug),
        XRTEST_ENTRY(xrDestroyDebugUtilsMessengerEXT, destroyDebugUtilsMessenger, debug),
        XRTEST_ENTRY(xrSubmitDebugUtilsMessageEXT, submitDebugUtilsMessage, debug),
    };
}

// ---- Entry points and negotiation ----

namespace {

const std::vector<EntryPoint>& entryPoints() {
    // Built once, on the first lookup, by appending the four source files' tables in a fixed
    // order. Lookup takes the first entry whose name matches.
    static const std::vector<EntryPoint> table = [] {
        std::vector<EntryPoint> all;
        for (auto part : {instanceEntryPoints, sessionEntryPoints, swapchainEntryPoints, actionEntryPoints}) {
            const std::vector<EntryPoint> some = part();
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    }();
    return table;
}

// Not recorded: the loader and the layers ask for every function of the instance at creation.
XrResult XRAPI_CALL getInstanceProcAddr(XrInstance handle, const char* name, PFN_xrVoidFunction* function) {
    // This function is not wrapped in Entry, so it takes the lock itself and is neither recorded
    // nor open to injected results.
    std::lock_guard lock(runtime().mutex);
    if (!name || !function) return XR_ERROR_VALIDATION_FAILURE;
    *function = nullptr;
    // The lookup function itself resolves for any handle, including null or stale ones.
    if (std::strcmp(name, "xrGetInstanceProcAddr") == 0) {
        *function = reinterpret_cast<PFN_xrVoidFunction>(&getInstanceProcAddr);
        return XR_SUCCESS;
    }
    const Instance* instance = nullptr;
    // A non-null handle must be a live instance. find is used rather than lookup, so a lost
    // instance still resolves functions.
    if (handle != XR_NULL_HANDLE) {
        instance = runtime().find<Instance>(idOf(handle));
        if (!instance) return XR_ERROR_HANDLE_INVALID;
    } else if (std::strcmp(name, "xrEnumerateInstanceExtensionProperties") != 0 &&
               std::strcmp(name, "xrEnumerateApiLayerProperties") != 0 &&
               std::strcmp(name, "xrCreateInstance") != 0) {
        return XR_ERROR_HANDLE_INVALID;
    }
    for (const EntryPoint& entry : entryPoints()) {
        if (std::strcmp(entry.name, name) != 0) continue;
        // An extension function asked for without an instance that enabled the extension breaks
        // out to function unsupported, leaving *function null.
        if (entry.extension && !(instance && instance->hasExtension(entry.extension))) break;
        *function = entry.function;
        return XR_SUCCESS;
    }
    return XR_ERROR_FUNCTION_UNSUPPORTED;
}

// The loader's side of the runtime interface (version 1).
enum LoaderInterfaceStructs : uint32_t { LoaderInfoStruct = 1, RuntimeRequestStruct = 3 };

// The layout must match the loader's structure byte for byte; structSize is checked against sizeof
// in negotiation.
struct NegotiateLoaderInfo {
    LoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};

struct NegotiateRuntimeRequest {
    LoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

} // namespace
} // namespace xrtest

// Exported with default visibility so the loader can find it by name in the shared library.
extern "C" __attribute__((visibility("default"))) XrResult
xrNegotiateLoaderRuntimeInterface(const xrtest::NegotiateLoaderInfo* loader,
                                  xrtest::NegotiateRuntimeRequest* request) {
    using namespace xrtest;
    constexpr uint32_t InterfaceVersion = 1;
    // Any mismatch in structure type, structure version or size, or a loader interface range that
    // excludes 1, fails initialization. A loader range of 1..1 passes.
    if (!loader || !request || loader->structType != LoaderInfoStruct || loader->structVersion != 1 ||
        loader->structSize != sizeof(NegotiateLoaderInfo) || request->structType != RuntimeRequestStruct ||
        request->structVersion != 1 || request->structSize != sizeof(NegotiateRuntimeRequest) ||
        loader->minInterfaceVersion > InterfaceVersion || loader->maxInterfaceVersion < InterfaceVersion)
        return XR_ERROR_INITIALIZATION_FAILED;
    request->runtimeInterfaceVersion = InterfaceVersion;
    // Reports the header's current API version. createInstance still applies the scenario's own
    // minimum and maximum versions.
    request->runtimeApiVersion = XR_CURRENT_API_VERSION;
    // The loader receives the unwrapped lookup function; the functions it hands out are the
    // Entry-wrapped ones from the table.
    request->getInstanceProcAddr = &getInstanceProcAddr;
    return XR_SUCCESS;
}
