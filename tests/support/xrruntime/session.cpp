// The OpenXR test runtime's sessions: creation on the application's GLX context, the scripted
// state machine, reference spaces, views and the frame loop that records each submitted layer.
//
// Sections: script, session, spaces, views, frames, debug labels.
#include "runtime.h"

namespace xrtest {

// ---- Script ----

void changeState(Session& session, XrSessionState state) {
    // The state is stored before the event is queued, so a handler reading the session after
    // polling the event sees the same state the event carries. The event's time is the runtime
    // clock, which waitFrame advances.
    session.state = state;
    Instance* instance = runtime().instanceOf(&session);
    const XrEventDataSessionStateChanged event{XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED, nullptr,
                                               handleOf<XrSession>(session.id), state, runtime().clock};
    instance->pushEvent(&event, sizeof event);
}

namespace {
// Whether the session is where a step to `state` can happen.
bool allows(const Session& session, XrSessionState state) {
    // Running-only steps (SYNCHRONIZED through STOPPING) wait until beginSession sets running.
    // IDLE, READY and EXITING wait until it is cleared again. LOSS_PENDING may happen at any
    // point. For example, a scripted IDLE step reached while the session is still running stays
    // queued until endSession clears running.
    switch (state) {
    case XR_SESSION_STATE_SYNCHRONIZED:
    case XR_SESSION_STATE_VISIBLE:
    case XR_SESSION_STATE_FOCUSED:
    case XR_SESSION_STATE_STOPPING:
        return session.running;
    case XR_SESSION_STATE_LOSS_PENDING:
        return true;
    default: // IDLE, READY, EXITING
        return !session.running;
    }
}
} // namespace

// Steps are consumed strictly from the front. The first step that cannot happen yet stops the loop
// and stays queued, so later steps never overtake it. Several ready steps can fire in one call.
// For example, with the session not running, a READY step due at 0 frames fires at once. The
// SYNCHRONIZED step behind it waits until beginSession sets running and calls this again.
void advanceScript(Instance& instance, Session* session) {
    Scenario& scenario = runtime().scenario;
    while (!scenario.script.empty()) {
        const ScriptStep step = scenario.script.front();
        // framesSinceStep counts accepted endFrame calls since the previous step fired. A step
        // with afterFrames 3 therefore fires on the third accepted frame after its predecessor.
        if (scenario.framesSinceStep < step.afterFrames) return;
        switch (step.kind) {
        case ScriptStep::State:
            // A state step with no session, or one the session's running flag does not allow yet,
            // is left at the front for a later call.
            if (!session || !allows(*session, step.state)) return;
            changeState(*session, step.state);
            break;
        // Loss and lost-events steps go to the instance's queue and need no session, so they fire
        // as soon as their frame count is reached.
        case ScriptStep::InstanceLoss: {
            const XrEventDataInstanceLossPending event{XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING, nullptr,
                                                       runtime().clock};
            instance.pushEvent(&event, sizeof event);
            break;
        }
        case ScriptStep::EventsLost: {
            const XrEventDataEventsLost event{XR_TYPE_EVENT_DATA_EVENTS_LOST, nullptr, step.lostCount};
            instance.pushEvent(&event, sizeof event);
            break;
        }
        case ScriptStep::ProfileChanged: {
            if (!session) return;
            // Profiles are picked before the event is queued, so the new profiles are already in
            // place when the application sees the event.
            pickProfiles(*session);
            const XrEventDataInteractionProfileChanged event{XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED,
                                                             nullptr, handleOf<XrSession>(session->id)};
            instance.pushEvent(&event, sizeof event);
            break;
        }
        }
        // The step is popped and the counter reset only after it was applied. afterFrames is
        // therefore always counted from the previous fired step, not from session start.
        scenario.script.pop_front();
        scenario.framesSinceStep = 0;
    }
}

// ---- Session ----

bool Session::isContextCurrent() const { return context && glXGetCurrentContext() == context; }

namespace {

// The checks run in a fixed order, which decides which error wins when several apply. The
// binding's display, context and drawable must match what is current on the calling thread, and at
// most one session may exist per instance.
XrResult createSession(XrInstance handle, const XrSessionCreateInfo* info, XrSession* session) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    if (!info || !session || info->type != XR_TYPE_SESSION_CREATE_INFO || info->createFlags != 0)
        return XR_ERROR_VALIDATION_FAILURE;
    if (info->systemId != TheSystem || !runtime().scenario.headset) return XR_ERROR_SYSTEM_INVALID;
    if (!instance->requirementsCalled) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
    auto* binding = static_cast<const XrGraphicsBindingOpenGLXlibKHR*>(
        findInChain(info->next, XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR));
    // The context must be the current one: swapchain textures are made in it, on this thread.
    if (!binding || !binding->xDisplay || !binding->glxContext ||
        glXGetCurrentContext() != binding->glxContext || glXGetCurrentDrawable() != binding->glxDrawable ||
        glXGetCurrentDisplay() != binding->xDisplay)
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    // If the GL entry points cannot be loaded, major and minor stay 0 and the version check below
    // rejects the device.
    GLint major = 0, minor = 0;
    if (gl().load()) {
        gl().getIntegerv(GL_MAJOR_VERSION, &major);
        gl().getIntegerv(GL_MINOR_VERSION, &minor);
    }
    // The version is packed as major*10+minor. For example, 4.5 gives 45 and passes, while 4.3
    // gives 43 and fails.
    if (major * 10 + minor < 45) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    Runtime& rt = runtime();
    // A second session on the same instance is refused until the first is destroyed.
    if (!rt.children<Session>(instance->id).empty()) return XR_ERROR_LIMIT_REACHED;
    Session* created = rt.create<Session>(instance->id);
    created->display = binding->xDisplay;
    created->context = binding->glxContext;
    created->drawable = binding->glxDrawable;
    rt.newestSession = created->id;
    *session = handleOf<XrSession>(created->id);
    // Running the script right away lets steps already due, typically the first non-running
    // states, be queued as events straight after creation.
    advanceScript(*instance, created);
    return XR_SUCCESS;
}

// No state check is made, so a running session can be destroyed too.
XrResult destroySession(XrSession handle) {
    Session* session = runtime().find<Session>(idOf(handle));
    if (!session) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(session->id);
    return XR_SUCCESS;
}

// Loss pending is reported ahead of the running and READY checks. Only a READY, non-running
// session can begin.
XrResult beginSession(XrSession handle, const XrSessionBeginInfo* info) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_SESSION_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    if (session->running) return XR_ERROR_SESSION_RUNNING;
    if (session->state != XR_SESSION_STATE_READY) return XR_ERROR_SESSION_NOT_READY;
    session->running = true;
    // Frame bookkeeping is reset so waits or a begun frame left from an earlier run do not carry
    // into this one.
    session->waitsPending = 0;
    session->frameBegun = false;
    // Now that running is set, running-only steps such as SYNCHRONIZED can fire.
    advanceScript(*runtime().instanceOf(session), session);
    return XR_SUCCESS;
}

XrResult endSession(XrSession handle) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
    // Under loss pending the session stops running even though the call reports LOSS_PENDING
    // rather than success, and the script is not advanced.
    if (session->lossPending()) {
        session->running = false;
        return XR_SESSION_LOSS_PENDING;
    }
    if (session->state != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
    session->running = false;
    // Clearing running first lets queued non-running steps, such as IDLE and EXITING, fire now.
    advanceScript(*runtime().instanceOf(session), session);
    return XR_SUCCESS;
}

XrResult requestExitSession(XrSession handle) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    session->exitRequested = true;
    Scenario& scenario = runtime().scenario;
    // Any steps still queued are replaced. STOPPING needs running, so it can fire now. IDLE and
    // EXITING need running cleared, so they wait until endSession clears it and advances the
    // script again.
    scenario.script = {{ScriptStep::State, XR_SESSION_STATE_STOPPING},
                       {ScriptStep::State, XR_SESSION_STATE_IDLE},
                       {ScriptStep::State, XR_SESSION_STATE_EXITING}};
    scenario.framesSinceStep = 0;
    advanceScript(*runtime().instanceOf(session), session);
    return XR_SUCCESS;
}

} // namespace

// ---- Spaces ----

TrackedPose locate(const Session& session, const Space& space) {
    // Only VIEW takes the scripted head pose, and MAX_ENUM selects an action space. The space's
    // offset is composed onto the base pose, and the base's flags carry over unchanged.
    TrackedPose base; // LOCAL and STAGE: the origin, always known
    if (space.reference == XR_REFERENCE_SPACE_TYPE_VIEW)
        base = runtime().scenario.head;
    else if (space.reference == XR_REFERENCE_SPACE_TYPE_MAX_ENUM)
        base = locateActionSpace(session, space);
    return {multiply(base.pose, space.offset), base.flags};
}

namespace {

bool isReferenceSpace(XrReferenceSpaceType type) {
    return type == XR_REFERENCE_SPACE_TYPE_VIEW || type == XR_REFERENCE_SPACE_TYPE_LOCAL ||
           type == XR_REFERENCE_SPACE_TYPE_STAGE;
}

XrResult enumerateReferenceSpaces(XrSession handle, uint32_t capacity, uint32_t* count,
                                  XrReferenceSpaceType* spaces) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    static constexpr XrReferenceSpaceType types[] = {
        XR_REFERENCE_SPACE_TYPE_VIEW, XR_REFERENCE_SPACE_TYPE_LOCAL, XR_REFERENCE_SPACE_TYPE_STAGE};
    // The count 3 must match the length of the types array.
    return enumerate(capacity, count, spaces, 3,
                     [](XrReferenceSpaceType& type, size_t i) { type = types[i]; });
}

// The new space is a child of the session, and its offset orientation must be a unit quaternion.
XrResult createReferenceSpace(XrSession handle, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || !space || info->type != XR_TYPE_REFERENCE_SPACE_CREATE_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    if (!isReferenceSpace(info->referenceSpaceType)) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    if (!isUnitQuaternion(info->poseInReferenceSpace.orientation)) return XR_ERROR_POSE_INVALID;
    Space* created = runtime().create<Space>(session->id);
    created->reference = info->referenceSpaceType;
    created->offset = info->poseInReferenceSpace;
    *space = handleOf<XrSpace>(created->id);
    return XR_SUCCESS;
}

XrResult getReferenceSpaceBoundsRect(XrSession handle, XrReferenceSpaceType type, XrExtent2Df* bounds) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!bounds) return XR_ERROR_VALIDATION_FAILURE;
    if (!isReferenceSpace(type)) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
    // Only STAGE has bounds, a fixed 2 by 2 extent. VIEW and LOCAL report zero size with the
    // success code XR_SPACE_BOUNDS_UNAVAILABLE.
    if (type != XR_REFERENCE_SPACE_TYPE_STAGE) {
        *bounds = {0, 0};
        return XR_SPACE_BOUNDS_UNAVAILABLE;
    }
    *bounds = {2, 2};
    return XR_SUCCESS;
}

// Both spaces must be of one session.
XrResult lookupPair(XrSpace first, XrSpace second, Space*& a, Space*& b) {
    XRTEST_CHECK(lookup(first, a));
    XRTEST_CHECK(lookup(second, b));
    // Spaces from different sessions fail with a validation error rather than a handle error.
    return a->parent == b->parent ? XR_SUCCESS : XR_ERROR_VALIDATION_FAILURE;
}

// The time only has to be positive; the returned pose does not depend on it. The result is the
// space's pose seen from the base, which is the inverse of the base pose times the space pose.
XrResult locateSpace(XrSpace handle, XrSpace baseHandle, XrTime time, XrSpaceLocation* location) {
    Space *space, *base;
    XRTEST_CHECK(lookupPair(handle, baseHandle, space, base));
    if (!location || location->type != XR_TYPE_SPACE_LOCATION) return XR_ERROR_VALIDATION_FAILURE;
    if (time <= 0) return XR_ERROR_TIME_INVALID;
    const Session& session = *runtime().find<Session>(space->parent);
    const TrackedPose a = locate(session, *space), b = locate(session, *base);
    // Only bits valid in both spaces survive. For example, a space with orientation and position
    // valid, located against one with only orientation valid, reports orientation only.
    location->locationFlags = a.flags & b.flags;
    location->pose =
        location->locationFlags ? multiply(invert(b.pose), a.pose) : XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
    if (auto* velocity = static_cast<XrSpaceVelocity*>(
            const_cast<void*>(findInChain(location->next, XR_TYPE_SPACE_VELOCITY))))
        velocity->velocityFlags = 0;
    return XR_SUCCESS;
}

XrResult destroySpace(XrSpace handle) {
    Space* space = runtime().find<Space>(idOf(handle));
    if (!space) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(space->id);
    return XR_SUCCESS;
}

// ---- Views ----

XrResult locateViews(XrSession handle, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                     uint32_t* count, XrView* views) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || !state || info->type != XR_TYPE_VIEW_LOCATE_INFO || state->type != XR_TYPE_VIEW_STATE)
        return XR_ERROR_VALIDATION_FAILURE;
    // Every entry up to capacity is type-checked before anything is written.
    for (uint32_t i = 0; views && i < capacity; ++i)
        if (views[i].type != XR_TYPE_VIEW) return XR_ERROR_VALIDATION_FAILURE;
    if (info->viewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO)
        return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
    if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
    Space* space;
    XRTEST_CHECK(lookup(info->space, space));
    // The base space must belong to this session.
    if (space->parent != session->id) return XR_ERROR_VALIDATION_FAILURE;
    const Scenario& scenario = runtime().scenario;
    const TrackedPose base = locate(*session, *space);
    // The head is expressed in the base space, and each eye offset from the scenario is composed
    // onto it below.
    const XrPosef headInBase = multiply(invert(base.pose), scenario.head.pose);
    // The view state's bits have the values of the space location's.
    const XrViewStateFlags flags = scenario.head.flags & base.flags;
    const XrResult result = enumerate(capacity, count, views, ViewCount, [&](XrView& view, size_t i) {
        view.pose = flags ? multiply(headInBase, scenario.eyes[i]) : XrPosef{{0, 0, 0, 1}, {0, 0, 0}};
        view.fov = scenario.fovs[i];
    });
    // The state flags are written whatever enumerate returned.
    state->viewStateFlags = flags;
    return result;
}

// ---- Frames ----

constexpr XrDuration DisplayPeriod = 11111111; // 90 Hz
// endFrame rejects any submission carrying more layers than this.
constexpr uint32_t MaxLayers = 16;

// The call never blocks. Each call advances the shared clock by one period and predicts display
// one period beyond it. For example, from clock 0 the first call sets the clock to 11111111 and
// predicts 22222222. info may be null.
XrResult waitFrame(XrSession handle, const XrFrameWaitInfo* info, XrFrameState* state) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if ((info && info->type != XR_TYPE_FRAME_WAIT_INFO) || !state || state->type != XR_TYPE_FRAME_STATE)
        return XR_ERROR_VALIDATION_FAILURE;
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
    Runtime& rt = runtime();
    rt.clock += DisplayPeriod;
    session->displayTime = rt.clock + DisplayPeriod;
    // waitsPending counts waits not yet matched by beginFrame, which consumes one per call.
    ++session->waitsPending;
    state->predictedDisplayTime = session->displayTime;
    state->predictedDisplayPeriod = DisplayPeriod;
    state->shouldRender =
        session->state == XR_SESSION_STATE_VISIBLE || session->state == XR_SESSION_STATE_FOCUSED ? XR_TRUE
                                                                                                 : XR_FALSE;
    return XR_SUCCESS;
}

// Each call consumes one wait, even when it discards. If a frame is already begun, the call
// reports XR_FRAME_DISCARDED and that frame stays begun as the current one.
XrResult beginFrame(XrSession handle, const XrFrameBeginInfo* info) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (info && info->type != XR_TYPE_FRAME_BEGIN_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
    if (session->waitsPending == 0) return XR_ERROR_CALL_ORDER_INVALID;
    --session->waitsPending;
    if (session->frameBegun) return XR_FRAME_DISCARDED;
    session->frameBegun = true;
    session->leaveOwnState();
    return XR_SUCCESS;
}

// The swapchain must belong to the session and have released an image; lastReleased < 0 means none
// yet. The recorded image index is the last released one.
XrResult checkSubImage(const Session& session, const XrSwapchainSubImage& sub, XrTestSubImage& record) {
    Swapchain* swapchain;
    XRTEST_CHECK(lookup(sub.swapchain, swapchain));
    if (swapchain->parent != session.id) return XR_ERROR_HANDLE_INVALID;
    if (swapchain->lastReleased < 0) return XR_ERROR_LAYER_INVALID;
    const XrRect2Di& rect = sub.imageRect;
    // Sums are widened to 64 bits so that offset+extent cannot overflow. For example, with width
    // 1024, offset.x 1000 and extent 100 give 1100, which is rejected.
    if (rect.offset.x < 0 || rect.offset.y < 0 || rect.extent.width <= 0 || rect.extent.height <= 0 ||
        int64_t(rect.offset.x) + rect.extent.width > swapchain->info.width ||
        int64_t(rect.offset.y) + rect.extent.height > swapchain->info.height)
        return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    if (sub.imageArrayIndex >= swapchain->info.arraySize) return XR_ERROR_VALIDATION_FAILURE;
    record = {sub.swapchain, rect, sub.imageArrayIndex, uint32_t(swapchain->lastReleased)};
    return XR_SUCCESS;
}

// On any error the partly filled record is left behind. endFrame then fails, and the frame is not
// stored.
XrResult recordProjection(const Session& session, const XrCompositionLayerProjection& layer,
                          XrTestLayer& record) {
    Space* space;
    XRTEST_CHECK(lookup(layer.space, space));
    if (space->parent != session.id) return XR_ERROR_HANDLE_INVALID;
    if (layer.viewCount != ViewCount || !layer.views) return XR_ERROR_VALIDATION_FAILURE;
    record.type = layer.type;
    record.flags = layer.layerFlags;
    record.space = layer.space;
    record.view_count = layer.viewCount;
    const Instance& instance = *runtime().instanceOf(&session);
    for (uint32_t i = 0; i < layer.viewCount; ++i) {
        const XrCompositionLayerProjectionView& view = layer.views[i];
        XrTestView& out = record.views[i];
        if (view.type != XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
        if (!isUnitQuaternion(view.pose.orientation)) return XR_ERROR_POSE_INVALID;
        XRTEST_CHECK(checkSubImage(session, view.subImage, out.colour));
        out.pose = view.pose;
        out.fov = view.fov;
        auto* depth = static_cast<const XrCompositionLayerDepthInfoKHR*>(
            findInChain(view.next, XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR));
        if (!depth) continue;
        // Depth info is accepted only with the depth extension enabled and a depth range within
        // 0..1 with min <= max. nearZ may exceed farZ; only equal values are rejected.
        if (!instance.hasExtension(XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME) || depth->minDepth < 0 ||
            depth->maxDepth > 1 || depth->minDepth > depth->maxDepth || depth->nearZ == depth->farZ)
            return XR_ERROR_VALIDATION_FAILURE;
        XRTEST_CHECK(checkSubImage(session, depth->subImage, out.depth));
        out.has_depth = XR_TRUE;
        out.min_depth = depth->minDepth;
        out.max_depth = depth->maxDepth;
        out.near_z = depth->nearZ;
        out.far_z = depth->farZ;
    }
    return XR_SUCCESS;
}

// The frame must have been begun. Only projection layers are accepted, and the frame is stored
// only if every layer validates. It goes into the bounded record list, and only then does the
// script's frame counter advance.
XrResult endFrame(XrSession handle, const XrFrameEndInfo* info) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_FRAME_END_INFO || (info->layerCount > 0 && !info->layers))
        return XR_ERROR_VALIDATION_FAILURE;
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    if (!session->running) return XR_ERROR_SESSION_NOT_RUNNING;
    if (!session->frameBegun) return XR_ERROR_CALL_ORDER_INVALID;
    // From here on the frame is over, whether or not what it carries is accepted.
    session->frameBegun = false;
    if (info->displayTime <= 0) return XR_ERROR_TIME_INVALID;
    if (info->environmentBlendMode != XR_ENVIRONMENT_BLEND_MODE_OPAQUE)
        return XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED;
    if (info->layerCount > MaxLayers) return XR_ERROR_LAYER_LIMIT_EXCEEDED;
    FrameRecord record{};
    // The session state is captured before the script advances, so the record shows the state the
    // frame was submitted in.
    record.frame = {info->displayTime, info->environmentBlendMode, session->state, info->layerCount};
    for (uint32_t i = 0; i < info->layerCount; ++i) {
        const XrCompositionLayerBaseHeader* layer = info->layers[i];
        if (!layer || layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) return XR_ERROR_LAYER_INVALID;
        XrTestLayer& layerRecord = record.layers.emplace_back();
        XRTEST_CHECK(recordProjection(*session, *reinterpret_cast<const XrCompositionLayerProjection*>(layer),
                                      layerRecord));
    }
    Runtime& rt = runtime();
    Records& records = rt.records;
    // At capacity the oldest frame is dropped and counted, so the list never exceeds MaxFrames.
    if (records.frames.size() == Records::MaxFrames) {
        records.frames.pop_front();
        ++records.droppedFrames;
    }
    records.frames.push_back(std::move(record));
    // Rejected frames returned earlier, so only accepted frames count toward a step's afterFrames.
    ++rt.scenario.framesSinceStep;
    advanceScript(*rt.instanceOf(session), session);
    session->leaveOwnState();
    return XR_SUCCESS;
}

// ---- Debug labels ----

XrResult beginLabelRegion(XrSession handle, const XrDebugUtilsLabelEXT* label) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    return label && label->type == XR_TYPE_DEBUG_UTILS_LABEL_EXT ? XR_SUCCESS : XR_ERROR_VALIDATION_FAILURE;
}

// Only the handle is validated; unbalanced begin and end calls are not detected.
XrResult endLabelRegion(XrSession handle) {
    Session* session;
    return lookup(handle, session);
}

} // namespace

// Each entry's third argument names the extension that must be enabled for the function, or
// nullptr if it is core. Inserting a label reuses beginLabelRegion, since both only validate the
// label.
std::vector<EntryPoint> sessionEntryPoints() {
    const char* const debug = XR_EXT_DEBUG_UTILS_EXTENSION_NAME;
    return {
        XRTEST_ENTRY(xrCreateSession, createSession, nullptr),
        XRTEST_ENTRY(xrDestroySession, destroySession, nullptr),
        XRTEST_ENTRY(xrBeginSession, beginSession, nullptr),
        XRTEST_ENTRY(xrEndSession, endSession, nullptr),
        XRTEST_ENTRY(xrRequestExitSession, requestExitSession, nullptr),
        XRTEST_ENTRY(xrEnumerateReferenceSpaces, enumerateReferenceSpaces, nullptr),
        XRTEST_ENTRY(xrCreateReferenceSpace, createReferenceSpace, nullptr),
        XRTEST_ENTRY(xrGetReferenceSpaceBoundsRect, getReferenceSpaceBoundsRect, nullptr),
        XRTEST_ENTRY(xrLocateSpace, locateSpace, nullptr),
        XRTEST_ENTRY(xrDestroySpace, destroySpace, nullptr),
        XRTEST_ENTRY(xrLocateViews, locateViews, nullptr),
        XRTEST_ENTRY(xrWaitFrame, waitFrame, nullptr),
        XRTEST_ENTRY(xrBeginFrame, beginFrame, nullptr),
        XRTEST_ENTRY(xrEndFrame, endFrame, nullptr),
        XRTEST_ENTRY(xrSessionBeginDebugUtilsLabelRegionEXT, beginLabelRegion, debug),
        XRTEST_ENTRY(xrSessionEndDebugUtilsLabelRegionEXT, endLabelRegion, debug),
        XRTEST_ENTRY(xrSessionInsertDebugUtilsLabelEXT, beginLabelRegion, debug),
    };
}

} // namespace xrtest
