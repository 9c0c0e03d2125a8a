/*
 * Drives one creature: its model and animation controller, a rank and health that the combat rules
 * change by reference, and an action (Idle, Moving or Attacking) that each update carries forward.
 * moveTo and attack only set the action and its targets. update then walks and turns the creature,
 * plays the attack and lands the hit through takeHit on the target, which runs strike and picks a
 * Flinch or Down animation. An info plate follows the creature's position, whole ranks and health.
 * Records are arrays holding the definition's name, then rank and health only when needed.
 */
#include "creature.h"

#include "lumtar/animation/animationcontroller.h"
#include "lumtar/gui/image.h"
#include "lumtar/gui/progressbar.h"
#include "lumtar/script/variablename.h"

#include "infoplate.h"
#include "motion.h"

#include <algorithm>
#include <cmath>

using lumtar::ActionMode;
using lumtar::Quaternion;
using lumtar::vec3;

namespace {

// A walking creature farther than this from its parent's origin is gone for good.
constexpr float StrayDistanceSquared = 400;
// Where the plate sits above the creature's origin, along its up axis.
constexpr float PlateHeight = 0.14f;

const script::VariableName& elementPath() {
    static const script::VariableName path("data.element");
    return path;
}

const script::VariableName& speedPath() {
    static const script::VariableName path("data.speed");
    return path;
}

int attackAction() {
    static const int id = lumtar::getActionID("Attack");
    return id;
}

} // namespace

// The rank is clamped to 0 to MaxRank. Enabling the creature lets its world update it from the
// start.
Creature::Creature(const script::Variable& definition, int initialRank) : Object(definition, nullptr) {
    rank = float(std::clamp(initialRank, 0, int(MaxRank)));
    setName(definition.getMember("model").getString());
    createModelDrawables(definition.getMember("model").getString(), &controller, 1, nullptr,
                         definition.getMember("material").getString());
    setUniformScale(0.05f);
    setEnabled(true);
}

// The controller is the creature's; its drawables, which pose by its skeleton, go first.
Creature::~Creature() {
    removeInfoPlate();
    deleteDrawables(false);
    delete controller;
}

const script::Variable& Creature::getElement() const {
    // getProperties is not const, hence the cast. The result is data.element from the creature's
    // properties.
    return const_cast<Creature*>(this)->getProperties().getPath(elementPath());
}

Fighter Creature::fighter() {
    // An element that is not a string is passed as null, which the rules treat as neutral. rank
    // and health go in as references, so a hit changes this creature's own values.
    const script::Variable& element = getElement();
    return {getName(), element.isString() ? &element : nullptr, getPosition(), getOrientation(), rank,
            health};
}

bool Creature::isDeathPermanent() const {
    lumtar::ObjectWorld* world = getWorld();
    // Without a world, death is never permanent; otherwise the world definitions' "death" member
    // decides.
    return world && world->getDefinitions().getMember("death").toBool();
}

// ---- Moving and turning ----

bool Creature::turnTowards(const Quaternion& target, float rate, float dt) {
    return ::turnTowards(*this, target, rate, dt);
}

// Turns towards the point at rate 6 and steps walkSpeed * dt. When less than a step remains it
// snaps onto the point and never overshoots: speed 0.5 at dt 0.1 steps 0.05, and with 0.03 left it
// snaps. Returns true once at the point, when the controller's movement speed drops to 0. The
// movement speed is divided by the y scale, so at scale 0.05 it is 20 times the world speed.
bool Creature::walkTowards(const vec3& point, float walkSpeed, float dt) {
    vec3 position = getPosition();
    if (position != point) {
        const vec3 direction = normalise(point - position);
        turnTowards(facingOrientation(direction), 6, dt);
        const float step = walkSpeed * dt;
        if (length(point - position) < step)
            position = point;
        else
            position += direction * step;
        setPosition(position);
        if (controller) controller->setMovementSpeed(walkSpeed / getScale().y);
    }
    if (getPosition() != point) return false;
    if (controller) controller->setMovementSpeed(0);
    return true;
}

// A position that is not finite, or that lies more than 20 units (squared 400) from the origin, is
// out of reach.
bool Creature::isWithinReach(const vec3& position) {
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           dot(position, position) <= StrayDistanceSquared;
}

void Creature::moveTo(const vec3& point) {
    // A downed creature takes no move order.
    if (health <= 0) return;
    moveTarget = point;
    action = CreatureAction::Moving;
    targetOrientation = Quaternion(0, 0, 0, 0);
    // The definition's data.speed multiplies WalkingSpeed; for example 1.5 walks at one and a half
    // times the base.
    speed = WalkingSpeed * getProperties().getPath(speedPath()).asFloat();
    if (!(speed > 0)) speed = WalkingSpeed; // also a speed that is not a number
}

// Faces where the target stands at the moment of the order. The target is watched, so one deleted
// before the hit lands is simply missed.
void Creature::attack(Creature* target) {
    action = CreatureAction::Attacking;
    targetOrientation =
        target ? facingOrientation(target->getPosition() - getPosition()) : Quaternion(0, 0, 0, 0);
    attackTarget = target;
}

void Creature::stop() {
    action = CreatureAction::Idle;
    if (controller) controller->setMovementSpeed(0);
}

// ---- Update ----

void Creature::update(float dt) {
    if (controller) controller->update(dt, true);
    switch (action) {
    case CreatureAction::Moving:
        // The final turn starts only once the walk arrives, because && stops at a false
        // walkTowards. The action turns Idle when both are done.
        if (walkTowards(moveTarget, speed, dt) && turnTowards(targetOrientation, 8, dt))
            action = CreatureAction::Idle;
        if (lumtar::ObjectWorld* world = getWorld()) {
            const vec3 position = getPosition();
            // A walker that strays out of reach is removed from its world.
            if (!isWithinReach(position)) world->removeObject(this, true);
        }
        break;
    case CreatureAction::Attacking:
        if (turnTowards(targetOrientation, 8, dt)) {
            // "Attack" is asked for every update: it holds its first frame while it blends in and runs at
            // 1.5 once mostly in. Without the animation (or a controller) the hit lands at once instead
            // of never.
            bool playing = false;
            if (controller) {
                controller->play(attackAction(), ActionMode::End, 0, true);
                playing = controller->getCurrentAction() == attackAction();
                if (playing && controller->getWeight() > 0.8f) controller->setSpeed(1.5f);
            }
            if (!playing || controller->getProgress() > 0.9f) strikeTarget();
        }
        break;
    case CreatureAction::Idle:
        break;
    }
    updateInfoPlate(dt);
}

// The hit always deals one unit of damage, and the action ends even when the target is gone.
void Creature::strikeTarget() {
    Creature* target = attackTarget.get();
    if (target) target->takeHit(1.0f, this);
    action = CreatureAction::Idle;
    attackTarget = nullptr;
}

// ---- Combat ----

bool Creature::takeHit(float damage, lumtar::Object* attacker) {
    // An attacker that is not a Creature, or no attacker at all, deals the damage unscaled, with
    // no report and no experience. Returns whether this creature still has health above 0.
    Fighter defender = fighter();
    Creature* striker = cast<Creature>(attacker);
    HitOutcome outcome;
    if (striker) {
        Fighter other = striker->fighter();
        outcome = strike(damage, &other, defender);
    } else {
        outcome = strike(damage, nullptr, defender);
    }
    if (outcome == HitOutcome::Down)
        playAction("Down", ActionMode::Hold, 1);
    else
        playAction("Flinch", ActionMode::End, 1);
    return health > 0;
}

void Creature::gainExperience(float amount) { ::gainExperience(getName(), rank, amount); }

void Creature::heal(float amount) {
    // A downed creature stays down when the world's death is permanent; otherwise health rises up
    // to MaxHealth.
    if (health <= 0 && isDeathPermanent()) return;
    health = std::min(health + amount, MaxHealth);
    if (controller) controller->clearFinishedAction();
}

void Creature::playAction(const char* name, ActionMode mode, float actionSpeed) {
    if (controller) controller->play(lumtar::getActionID(name), mode, actionSpeed, true);
}

// ---- Info plate ----

void Creature::createInfoPlate(InfoPlateManager* manager) {
    // At most one plate per creature, and none without a manager.
    if (plate || !manager) return;
    plate = manager->addPlate("infoplate", 1.5f, 0.5f);
    if (gui::Widget* widget = plate->widget) {
        if (auto* image = widget->getTemplateWidget<gui::Image>("element"))
            image->setImage(getElement().isString() ? getElement().getString() : ""); // none: no picture
        if (auto* bar = widget->getTemplateWidget<gui::ProgressBar>("health")) bar->setRange(0, MaxHealth);
    }
    // dt 100 makes the bar's step 200 when falling and 50 when rising, so the bar starts at or far
    // nearer the current health instead of sliding there.
    updateInfoPlate(100);
}

void Creature::updateInfoPlate(float dt) {
    if (!plate) return;
    // The plate sits PlateHeight along the creature's rotated up axis.
    plate->position = getPosition() + lumtar::rotate(getOrientation(), vec3(0, PlateHeight, 0));
    gui::Widget* widget = plate->widget;
    if (!widget) return;
    if (gui::Widget* stars = widget->getTemplateWidget("stars")) {
        const std::vector<gui::Widget*>& children = stars->getChildren();
        // One star per whole rank, at most five: rank 2.7 shows the first two.
        const float whole = std::floor(rank);
        for (size_t i = 0; i < std::min<size_t>(children.size(), 5); ++i)
            children[i]->setVisible(whole > float(i));
    }
    if (auto* bar = widget->getTemplateWidget<gui::ProgressBar>("health")) {
        // Falls 2 units a second, rises 0.5.
        const float value = bar->getValue();
        const float step = dt * (health < value ? 2.0f : 0.5f);
        // Moves at most one step towards health and never past it. Value 3, health 1 and dt 0.1
        // give 2.8; value 2.98 with health 3 snaps to 3.
        bar->setValue(health > value + step ? value + step : std::max(value - step, health));
    }
}

void Creature::removeInfoPlate() {
    if (!plate) return;
    plate->release();
    delete plate;
    plate = nullptr;
}

// ---- Records ----

script::Variable Creature::writeRecord(const Creature* creature, const script::Variable& definitions) {
    script::Variable record;
    record.setArraySize(0);
    const script::Variable& data = const_cast<Creature*>(creature)->getProperties().getMember("data");
    // Element 0 is the creature's kind, found by locating its data in the definitions'
    // "creatures".
    const script::VariableName kind =
        script::VariableName::locate(definitions.getMember("creatures"), data, 0);
    record.append(script::Variable::fromString(kind.toString().c_str()));
    // Full health with rank 0 gives [kind], and full health with rank 1.2 gives [kind, 1.2].
    // Health 2 with rank 0 gives [kind, empty, 2], where the empty element keeps rank's place.
    if (creature->health != MaxHealth) {
        record.append(creature->rank > 0 ? script::Variable::fromFloat(creature->rank) : script::Variable());
        record.append(script::Variable::fromFloat(creature->health));
    } else if (creature->rank > 0) {
        record.append(script::Variable::fromFloat(creature->rank));
    }
    return record;
}

Creature* Creature::createFromRecord(const script::Variable& definitions, const script::Variable& record) {
    const char* kind = record.getElement(0).getString();
    // A record without a kind, or with a kind the definitions do not hold, makes no creature.
    if (!kind || !*kind) return nullptr;
    const script::Variable& definition = definitions.getMember("creatures").getMember(kind);
    if (!definition.toBool()) return nullptr;
    auto* creature = new Creature(definition, 0);
    // Rank and health are taken only when present and finite; otherwise the new creature keeps its
    // own values.
    if (record.size() > 1) {
        const float value = record.getElement(1).asFloat();
        if (std::isfinite(value)) creature->rank = value;
    }
    if (record.size() > 2) {
        const float value = record.getElement(2).asFloat();
        if (std::isfinite(value)) creature->health = value;
    }
    // A creature saved at 0 health comes back lying in the held Down pose.
    if (creature->health <= 0) creature->playAction("Down", ActionMode::Hold, 1);
    return creature;
}
