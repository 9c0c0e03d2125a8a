#pragma once
// Inner workings of the OpenXR test runtime: the scenario the tests set, the records they read,
// the objects behind the application's handles, and the helpers every entry point shares.
//
// One recursive lock guards everything: each entry point and each control function holds it for
// its whole call. Handles are ids that are never reused, so a stale handle is always caught.
// Objects form a tree (instance > session > swapchain ...); destroying one destroys its subtree.

#include "xrtest.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <openxr/openxr_platform.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xrtest {

constexpr XrSystemId TheSystem = 1; // the headset, when there is one
constexpr uint32_t ViewCount = 2;
constexpr uint32_t HandCount = 2;
constexpr const char* HandPaths[HandCount] = {"/user/hand/left", "/user/hand/right"};
constexpr XrSpaceLocationFlags AllLocationBits =
    XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT |
    XR_SPACE_LOCATION_ORIENTATION_TRACKED_BIT | XR_SPACE_LOCATION_POSITION_TRACKED_BIT;

// ---- Scenario ----

struct ScriptStep {
    enum Kind { State, InstanceLoss, EventsLost, ProfileChanged } kind;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    uint32_t lostCount = 0;
    uint32_t afterFrames = 0;
};

struct TrackedPose {
    XrPosef pose{{0, 0, 0, 1}, {0, 0, 0}};
    XrSpaceLocationFlags flags = AllLocationBits;
};

struct Profile {
    std::string path;
    std::array<std::vector<std::string>, HandCount> components; // per hand, "input/a/click" ...
};

struct Scenario {
    std::vector<std::string> extensions;
    XrVersion minVersion = 0, maxVersion = 0;
    bool headset = true;
    bool handTracking = true;
    std::vector<int64_t> formats;
    uint32_t viewWidth = 0, viewHeight = 0;
    uint32_t imageCount = 3;
    TrackedPose head;
    XrPosef eyes[ViewCount];
    XrFovf fovs[ViewCount];
    std::map<std::string, TrackedPose> poses;
    std::map<std::string, float> inputs;
    struct Hand {
        bool active = true;
        XrHandJointLocationEXT joints[XR_HAND_JOINT_COUNT_EXT];
    } hands[HandCount];
    std::vector<Profile> profiles; // in the runtime's order of preference
    std::string heldProfile;
    std::deque<ScriptStep> script;
    uint32_t framesSinceStep = 0;
    std::map<std::string, std::pair<XrResult, uint32_t>> injected;

    const Profile* findProfile(const std::string& path) const;
};

// ---- Records ----

struct FrameRecord {
    XrTestFrame frame;
    std::vector<XrTestLayer> layers;
};

struct Records {
    static constexpr size_t MaxCalls = 65536;
    static constexpr size_t MaxFrames = 1024;
    std::deque<XrTestCall> calls;
    uint32_t droppedCalls = 0;
    std::deque<FrameRecord> frames;
    uint32_t droppedFrames = 0;
    std::map<std::string, std::vector<XrTestBinding>> bindings;
    std::vector<XrTestHaptic> haptics;
};

// ---- Objects ----

struct Object {
    virtual ~Object() = default;
    XrObjectType type = XR_OBJECT_TYPE_UNKNOWN;
    uint64_t id = 0;
    uint64_t parent = 0;
};

struct ActionSet;
struct Action;

struct Instance : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_INSTANCE;
    std::vector<std::string> extensions;
    XrVersion apiVersion = 0;
    bool lost = false;
    bool requirementsCalled = false;
    std::vector<std::string> paths; // XrPath n is paths[n - 1]
    std::map<std::string, XrPath> pathIds;
    std::deque<XrEventDataBuffer> events;
    // Accepted suggestions per profile path: the action and the binding path, as suggested.
    std::map<XrPath, std::vector<XrActionSuggestedBinding>> suggestions;
    bool anyAttached = false;

    bool hasExtension(const char* name) const;
    XrPath path(const std::string& text); // interned
    const std::string* pathText(XrPath path) const;
    void pushEvent(const void* event, size_t size);
};

struct ActionState {
    float value = 0;
    float y = 0; // the second axis of a 2D action
    bool active = false;
    bool changed = false;
    XrTime lastChange = 0;
};

struct Session : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_SESSION;
    XrSessionState state = XR_SESSION_STATE_UNKNOWN;
    bool running = false;
    bool exitRequested = false;
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXDrawable drawable = 0;
    // The frame loop: waits not yet begun, whether a frame is begun, the last predicted time.
    uint32_t waitsPending = 0;
    bool frameBegun = false;
    XrTime displayTime = 0;
    std::vector<uint64_t> attachedSets;
    XrPath profiles[HandCount] = {XR_NULL_PATH, XR_NULL_PATH};
    // Per action id, per hand: what the last xrSyncActions found.
    std::map<uint64_t, std::array<ActionState, HandCount>> actionStates;

    // The runtime's own objects in the application's context, made by the first leaveOwnState.
    GLuint ownFramebuffer = 0, ownTexture = 0;

    ~Session() override;
    bool isContextCurrent() const;
    // What a real runtime working on the application's context in a swapchain, frame or image
    // call (making, converting, copying or checking an image) may leave behind: its own frame
    // buffer and texture bound (the texture on units 0 and 1, unit 1 active), no vertex array and
    // no program, a viewport of one pixel, blending that keeps what is drawn over, no depth test
    // and no depth writes, a scissor test of one pixel, lines four pixels wide.
    // Nothing when the session's context is not current.
    void leaveOwnState();
    bool isFocused() const { return state == XR_SESSION_STATE_FOCUSED; }
    bool lossPending() const { return state == XR_SESSION_STATE_LOSS_PENDING; }
};

struct Space : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_SPACE;
    XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_MAX_ENUM; // MAX_ENUM: an action space
    uint64_t action = 0;
    XrPath subactionPath = XR_NULL_PATH;
    XrPosef offset{{0, 0, 0, 1}, {0, 0, 0}};
};

struct Swapchain : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_SWAPCHAIN;
    ~Swapchain() override;
    XrSwapchainCreateInfo info{};
    GLXContext context = nullptr;
    std::vector<GLuint> textures;
    std::deque<std::pair<uint32_t, bool>> acquired; // image, waited; oldest first
    uint32_t nextImage = 0;
    int32_t lastReleased = -1;
    uint32_t releaseCount = 0;
};

struct ActionSet : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_ACTION_SET;
    std::string name, localizedName;
    uint32_t priority = 0;
    bool attached = false;
};

struct Action : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_ACTION;
    std::string name, localizedName;
    XrActionType actionType = XR_ACTION_TYPE_BOOLEAN_INPUT;
    std::vector<XrPath> subactionPaths;
};

struct HandTracker : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_HAND_TRACKER_EXT;
    XrHandEXT hand = XR_HAND_LEFT_EXT;
};

struct DebugMessenger : Object {
    static constexpr XrObjectType Type = XR_OBJECT_TYPE_DEBUG_UTILS_MESSENGER_EXT;
    XrDebugUtilsMessageSeverityFlagsEXT severities = 0;
    XrDebugUtilsMessageTypeFlagsEXT types = 0;
    PFN_xrDebugUtilsMessengerCallbackEXT callback = nullptr;
    void* userData = nullptr;
};

// ---- The runtime ----

struct Runtime {
    std::recursive_mutex mutex;
    Scenario scenario;
    Records records;
    std::map<uint64_t, std::unique_ptr<Object>> objects; // by id, so in creation order
    uint64_t nextId = 1;
    uint32_t orphaned = 0;
    uint64_t newestSession = 0;
    XrTime clock = 1000000000; // the runtime's time, one display period further at each xrWaitFrame

    Runtime() { reset(); }
    void reset();

    template <class T> T* find(uint64_t id) const {
        const auto it = objects.find(id);
        if (it == objects.end() || it->second->type != T::Type) return nullptr;
        return static_cast<T*>(it->second.get());
    }
    template <class T> T* create(uint64_t parent) {
        auto object = std::make_unique<T>();
        object->type = T::Type;
        object->id = nextId++;
        object->parent = parent;
        T* created = object.get();
        objects.emplace(created->id, std::move(object));
        return created;
    }
    // Destroys the object and everything made in it; what goes with it counts as orphaned.
    void destroy(uint64_t id);
    Instance* instanceOf(const Object* object) const;
    template <class T> std::vector<T*> children(uint64_t parent) const {
        std::vector<T*> found;
        for (const auto& [id, object] : objects)
            if (object->parent == parent && object->type == T::Type)
                found.push_back(static_cast<T*>(object.get()));
        return found;
    }
};

Runtime& runtime();

template <class Handle> uint64_t idOf(Handle handle) { return reinterpret_cast<uint64_t>(handle); }
template <class Handle> Handle handleOf(uint64_t id) { return reinterpret_cast<Handle>(id); }

// Finds the object behind a handle: XR_ERROR_HANDLE_INVALID for a wrong or dead one,
// XR_ERROR_INSTANCE_LOST once its instance is lost, else XR_SUCCESS with `object` set.
template <class T, class Handle> XrResult lookup(Handle handle, T*& object) {
    object = runtime().find<T>(idOf(handle));
    if (!object) return XR_ERROR_HANDLE_INVALID;
    const Instance* instance = runtime().instanceOf(object);
    return instance && instance->lost ? XR_ERROR_INSTANCE_LOST : XR_SUCCESS;
}

#define XRTEST_CHECK(expression)                                                                             \
    do {                                                                                                     \
        const XrResult checked_ = (expression);                                                              \
        if (XR_FAILED(checked_)) return checked_;                                                            \
    } while (0)

// The two-call idiom: counts always, fills when the capacity allows.
template <class T, class Fill>
XrResult enumerate(uint32_t capacity, uint32_t* count, T* items, size_t available, Fill fill) {
    if (!count || (capacity > 0 && !items)) return XR_ERROR_VALIDATION_FAILURE;
    *count = uint32_t(available);
    if (capacity == 0) return XR_SUCCESS;
    if (capacity < available) return XR_ERROR_SIZE_INSUFFICIENT;
    for (size_t i = 0; i < available; ++i) fill(items[i], i);
    return XR_SUCCESS;
}

// The first structure of `type` in a next chain, or null.
const void* findInChain(const void* next, XrStructureType type);
void copyString(char* to, size_t size, const std::string& from);

// ---- Pose arithmetic ----
XrPosef multiply(const XrPosef& a, const XrPosef& b); // a after b: a * b
XrPosef invert(const XrPosef& pose);
bool isUnitQuaternion(const XrQuaternionf& q);

// ---- Shared by the entry points ----
// A space's pose in the LOCAL space and how well it is known.
TrackedPose locate(const Session& session, const Space& space);
// The pose input an action space follows, as of the last xrSyncActions; no bits when unbound.
TrackedPose locateActionSpace(const Session& session, const Space& space);
// Runs the script as far as the instance and its newest session (or none) allow, queueing the
// events of the steps taken.
void advanceScript(Instance& instance, Session* session);
// Queues a state change and makes it the session's state.
void changeState(Session& session, XrSessionState state);
// Chooses each hand's interaction profile from the suggestions and the held controllers.
void pickProfiles(Session& session);
std::string pathString(const Instance& instance, XrPath path);

// ---- OpenGL, in the application's context ----
struct GL {
    PFNGLCREATETEXTURESPROC createTextures = nullptr;
    PFNGLTEXTURESTORAGE2DPROC textureStorage2D = nullptr;
    PFNGLTEXTURESTORAGE3DPROC textureStorage3D = nullptr;
    PFNGLTEXTUREPARAMETERIPROC textureParameteri = nullptr;
    decltype(&::glDeleteTextures) deleteTextures = nullptr;
    PFNGLGETTEXTURESUBIMAGEPROC getTextureSubImage = nullptr;
    decltype(&::glGetIntegerv) getIntegerv = nullptr;
    PFNGLBINDBUFFERPROC bindBuffer = nullptr;
    decltype(&::glPixelStorei) pixelStorei = nullptr;
    PFNGLCREATEFRAMEBUFFERSPROC createFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLBINDVERTEXARRAYPROC bindVertexArray = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    decltype(&::glBindTexture) bindTexture = nullptr;
    decltype(&::glViewport) viewport = nullptr;
    decltype(&::glEnable) enable = nullptr;
    decltype(&::glDisable) disable = nullptr;
    decltype(&::glBlendFunc) blendFunc = nullptr;
    decltype(&::glScissor) scissor = nullptr;
    decltype(&::glDepthMask) depthMask = nullptr;
    decltype(&::glLineWidth) lineWidth = nullptr;
    bool load();
};
GL& gl();
// Reads one image of a swapchain in the current context (see xrtest_read_image).
size_t readImage(XrSwapchain swapchain, uint32_t image, uint32_t format, uint32_t type, void* pixels,
                 size_t size);

// ---- Entry point table ----
struct EntryPoint {
    const char* name;
    PFN_xrVoidFunction function;
    const char* extension; // null for the core functions
};
// Every entry point of one source file, gathered by getInstanceProcAddr.
std::vector<EntryPoint> instanceEntryPoints();
std::vector<EntryPoint> sessionEntryPoints();
std::vector<EntryPoint> swapchainEntryPoints();
std::vector<EntryPoint> actionEntryPoints();

// Wraps an implementation into an entry point that holds the lock, answers an injected result
// instead when one is due, and records the call.
template <size_t N> struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

bool takeInjected(const char* function, XrResult& result);
void recordCall(const char* function, XrResult result);

template <class F> struct Entry;
template <class... Args> struct Entry<XrResult (*)(Args...)> {
    template <XrResult (*Impl)(Args...), Name FunctionName> static XrResult XRAPI_CALL call(Args... args) {
        std::lock_guard lock(runtime().mutex);
        XrResult result;
        if (!takeInjected(FunctionName.text, result)) result = Impl(args...);
        recordCall(FunctionName.text, result);
        return result;
    }
};

template <class Pfn, class F> PFN_xrVoidFunction asVoid(F function) {
    static_assert(std::is_same_v<Pfn, F>, "entry point with the wrong signature");
    return reinterpret_cast<PFN_xrVoidFunction>(function);
}

#define XRTEST_ENTRY(name, impl, extension)                                                                  \
    EntryPoint { #name, asVoid < PFN_##name>(&Entry <decltype(&impl)>::call <&impl, Name(#name)>), extension }

} // namespace xrtest
