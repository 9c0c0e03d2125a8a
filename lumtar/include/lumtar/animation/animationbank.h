#pragma once
// Actions by name. A process-wide registry turns action names ("Idle", "Attack" ...) into small
// ids; an AnimationBank maps ids to the clips of one model, several per id chosen at random by
// weight, each in a set of groups. Adding a clip measures how its root bone moves over the clip;
// clips marked as movement are also kept in order of speed for matching a gait to a speed.

#include "lumtar/core/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

class Animation;

// How the animation controller plays an action.
enum class ActionMode : int32_t {
    Hold = 0,       // once, then stays on its last frame as the current action
    Loop = 1,       // loops
    End = 2,        // once, then gives way to the layers below
    PingPong = 3,   // reverses at each end, forever
    ReturnEnd = 4,  // reverses at the first end, then plays as End
    ReturnHold = 5, // reverses at the first end, then plays as Hold
};

// The id of an action name, registering it when new; -1 for a null or empty name.
int getActionID(const char* name);
// The registered name of an id; null for an id not given out.
const char* getActionName(int id);

class AnimationBank {
public:
    struct Action {
        uint32_t id = 0;
        const Animation* clip = nullptr; // owned by the model
        float speed = 0;                 // root speed along the forward axis, units per second
        float weight = 1;
        int32_t groupMask = -1; // bit g: the action belongs to group g
        vec3 rootStart{0, 0, 0};
        vec3 rootOffset{0, 0, 0}; // root position at the last frame minus at frame 0
        Quaternion rootStartRotation;
        Quaternion rootRotation; // conjugate(start rotation) x rotation at the last frame
        Action* next = nullptr;  // the next action of the same id

        bool inGroup(int group) const { return (uint32_t(groupMask) >> (uint32_t(group) & 31)) & 1; }
    };

    AnimationBank(const char* rootName, const vec3& forward);
    AnimationBank(const AnimationBank&) = delete;
    AnimationBank& operator=(const AnimationBank&) = delete;
    ~AnimationBank();

    const char* getRootName() const { return hasRoot ? rootName.c_str() : nullptr; }
    const vec3& getForwardAxis() const { return forward; }

    void addAction(int id, const Animation* clip, int32_t groupMask = -1, float weight = 1,
                   bool bySpeed = false);
    // The action to play for an id in a group (groups count modulo 32); null when none.
    const Action* getAction(int id, int group = 0) const;
    // The movement action whose speed best matches; null for speed 0 or none in the group.
    const Action* findBySpeed(float speed, int group = 0) const;
    // Highest speed of the group's movement actions (negative group: all), at least 0.
    float getMaxSpeed(int group = -1) const;
    void removeActions(int id, int32_t groupMask);
    // True when the clip's root moves straight along the forward axis and every other keyset
    // ends with the rotation it starts with.
    bool isMovementCycle(const Animation* clip) const;

private:
    void computeRootMotion(Action& action) const;

    std::vector<Action*> actions; // owned chains, indexed by id
    std::vector<Action*> speedList;
    std::string rootName;
    bool hasRoot = false;
    vec3 forward;
};

} // namespace lumtar
