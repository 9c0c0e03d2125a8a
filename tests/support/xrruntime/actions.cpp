// The OpenXR test runtime's input: action sets and actions, suggested bindings checked against the
// component paths each controller really has, attachment, the interaction profile in use, action
// states taken from the test's inputs at each sync, action spaces, haptics and hand tracking.
//
// Sections: names and paths, action sets and actions, bindings, attachment and profiles, states,
// haptics, action spaces, hand tracking.
#include "runtime.h"

#include <algorithm>
#include <cmath>

namespace xrtest {

namespace {

// ---- Names and paths ----

bool isValidName(const char* name) {
    // An empty name is refused. Otherwise each character must be a lowercase letter, a digit, '-',
    // '_' or '.', so "grab_1" passes and "Grab" fails.
    if (!name[0]) return false;
    for (const char* c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.'))
            return false;
    return true;
}

// 0 left, 1 right, HandCount for the other top-level paths and -1 for a path that is none of them.
int handIndex(const std::string& path) {
    // Hands are matched in HandPaths order, so the result also indexes per-hand arrays such as
    // session.profiles. Head and gamepad are valid top-level paths without a hand, and share the
    // value HandCount.
    for (uint32_t hand = 0; hand < HandCount; ++hand)
        if (path == HandPaths[hand]) return int(hand);
    return path == "/user/head" || path == "/user/gamepad" ? int(HandCount) : -1;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // True only when the prefix is followed by a '/': with prefix P, "P/x" matches, while "P"
    // itself and "Px" do not.
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           text[prefix.size()] == '/';
}

// ---- Action sets and actions ----

XrResult createActionSet(XrInstance handle, const XrActionSetCreateInfo* info, XrActionSet* set) {
    Instance* instance;
    // The handle is checked before the create info, so a bad instance is reported ahead of any
    // fault in info.
    XRTEST_CHECK(lookup(handle, instance));
    if (!info || !set || info->type != XR_TYPE_ACTION_SET_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    if (!isValidName(info->actionSetName)) return XR_ERROR_NAME_INVALID;
    // An empty localized name is invalid; apart from that its characters are not checked.
    if (!info->localizedActionSetName[0]) return XR_ERROR_LOCALIZED_NAME_INVALID;
    // The name and the localized name must each be unique among this instance's action sets. For
    // each existing set the name is compared first, so a set that clashes on both reports
    // NAME_DUPLICATED.
    for (const ActionSet* other : runtime().children<ActionSet>(instance->id)) {
        if (other->name == info->actionSetName) return XR_ERROR_NAME_DUPLICATED;
        if (other->localizedName == info->localizedActionSetName) return XR_ERROR_LOCALIZED_NAME_DUPLICATED;
    }
    ActionSet* created = runtime().create<ActionSet>(instance->id);
    created->name = info->actionSetName;
    created->localizedName = info->localizedActionSetName;
    created->priority = info->priority;
    *set = handleOf<XrActionSet>(created->id);
    return XR_SUCCESS;
}

XrResult destroyActionSet(XrActionSet handle) {
    ActionSet* set = runtime().find<ActionSet>(idOf(handle));
    // A stale or unknown handle gives HANDLE_INVALID directly, without going through lookup.
    if (!set) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(set->id);
    return XR_SUCCESS;
}

// These are the five action types accepted here; any other value fails createAction with a
// validation failure.
bool isActionType(XrActionType type) {
    return type == XR_ACTION_TYPE_BOOLEAN_INPUT || type == XR_ACTION_TYPE_FLOAT_INPUT ||
           type == XR_ACTION_TYPE_VECTOR2F_INPUT || type == XR_ACTION_TYPE_POSE_INPUT ||
           type == XR_ACTION_TYPE_VIBRATION_OUTPUT;
}

XrResult createAction(XrActionSet handle, const XrActionCreateInfo* info, XrAction* action) {
    ActionSet* set;
    XRTEST_CHECK(lookup(handle, set));
    // A positive subaction count needs an array. A zero count with a null array is allowed and
    // yields an action without subaction paths.
    if (!info || !action || info->type != XR_TYPE_ACTION_CREATE_INFO || !isActionType(info->actionType) ||
        (info->countSubactionPaths > 0 && !info->subactionPaths))
        return XR_ERROR_VALIDATION_FAILURE;
    // Once the set has been attached to a session, no new action may join it, even before the name
    // checks.
    if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    if (!isValidName(info->actionName)) return XR_ERROR_NAME_INVALID;
    if (!info->localizedActionName[0]) return XR_ERROR_LOCALIZED_NAME_INVALID;
    for (const Action* other : runtime().children<Action>(set->id)) {
        if (other->name == info->actionName) return XR_ERROR_NAME_DUPLICATED;
        if (other->localizedName == info->localizedActionName) return XR_ERROR_LOCALIZED_NAME_DUPLICATED;
    }
    const Instance& instance = *runtime().instanceOf(set);
    // The subaction paths are copied into a vector the action keeps, so it no longer depends on
    // the caller's array.
    std::vector<XrPath> paths(info->subactionPaths, info->subactionPaths + info->countSubactionPaths);
    for (size_t i = 0; i < paths.size(); ++i) {
        // A path the instance does not know is PATH_INVALID, and this is checked before the hand
        // and duplicate rules.
        const std::string* text = instance.pathText(paths[i]);
        if (!text) return XR_ERROR_PATH_INVALID;
        // Each subaction path must be a top-level user path (head and gamepad count, since
        // handIndex gives them HandCount) and must appear only once. For example, passing left
        // twice gives a count of 2 and fails with PATH_UNSUPPORTED.
        if (handIndex(*text) < 0 || std::count(paths.begin(), paths.end(), paths[i]) > 1)
            return XR_ERROR_PATH_UNSUPPORTED;
    }
    Action* created = runtime().create<Action>(set->id);
    created->name = info->actionName;
    created->localizedName = info->localizedActionName;
    created->actionType = info->actionType;
    created->subactionPaths = std::move(paths);
    *action = handleOf<XrAction>(created->id);
    return XR_SUCCESS;
}

XrResult destroyAction(XrAction handle) {
    Action* action = runtime().find<Action>(idOf(handle));
    if (!action) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(action->id);
    return XR_SUCCESS;
}

// ---- Bindings ----

// Whether an action of this type can take its input from (or send its output to) the component.
bool fits(XrActionType type, const std::string& component) {
    // Components are classed by their text: one ending in "/pose" is a pose input and one starting
    // with "output/" is an output. A pose action needs a pose component, a vibration action needs
    // an output, and boolean, float and vector2f actions take only the rest, so a float action on
    // "input/grip/pose" does not fit.
    const bool pose = component.size() > 5 && component.compare(component.size() - 5, 5, "/pose") == 0;
    const bool output = component.compare(0, 7, "output/") == 0;
    if (type == XR_ACTION_TYPE_POSE_INPUT) return pose;
    if (type == XR_ACTION_TYPE_VIBRATION_OUTPUT) return output;
    return !pose && !output;
}

// A binding path the profile offers: one of its hands, then one of that hand's components.
bool offers(const Profile& profile, const std::string& path, XrActionType type) {
    // The path must start with a hand path followed by '/'. The text after that must be listed
    // among that hand's components in the profile and must fit the action type. The first hand
    // prefix that matches decides the answer, so a path under head or gamepad is never offered.
    for (uint32_t hand = 0; hand < HandCount; ++hand) {
        if (!startsWith(path, HandPaths[hand])) continue;
        const std::string component = path.substr(std::strlen(HandPaths[hand]) + 1);
        const auto& components = profile.components[hand];
        return std::find(components.begin(), components.end(), component) != components.end() &&
               fits(type, component);
    }
    return false;
}

XrResult suggestInteractionProfileBindings(XrInstance handle,
                                           const XrInteractionProfileSuggestedBinding* suggested) {
    Instance* instance;
    XRTEST_CHECK(lookup(handle, instance));
    // An empty suggestion is a validation failure, not a way to clear bindings suggested earlier.
    if (!suggested || suggested->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING ||
        suggested->countSuggestedBindings == 0 || !suggested->suggestedBindings)
        return XR_ERROR_VALIDATION_FAILURE;
    // Once any session of this instance has attached action sets, no profile may be given bindings
    // again.
    if (instance->anyAttached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    const std::string* profilePath = instance->pathText(suggested->interactionProfile);
    if (!profilePath) return XR_ERROR_PATH_INVALID;
    // Only profiles the scenario describes are known; any other profile path, even a registered
    // one, is unsupported.
    const Profile* profile = runtime().scenario.findProfile(*profilePath);
    if (!profile) return XR_ERROR_PATH_UNSUPPORTED;
    std::vector<XrTestBinding> record;
    for (uint32_t i = 0; i < suggested->countSuggestedBindings; ++i) {
        const XrActionSuggestedBinding& binding = suggested->suggestedBindings[i];
        Action* action;
        // Each binding's action must be live and must belong to this instance, or the whole
        // suggestion fails.
        XRTEST_CHECK(lookup(binding.action, action));
        if (runtime().instanceOf(action) != instance) return XR_ERROR_HANDLE_INVALID;
        const std::string* path = instance->pathText(binding.binding);
        if (!path) return XR_ERROR_PATH_INVALID;
        // One path the controller does not have refuses the whole suggestion.
        if (!offers(*profile, *path, action->actionType)) return XR_ERROR_PATH_UNSUPPORTED;
        // The test's record is built alongside, but it is stored only after every binding has
        // passed.
        XrTestBinding& entry = record.emplace_back();
        copyString(entry.action, sizeof entry.action, action->name);
        copyString(entry.path, sizeof entry.path, *path);
    }
    // A later suggestion for the same profile replaces the earlier one wholesale, both in the
    // instance's bindings and in the test record keyed by the profile's text.
    instance->suggestions[suggested->interactionProfile].assign(
        suggested->suggestedBindings, suggested->suggestedBindings + suggested->countSuggestedBindings);
    runtime().records.bindings[*profilePath] = std::move(record);
    return XR_SUCCESS;
}

// The full paths an action is bound to on one hand under the hand's current profile.
std::vector<std::string> boundPaths(const Session& session, const Action& action, uint32_t hand) {
    // Only the suggestions of the profile picked for this hand are scanned. Only bindings of this
    // action whose path lies under the same hand are kept, so a right-hand binding never feeds the
    // left hand's state. When the hand's profile has no suggestions, the list is empty.
    std::vector<std::string> paths;
    const Instance& instance = *runtime().instanceOf(&session);
    const auto found = instance.suggestions.find(session.profiles[hand]);
    if (found == instance.suggestions.end()) return paths;
    for (const XrActionSuggestedBinding& binding : found->second) {
        if (idOf(binding.action) != action.id) continue;
        const std::string path = pathString(instance, binding.binding);
        if (startsWith(path, HandPaths[hand])) paths.push_back(path);
    }
    return paths;
}

// ---- Attachment and profiles ----

bool hasBindingsFor(const Instance& instance, XrPath profile, uint32_t hand) {
    // True when the profile's suggestions bind anything at all under this hand, whatever the
    // action.
    const auto found = instance.suggestions.find(profile);
    if (found == instance.suggestions.end()) return false;
    for (const XrActionSuggestedBinding& binding : found->second)
        if (startsWith(pathString(instance, binding.binding), HandPaths[hand])) return true;
    return false;
}

} // namespace

// Recomputes each hand's profile from scratch. A hand has none until some set is attached; after
// that the scenario's held profile is tried first, then the scenario's profiles in order. The
// first candidate the application has both registered as a path and suggested bindings for on that
// hand wins. For example, with bindings only for the second scenario profile and only on the right
// hand, left stays XR_NULL_PATH and right gets that profile.
void pickProfiles(Session& session) {
    Instance& instance = *runtime().instanceOf(&session);
    const Scenario& scenario = runtime().scenario;
    for (uint32_t hand = 0; hand < HandCount; ++hand) {
        session.profiles[hand] = XR_NULL_PATH;
        if (session.attachedSets.empty()) continue;
        std::vector<std::string> candidates{scenario.heldProfile};
        for (const Profile& profile : scenario.profiles) candidates.push_back(profile.path);
        for (const std::string& candidate : candidates) {
            // A candidate the application never registered as a path has no id here, so it is
            // skipped.
            const auto id = instance.pathIds.find(candidate);
            if (id != instance.pathIds.end() && hasBindingsFor(instance, id->second, hand)) {
                session.profiles[hand] = id->second;
                break;
            }
        }
    }
}

namespace {

XrResult attachSessionActionSets(XrSession handle, const XrSessionActionSetsAttachInfo* info) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0 ||
        !info->actionSets)
        return XR_ERROR_VALIDATION_FAILURE;
    // A session takes one attachment only, so a second call fails even when it names other sets.
    if (!session->attachedSets.empty()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    Instance& instance = *runtime().instanceOf(session);
    std::vector<ActionSet*> sets;
    // All sets are checked before any is marked, so a failure part-way leaves nothing attached.
    for (uint32_t i = 0; i < info->countActionSets; ++i) {
        ActionSet* set;
        XRTEST_CHECK(lookup(info->actionSets[i], set));
        // A set from another instance is refused as an invalid handle, and so is a set already
        // attached to any session.
        if (set->parent != instance.id) return XR_ERROR_HANDLE_INVALID;
        if (set->attached) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
        sets.push_back(set);
    }
    for (ActionSet* set : sets) {
        set->attached = true;
        session->attachedSets.push_back(set->id);
    }
    // Setting anyAttached blocks any further binding suggestions on the instance.
    instance.anyAttached = true;
    pickProfiles(*session);
    // The profile-changed event is queued only when some hand got a profile; if no bindings match
    // either hand, no event is sent.
    if (session->profiles[0] != XR_NULL_PATH || session->profiles[1] != XR_NULL_PATH) {
        const XrEventDataInteractionProfileChanged event{XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED,
                                                         nullptr, handle};
        instance.pushEvent(&event, sizeof event);
    }
    return XR_SUCCESS;
}

// An action counts as attached when its parent set is among the session's attached sets.
bool isAttached(const Session& session, const Action& action) {
    return std::count(session.attachedSets.begin(), session.attachedSets.end(), action.parent) > 0;
}

XrResult getCurrentInteractionProfile(XrSession handle, XrPath topLevelUserPath,
                                      XrInteractionProfileState* state) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!state || state->type != XR_TYPE_INTERACTION_PROFILE_STATE) return XR_ERROR_VALIDATION_FAILURE;
    if (session->attachedSets.empty()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    const std::string* path = runtime().instanceOf(session)->pathText(topLevelUserPath);
    if (!path) return XR_ERROR_PATH_INVALID;
    const int hand = handIndex(*path);
    if (hand < 0) return XR_ERROR_PATH_UNSUPPORTED;
    // Head and gamepad paths are accepted but have no profile here, so they answer XR_NULL_PATH
    // with success.
    state->interactionProfile = hand < int(HandCount) ? session->profiles[hand] : XR_NULL_PATH;
    return XR_SUCCESS;
}

// ---- States ----

float input(const std::string& path) {
    // An input the test never set reads as 0.
    const auto& inputs = runtime().scenario.inputs;
    const auto found = inputs.find(path);
    return found == inputs.end() ? 0.0f : found->second;
}

// A hand's state is active as soon as the action has any bound path on it, whatever the inputs
// read. A boolean is 1 if any bound input exceeds 0.5, so inputs of 0.6 and 0.2 give 1. A float
// keeps the input largest in magnitude, so 0.3 and -0.8 give -0.8. A vector2f takes x and y from
// the "/x" and "/y" inputs of the last bound path. Pose and vibration actions leave the value
// untouched.
ActionState sample(const Session& session, const Action& action, uint32_t hand) {
    ActionState state;
    for (const std::string& path : boundPaths(session, action, hand)) {
        state.active = true;
        switch (action.actionType) {
        case XR_ACTION_TYPE_BOOLEAN_INPUT:
            state.value = std::max(state.value, input(path) > 0.5f ? 1.0f : 0.0f);
            break;
        case XR_ACTION_TYPE_FLOAT_INPUT:
            if (std::fabs(input(path)) > std::fabs(state.value)) state.value = input(path);
            break;
        case XR_ACTION_TYPE_VECTOR2F_INPUT:
            state.value = input(path + "/x");
            state.y = input(path + "/y");
            break;
        default:
            break;
        }
    }
    return state;
}

XrResult syncActions(XrSession handle, const XrActionsSyncInfo* info) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_ACTIONS_SYNC_INFO ||
        (info->countActiveActionSets > 0 && !info->activeActionSets))
        return XR_ERROR_VALIDATION_FAILURE;
    Runtime& rt = runtime();
    const Instance& instance = *rt.instanceOf(session);
    // Every active set is validated before any state changes, so one bad entry leaves the last
    // sync's states in place.
    for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
        const XrActiveActionSet& active = info->activeActionSets[i];
        ActionSet* set;
        XRTEST_CHECK(lookup(active.actionSet, set));
        if (std::count(session->attachedSets.begin(), session->attachedSets.end(), set->id) == 0)
            return XR_ERROR_ACTIONSET_NOT_ATTACHED;
        // A null subaction path means all hands of the set, so there is nothing more to check.
        if (active.subactionPath == XR_NULL_PATH) continue;
        const std::string* path = instance.pathText(active.subactionPath);
        if (!path) return XR_ERROR_PATH_INVALID;
        if (handIndex(*path) < 0) return XR_ERROR_PATH_UNSUPPORTED;
    }
    // With a loss pending, the states are left as they were.
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    // Everything not synchronised now is inactive, and all of it while the session is not focused.
    std::map<uint64_t, std::array<ActionState, HandCount>> states;
    // Without focus, the session's states are replaced by an empty map, so every action reads
    // inactive until a focused sync.
    if (!session->isFocused()) {
        session->actionStates = std::move(states);
        return XR_SESSION_NOT_FOCUSED;
    }
    // Attached sets left out of this sync get no entry, so their actions read inactive.
    for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
        const XrActiveActionSet& active = info->activeActionSets[i];
        const int only = active.subactionPath ? handIndex(pathString(instance, active.subactionPath)) : -1;
        for (const Action* action : rt.children<Action>(idOf(active.actionSet))) {
            // operator[] gives an action new to the map a default state, so its first active
            // sample counts as newly active but not as changed.
            auto& previous = session->actionStates[action->id];
            auto& next = states[action->id];
            for (uint32_t hand = 0; hand < HandCount; ++hand) {
                // With a subaction path only that hand is sampled, and the other hand reads
                // inactive. A head or gamepad path gives only == HandCount, so no hand is sampled
                // at all.
                if (only >= 0 && only != int(hand)) continue;
                ActionState state = sample(*session, *action, hand);
                const ActionState& before = previous[hand];
                // changed needs the hand active both now and at the last sync, with a different
                // value. lastChange moves to rt.clock on a change or on becoming active. For
                // example, a trigger sampled at 0.0 and then 0.4 is changed and stamped with the
                // current clock, while 0.4 again keeps the older time.
                state.changed =
                    state.active && before.active && (state.value != before.value || state.y != before.y);
                state.lastChange =
                    state.changed || (state.active && !before.active) ? rt.clock : before.lastChange;
                next[hand] = state;
            }
        }
    }
    session->actionStates = std::move(states);
    return XR_SUCCESS;
}

// The state an action query asks for: one hand's, or all hands' together without a subaction path.
XrResult queryState(XrSession handle, const XrActionStateGetInfo* info, XrActionType type,
                    ActionState& state) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_ACTION_STATE_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
    Action* action;
    XRTEST_CHECK(lookup(info->action, action));
    if (action->actionType != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (!isAttached(*session, *action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    // With no subaction path (only stays -1), every active hand contributes. The reported value is
    // the one largest in magnitude, with its y; changed is true if any hand changed, and
    // lastChange is the latest of them. For example, left at 0.2 and right at -0.7 give -0.7.
    int only = -1;
    if (info->subactionPath != XR_NULL_PATH) {
        const std::string* path = runtime().instanceOf(session)->pathText(info->subactionPath);
        if (!path) return XR_ERROR_PATH_INVALID;
        const auto& paths = action->subactionPaths;
        // The subaction path must be one the action was created with; otherwise it is unsupported,
        // even when it names a valid hand.
        if (std::find(paths.begin(), paths.end(), info->subactionPath) == paths.end())
            return XR_ERROR_PATH_UNSUPPORTED;
        only = handIndex(*path);
    }
    // The state is reset first, so an action never synced reports the default inactive state with
    // success.
    state = ActionState();
    const auto found = session->actionStates.find(action->id);
    if (found == session->actionStates.end()) return XR_SUCCESS;
    for (uint32_t hand = 0; hand < HandCount; ++hand) {
        const ActionState& one = found->second[hand];
        if ((only >= 0 && only != int(hand)) || !one.active) continue;
        // The first active hand always sets the value, even when it is 0. A later hand replaces it
        // only when strictly larger in magnitude, so a tie keeps the left hand's value.
        if (!state.active || std::fabs(one.value) > std::fabs(state.value)) {
            state.value = one.value;
            state.y = one.y;
        }
        state.active = true;
        state.changed = state.changed || one.changed;
        state.lastChange = std::max(state.lastChange, one.lastChange);
    }
    return XR_SUCCESS;
}

// Fills one kind of state structure from the query's state.
template <class Out, class Fill>
XrResult getState(XrSession session, const XrActionStateGetInfo* info, Out* out, XrStructureType type,
                  XrActionType actionType, Fill fill) {
    // The output's type is checked before the session and the action, so a wrong structure type is
    // reported ahead of a bad handle.
    if (!out || out->type != type) return XR_ERROR_VALIDATION_FAILURE;
    ActionState state;
    XRTEST_CHECK(queryState(session, info, actionType, state));
    out->isActive = state.active;
    // Only structures that have changedSinceLastSync get the change fields; the pose state has
    // neither, and the requires-expression picks this at compile time.
    if constexpr (requires { out->changedSinceLastSync; }) {
        out->changedSinceLastSync = state.changed;
        out->lastChangeTime = state.lastChange;
    }
    fill(state);
    return XR_SUCCESS;
}

XrResult getActionStateBoolean(XrSession session, const XrActionStateGetInfo* info,
                               XrActionStateBoolean* out) {
    // Any nonzero value reads as true; sample stores booleans as 0 or 1.
    return getState(
        session, info, out, XR_TYPE_ACTION_STATE_BOOLEAN, XR_ACTION_TYPE_BOOLEAN_INPUT,
        [&](const ActionState& state) { out->currentState = state.value != 0 ? XR_TRUE : XR_FALSE; });
}

XrResult getActionStateFloat(XrSession session, const XrActionStateGetInfo* info, XrActionStateFloat* out) {
    return getState(session, info, out, XR_TYPE_ACTION_STATE_FLOAT, XR_ACTION_TYPE_FLOAT_INPUT,
                    [&](const ActionState& state) { out->currentState = state.value; });
}

XrResult getActionStateVector2f(XrSession session, const XrActionStateGetInfo* info,
                                XrActionStateVector2f* out) {
    return getState(session, info, out, XR_TYPE_ACTION_STATE_VECTOR2F, XR_ACTION_TYPE_VECTOR2F_INPUT,
                    [&](const ActionState& state) {
                        out->currentState = {state.value, state.y};
                    });
}

XrResult getActionStatePose(XrSession session, const XrActionStateGetInfo* info, XrActionStatePose* out) {
    // A pose action reports only whether it is active.
    return getState(session, info, out, XR_TYPE_ACTION_STATE_POSE, XR_ACTION_TYPE_POSE_INPUT,
                    [](const ActionState&) {});
}

XrResult enumerateBoundSourcesForAction(XrSession handle, const XrBoundSourcesForActionEnumerateInfo* info,
                                        uint32_t capacity, uint32_t* count, XrPath* sources) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO)
        return XR_ERROR_VALIDATION_FAILURE;
    Action* action;
    XRTEST_CHECK(lookup(info->action, action));
    if (!isAttached(*session, *action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    std::vector<XrPath> bound;
    Instance& instance = *runtime().instanceOf(session);
    // Bound sources are listed for the left hand first, then the right, each through the profile
    // picked for that hand.
    for (uint32_t hand = 0; hand < HandCount; ++hand)
        for (const std::string& path : boundPaths(*session, *action, hand))
            bound.push_back(instance.path(path));
    return enumerate(capacity, count, sources, bound.size(),
                     [&](XrPath& path, size_t i) { path = bound[i]; });
}

XrResult getInputSourceLocalizedName(XrSession handle, const XrInputSourceLocalizedNameGetInfo* info,
                                     uint32_t capacity, uint32_t* count, char* buffer) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    // whichComponents must name at least one component, but the returned name is the source path's
    // own text, whatever the flags say.
    if (!info || info->type != XR_TYPE_INPUT_SOURCE_LOCALIZED_NAME_GET_INFO || info->whichComponents == 0)
        return XR_ERROR_VALIDATION_FAILURE;
    if (session->attachedSets.empty()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    const std::string* name = runtime().instanceOf(session)->pathText(info->sourcePath);
    if (!name) return XR_ERROR_PATH_INVALID;
    // The text is written with its terminating zero, so the required count is its length plus one:
    // a 15-character path needs 16.
    return enumerate(capacity, count, buffer, name->size() + 1,
                     [&](char& c, size_t i) { c = i < name->size() ? (*name)[i] : 0; });
}

// ---- Haptics ----

XrResult checkHaptic(XrSession handle, const XrHapticActionInfo* info, Session*& session, Action*& action) {
    // Shared by apply and stop. It validates the session, info, action type, attachment and
    // subaction path, then returns the non-failure results XR_SESSION_LOSS_PENDING or
    // XR_SESSION_NOT_FOCUSED. Only XR_SUCCESS lets applyHapticFeedback record a pulse.
    XRTEST_CHECK(lookup(handle, session));
    if (!info || info->type != XR_TYPE_HAPTIC_ACTION_INFO) return XR_ERROR_VALIDATION_FAILURE;
    XRTEST_CHECK(lookup(info->action, action));
    if (action->actionType != XR_ACTION_TYPE_VIBRATION_OUTPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (!isAttached(*session, *action)) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
    if (info->subactionPath != XR_NULL_PATH) {
        if (!runtime().instanceOf(session)->pathText(info->subactionPath)) return XR_ERROR_PATH_INVALID;
        const auto& paths = action->subactionPaths;
        if (std::find(paths.begin(), paths.end(), info->subactionPath) == paths.end())
            return XR_ERROR_PATH_UNSUPPORTED;
    }
    if (session->lossPending()) return XR_SESSION_LOSS_PENDING;
    return session->isFocused() ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

XrResult applyHapticFeedback(XrSession handle, const XrHapticActionInfo* info,
                             const XrHapticBaseHeader* feedback) {
    // The feedback's type is checked before the session and the action.
    if (!feedback || feedback->type != XR_TYPE_HAPTIC_VIBRATION) return XR_ERROR_VALIDATION_FAILURE;
    Session* session;
    Action* action;
    const XrResult checked = checkHaptic(handle, info, session, action);
    // A loss pending or a lost focus is returned as is, and no pulse is recorded.
    if (checked != XR_SUCCESS) return checked;
    const auto* vibration = reinterpret_cast<const XrHapticVibration*>(feedback);
    // Each applied pulse is appended to the test's record with the action's name. The subaction
    // path's text comes from pathString even when the path is XR_NULL_PATH.
    XrTestHaptic& pulse = runtime().records.haptics.emplace_back();
    copyString(pulse.action, sizeof pulse.action, action->name);
    copyString(pulse.subaction_path, sizeof pulse.subaction_path,
               pathString(*runtime().instanceOf(session), info->subactionPath));
    pulse.duration = vibration->duration;
    pulse.frequency = vibration->frequency;
    pulse.amplitude = vibration->amplitude;
    return XR_SUCCESS;
}

XrResult stopHapticFeedback(XrSession handle, const XrHapticActionInfo* info) {
    Session* session;
    Action* action;
    // Stopping only validates: nothing is recorded, and earlier pulses stay in the record.
    return checkHaptic(handle, info, session, action);
}

// ---- Action spaces ----

XrResult createActionSpace(XrSession handle, const XrActionSpaceCreateInfo* info, XrSpace* space) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || !space || info->type != XR_TYPE_ACTION_SPACE_CREATE_INFO) return XR_ERROR_VALIDATION_FAILURE;
    Action* action;
    XRTEST_CHECK(lookup(info->action, action));
    // Making the space needs a pose action but, unlike the state queries, no attachment.
    if (action->actionType != XR_ACTION_TYPE_POSE_INPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
    if (info->subactionPath != XR_NULL_PATH) {
        if (!runtime().instanceOf(session)->pathText(info->subactionPath)) return XR_ERROR_PATH_INVALID;
        const auto& paths = action->subactionPaths;
        if (std::find(paths.begin(), paths.end(), info->subactionPath) == paths.end())
            return XR_ERROR_PATH_UNSUPPORTED;
    }
    // The offset's orientation must be a unit quaternion.
    if (!isUnitQuaternion(info->poseInActionSpace.orientation)) return XR_ERROR_POSE_INVALID;
    // The space is a child of the session. It keeps the action id, subaction path and offset for
    // locating later.
    Space* created = runtime().create<Space>(session->id);
    created->action = action->id;
    created->subactionPath = info->subactionPath;
    created->offset = info->poseInActionSpace;
    *space = handleOf<XrSpace>(created->id);
    return XR_SUCCESS;
}

} // namespace

// The pose comes from the first active hand, left before right, or only from the subaction's hand
// when one is given. Within that hand, the first bound path in binding order that has a scenario
// pose wins. Anything else, including an action never synced, gives an empty pose with flags 0.
TrackedPose locateActionSpace(const Session& session, const Space& space) {
    const Action* action = runtime().find<Action>(space.action);
    const auto states = session.actionStates.find(space.action);
    if (!action || states == session.actionStates.end()) return {{}, 0};
    int only = -1;
    if (space.subactionPath != XR_NULL_PATH)
        only = handIndex(pathString(*runtime().instanceOf(&session), space.subactionPath));
    for (uint32_t hand = 0; hand < HandCount; ++hand) {
        if ((only >= 0 && only != int(hand)) || !states->second[hand].active) continue;
        for (const std::string& path : boundPaths(session, *action, hand)) {
            const auto& poses = runtime().scenario.poses;
            const auto pose = poses.find(path);
            if (pose != poses.end()) return pose->second;
        }
    }
    return {{}, 0};
}

namespace {

// ---- Hand tracking ----

XrResult createHandTracker(XrSession handle, const XrHandTrackerCreateInfoEXT* info,
                           XrHandTrackerEXT* tracker) {
    Session* session;
    XRTEST_CHECK(lookup(handle, session));
    if (!info || !tracker || info->type != XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT ||
        (info->hand != XR_HAND_LEFT_EXT && info->hand != XR_HAND_RIGHT_EXT) ||
        info->handJointSet != XR_HAND_JOINT_SET_DEFAULT_EXT)
        return XR_ERROR_VALIDATION_FAILURE;
    // Hand trackers are refused while the scenario has hand tracking off; this check comes after
    // the create info has been validated.
    if (!runtime().scenario.handTracking) return XR_ERROR_FEATURE_UNSUPPORTED;
    HandTracker* created = runtime().create<HandTracker>(session->id);
    created->hand = info->hand;
    *tracker = handleOf<XrHandTrackerEXT>(created->id);
    return XR_SUCCESS;
}

XrResult destroyHandTracker(XrHandTrackerEXT handle) {
    HandTracker* tracker = runtime().find<HandTracker>(idOf(handle));
    if (!tracker) return XR_ERROR_HANDLE_INVALID;
    runtime().destroy(tracker->id);
    return XR_SUCCESS;
}

XrResult locateHandJoints(XrHandTrackerEXT handle, const XrHandJointsLocateInfoEXT* info,
                          XrHandJointLocationsEXT* locations) {
    HandTracker* tracker;
    XRTEST_CHECK(lookup(handle, tracker));
    if (!info || !locations || info->type != XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT ||
        locations->type != XR_TYPE_HAND_JOINT_LOCATIONS_EXT ||
        locations->jointCount != XR_HAND_JOINT_COUNT_EXT || !locations->jointLocations)
        return XR_ERROR_VALIDATION_FAILURE;
    // Velocities are optional and are found by type in the next chain; when present, they must
    // hold every joint.
    auto* velocities = static_cast<XrHandJointVelocitiesEXT*>(
        const_cast<void*>(findInChain(locations->next, XR_TYPE_HAND_JOINT_VELOCITIES_EXT)));
    if (velocities && (velocities->jointCount != XR_HAND_JOINT_COUNT_EXT || !velocities->jointVelocities))
        return XR_ERROR_VALIDATION_FAILURE;
    // A joint motion range belongs to an extension of its own.
    if (findInChain(info->next, XR_TYPE_HAND_JOINTS_MOTION_RANGE_INFO_EXT) &&
        !runtime().instanceOf(tracker)->hasExtension(XR_EXT_HAND_JOINTS_MOTION_RANGE_EXTENSION_NAME))
        return XR_ERROR_VALIDATION_FAILURE;
    Space* base;
    XRTEST_CHECK(lookup(info->baseSpace, base));
    // The base space must belong to the same session as the tracker.
    if (base->parent != tracker->parent) return XR_ERROR_VALIDATION_FAILURE;
    // Times of zero or less are invalid.
    if (info->time <= 0) return XR_ERROR_TIME_INVALID;
    const Session& session = *runtime().find<Session>(tracker->parent);
    // Scenario hands are indexed 0 for left and 1 for right.
    const Scenario::Hand& hand = runtime().scenario.hands[tracker->hand == XR_HAND_LEFT_EXT ? 0 : 1];
    // located is the base space's pose and flags; joints are re-expressed in the base space by the
    // inverse of that pose.
    const TrackedPose located = locate(session, *base);
    // Hands are tracked for the application only while it has the focus.
    locations->isActive = hand.active && session.isFocused() ? XR_TRUE : XR_FALSE;
    for (uint32_t i = 0; i < XR_HAND_JOINT_COUNT_EXT; ++i) {
        XrHandJointLocationEXT& joint = locations->jointLocations[i];
        joint = hand.joints[i];
        // When the hand is inactive every flag is 0. Otherwise a joint keeps only the scenario
        // flags that the base space's location also has, so a joint with position and orientation
        // flags over a base with only orientation keeps only orientation.
        joint.locationFlags = locations->isActive ? hand.joints[i].locationFlags & located.flags : 0;
        joint.pose = multiply(invert(located.pose), hand.joints[i].pose);
        // Velocities are never reported: only their flags are cleared, and the velocity values
        // stay as the caller left them.
        if (velocities) velocities->jointVelocities[i].velocityFlags = 0;
    }
    return XR_SUCCESS;
}

} // namespace

// The entry points of this file, each pairing the OpenXR name with its function. The last three
// are tagged with the hand-tracking extension's name; the rest carry nullptr.
std::vector<EntryPoint> actionEntryPoints() {
    const char* const hands = XR_EXT_HAND_TRACKING_EXTENSION_NAME;
    return {
        XRTEST_ENTRY(xrCreateActionSet, createActionSet, nullptr),
        XRTEST_ENTRY(xrDestroyActionSet, destroyActionSet, nullptr),
        XRTEST_ENTRY(xrCreateAction, createAction, nullptr),
        XRTEST_ENTRY(xrDestroyAction, destroyAction, nullptr),
        XRTEST_ENTRY(xrSuggestInteractionProfileBindings, suggestInteractionProfileBindings, nullptr),
        XRTEST_ENTRY(xrAttachSessionActionSets, attachSessionActionSets, nullptr),
        XRTEST_ENTRY(xrGetCurrentInteractionProfile, getCurrentInteractionProfile, nullptr),
        XRTEST_ENTRY(xrSyncActions, syncActions, nullptr),
        XRTEST_ENTRY(xrGetActionStateBoolean, getActionStateBoolean, nullptr),
        XRTEST_ENTRY(xrGetActionStateFloat, getActionStateFloat, nullptr),
        XRTEST_ENTRY(xrGetActionStateVector2f, getActionStateVector2f, nullptr),
        XRTEST_ENTRY(xrGetActionStatePose, getActionStatePose, nullptr),
        XRTEST_ENTRY(xrEnumerateBoundSourcesForAction, enumerateBoundSourcesForAction, nullptr),
        XRTEST_ENTRY(xrGetInputSourceLocalizedName, getInputSourceLocalizedName, nullptr),
        XRTEST_ENTRY(xrApplyHapticFeedback, applyHapticFeedback, nullptr),
        XRTEST_ENTRY(xrStopHapticFeedback, stopHapticFeedback, nullptr),
        XRTEST_ENTRY(xrCreateActionSpace, createActionSpace, nullptr),
        XRTEST_ENTRY(xrCreateHandTrackerEXT, createHandTracker, hands),
        XRTEST_ENTRY(xrDestroyHandTrackerEXT, destroyHandTracker, hands),
        XRTEST_ENTRY(xrLocateHandJointsEXT, locateHandJoints, hands),
    };
}

} // namespace xrtest
