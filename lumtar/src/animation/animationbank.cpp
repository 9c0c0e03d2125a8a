// The action-name registry and animation banks: weighted choice, groups, speed matching and the
// measurement of root motion over a clip.

#include "lumtar/animation/animationbank.h"

#include "lumtar/animation/animation.h"
#include "lumtar/core/hashmap.h"
#include "lumtar/core/random.h"

#include <algorithm>
#include <cmath>

namespace lumtar {

namespace {

// Ids are handed out in order of first use and never removed. The name list points at the map's
// own key copies, which stay where they are while the map grows.
struct ActionRegistry {
    // Maps each registered name to its id; getActionID reads the map's slots directly to tell an
    // existing name from a new one.
    HashMap<int> ids;
    std::vector<const char*> names;
};

// A function-local static, so the registry is built on the first call of either lookup.
ActionRegistry& actionRegistry() {
    static ActionRegistry registry;
    return registry;
}

} // namespace

// A null or empty name gets -1. A new name gets the current count of names, so the third distinct
// name gets 2. The stored pointer is taken from the map's key after the insert, by a second find,
// not from the slot found before it.
int getActionID(const char* name) {
    if (!name || !*name) return -1;
    ActionRegistry& registry = actionRegistry();
    unsigned slot = registry.ids.find(name);
    if (registry.ids.slots[slot]) return registry.ids.slots[slot]->value;
    int id = int(registry.names.size());
    registry.ids[name] = id;
    registry.names.push_back(registry.ids.slots[registry.ids.find(name)]->key);
    return id;
}

// An id outside the issued range reads null; the controller uses this to tell whether an id was
// ever registered.
const char* getActionName(int id) {
    const ActionRegistry& registry = actionRegistry();
    return id >= 0 && id < int(registry.names.size()) ? registry.names[size_t(id)] : nullptr;
}

AnimationBank::AnimationBank(const char* root, const vec3& forwardAxis) : forward(forwardAxis) {
    if (root) {
        rootName = root;
        hasRoot = true;
    }
}

AnimationBank::~AnimationBank() {
    for (Action* head : actions) {
        while (head) {
            Action* next = head->next;
            delete head;
            head = next;
        }
    }
}

// A null clip or a negative id is ignored. The id's list is extended at its tail, so getAction
// walks variants in the order they were added. The stable sort keeps equal speeds in that order
// too.
void AnimationBank::addAction(int id, const Animation* clip, int32_t groupMask, float weight, bool bySpeed) {
    if (!clip || id < 0) return;
    if (size_t(id) >= actions.size()) actions.resize(size_t(id) + 1, nullptr);
    Action* action = new Action();
    action->id = uint32_t(id);
    action->clip = clip;
    action->groupMask = groupMask;
    action->weight = weight;
    Action** slot = &actions[size_t(id)];
    while (*slot) slot = &(*slot)->next;
    *slot = action;
    computeRootMotion(*action);
    if (bySpeed) {
        speedList.push_back(action);
        std::stable_sort(speedList.begin(), speedList.end(),
                         [](const Action* a, const Action* b) { return a->speed < b->speed; });
    }
}

// Without frames or a root keyset the action keeps its default root fields. Speed is the forward
// part of the root's travel per frame times the clip rate: 2 units forward over 40 frames at rate
// 30 gives 1.5.
void AnimationBank::computeRootMotion(Action& action) const {
    const Animation* clip = action.clip;
    int n = clip->getFrameCount();
    int keyset = hasRoot ? clip->getKeysetIndex(rootName.c_str()) : -1;
    if (n == 0 || keyset < 0) return;
    vec3 p0, p1;
    Quaternion q0, q1;
    clip->samplePosition(keyset, 0, 0, p0);
    clip->samplePosition(keyset, float(n), 0, p1);
    clip->sampleRotation(keyset, 0, 0, q0);
    clip->sampleRotation(keyset, float(n), 0, q1);
    action.rootStart = p0;
    action.rootOffset = p1 - p0;
    action.rootStartRotation = q0;
    // The rotation that takes the start orientation to the end one.
    action.rootRotation = q0.conjugate() * q1;
    action.speed = dot(action.rootOffset, forward) / float(n) * clip->getRate();
}

// One variant is returned only if it is in the group. Otherwise r is drawn in [0, sum] and weights
// are subtracted in list order: with weights 1 and 3 and r = 2.5, r is 1.5 after the first and
// -1.5 after the second, so the second is chosen.
const AnimationBank::Action* AnimationBank::getAction(int id, int group) const {
    if (id < 0 || size_t(id) >= actions.size() || !actions[size_t(id)]) return nullptr;
    const Action* head = actions[size_t(id)];
    if (!head->next) return head->inGroup(group) ? head : nullptr;
    float sum = 0;
    for (const Action* a = head; a; a = a->next)
        if (a->inGroup(group)) sum += a->weight;
    // Also null when no variant is in the group or every weight is zero; the negated test catches
    // a NaN sum as well.
    if (!(sum > 0)) return nullptr;
    float r = float(rand()) / float(RandMax) * sum;
    const Action* last = nullptr;
    for (const Action* a = head; a; a = a->next) {
        if (!a->inGroup(group)) continue;
        r -= a->weight;
        if (r <= 0) return a;
        last = a;
    }
    // Rounding can leave a sliver of r when the draw is at the very top; that is the last action.
    return last;
}

// speedList is ascending, so this keeps the last in-group action whose midpoint with the one
// before lies at or below the asked speed. With speeds 1, 3, 6 and a query of 4, the midpoint 2
// keeps 3, and the midpoint 4.5 stops the walk.
const AnimationBank::Action* AnimationBank::findBySpeed(float speed, int group) const {
    if (speed == 0) return nullptr;
    const Action* candidate = nullptr;
    for (const Action* a : speedList) {
        if (!a->inGroup(group)) continue;
        if (candidate && (candidate->speed + a->speed) / 2 > speed) break;
        candidate = a;
    }
    return candidate;
}

// A negative group counts every action. Since best starts at 0, only positive speeds can raise it.
float AnimationBank::getMaxSpeed(int group) const {
    float best = 0;
    for (const Action* a : speedList)
        if ((group < 0 || a->inGroup(group)) && a->speed > best) best = a->speed;
    return best;
}

// Removes each variant sharing any bit with the mask. It is taken out of speedList before deletion
// so no dangling pointer stays behind.
void AnimationBank::removeActions(int id, int32_t groupMask) {
    if (id < 0 || size_t(id) >= actions.size()) return;
    Action** slot = &actions[size_t(id)];
    while (*slot) {
        Action* a = *slot;
        if (a->groupMask & groupMask) {
            *slot = a->next;
            speedList.erase(std::remove(speedList.begin(), speedList.end(), a), speedList.end());
            delete a;
        } else {
            slot = &a->next;
        }
    }
}

// Sampling at n + 1 lies past the last key, which sampleKeys answers with the last key's value.
// The root must move along the forward axis, in either direction, within the 0.999 cosine. Every
// other keyset must end in a rotation whose dot with its start is within 0.001 of 1.
bool AnimationBank::isMovementCycle(const Animation* clip) const {
    if (!clip || !hasRoot) return false;
    int n = clip->getFrameCount();
    int root = clip->getKeysetIndex(rootName.c_str());
    if (n == 0 || root < 0) return false;
    vec3 p0, p1;
    clip->samplePosition(root, 0, 0, p0);
    clip->samplePosition(root, float(n + 1), 0, p1);
    if (p0 == p1) return false;
    vec3 d = normalise(p0 - p1);
    if (std::fabs(dot(d, forward)) < 0.999f) return false;
    for (int k = 0; k < clip->getKeysetCount(); ++k) {
        if (k == root) continue;
        Quaternion a, b;
        clip->sampleRotation(k, 0, 0, a);
        clip->sampleRotation(k, float(n + 1), 0, b);
        if (std::fabs(dot(a, b) - 1) > 0.001f) return false;
    }
    return true;
}

} // namespace lumtar
