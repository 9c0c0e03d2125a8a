#pragma once
// A collectable creature: a game object made from one entry of the definitions' "creatures" table. The
// same object stands in the world after a spawner released it, sits in an inventory slot, belongs to a
// character's team or fights on an arena. It walks to points, turns, attacks another creature with its
// "Attack" animation, takes hits by the combat rules (combat.h), gains rank, wears an info plate with its
// element, health and stars, and can be written as a short record and made again from it.
//
// Whoever holds a creature owns it: its object world once added, an inventory slot, a team, a spawner. A
// walking creature that strays more than 20 units from its parent's origin is deleted by its world;
// holders keep a Watch<Creature> (watch.h) to learn of that.

#include "lumtar/animation/animationbank.h"
#include "lumtar/core/math.h"
#include "lumtar/render/object.h"
#include "lumtar/script/variable.h"

#include "combat.h"
#include "watch.h"

namespace lumtar {
class AnimationController;
}

struct InfoPlate;
class InfoPlateManager;

enum class CreatureAction : int { Idle = 0, Moving = 1, Attacking = 2 };

class Creature : public lumtar::Object, public Watchable {
public:
    LUMTAR_OBJECT_TYPE(Creature, lumtar::Object)

    static constexpr float MaxHealth = 3;
    static constexpr float MaxRank = 5;
    static constexpr float WalkingSpeed = 0.15f; // units a second at "speed" 1

    // From a definition entry ("model", "material", "element", "speed") with the rank limited to 0..5:
    // drawn from its model at a twentieth of its size, enabled, in no world, without plate.
    Creature(const script::Variable& definition, int rank);
    ~Creature() override;

    void update(float dt) override;
    // The combat rules; whether the creature is still standing.
    bool takeHit(float damage, lumtar::Object* attacker) override;

    // Whether a creature may stand at a point of its parent: a finite one within reach of the
    // origin, where a walking creature is not yet gone for good.
    static bool isWithinReach(const lumtar::vec3& position);
    // Walks to the point; ignored while down.
    void moveTo(const lumtar::vec3& point);
    // Turns to face the target, then strikes it when "Attack" passes 90 %.
    void attack(Creature* target);
    void stop();
    // Up to full health; a creature that is down stays down when death is permanent.
    void heal(float amount);
    void gainExperience(float amount);
    // The setting "death" of the definitions of the creature's world; false in no world.
    bool isDeathPermanent() const;

    // One step of walking: turns towards the point at rate 6 and moves speed x dt towards it. True once
    // there.
    bool walkTowards(const lumtar::vec3& point, float speed, float dt);
    // The turning rule on the node's orientation (motion.h).
    bool turnTowards(const lumtar::Quaternion& target, float rate, float dt);

    void createInfoPlate(InfoPlateManager* manager);
    void updateInfoPlate(float dt);
    void removeInfoPlate();

    // The factor of the advantage of one element over another (combat.h).
    static float getElementFactor(const script::Variable& attacker, const script::Variable& defender) {
        return elementFactor(attacker, defender);
    }
    // The element text of its definition, a null value when it has none.
    const script::Variable& getElement() const;
    // What the combat rules read and change of this creature.
    Fighter fighter();

    // [kind, rank (only when above 0), health (only when not full)]; the kind is the creature's
    // definition's name in the "creatures" table of the definitions.
    static script::Variable writeRecord(const Creature* creature, const script::Variable& definitions);
    // Null for a record whose kind is missing, empty or unknown. Ranks are taken as they are, numbers
    // that are not finite are refused; a creature without health lies down.
    static Creature* createFromRecord(const script::Variable& definitions, const script::Variable& record);

    int team = 0;                                      // 0 wild, 1 the player's, 2 a character's
    lumtar::AnimationController* controller = nullptr; // owned
    InfoPlate* plate = nullptr;
    CreatureAction action = CreatureAction::Idle;
    lumtar::vec3 moveTarget;
    lumtar::Quaternion targetOrientation{1, 0, 0, 0}; // all zero: no turn after walking
    Watch<Creature> attackTarget;
    float speed = WalkingSpeed;
    float health = MaxHealth;
    float rank = 0;

private:
    // Plays an action of the model by name, blending in.
    void playAction(const char* name, lumtar::ActionMode mode, float actionSpeed);
    // The attack's hit: lands on the target (when it is still there) and ends the attack.
    void strikeTarget();
};
