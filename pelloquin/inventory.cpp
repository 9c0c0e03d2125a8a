/*
 * Holds creatures in the slots of a tray model and maps between slots and world points. The slots
 * come from the model's layout, in depth-first order, and are kept in the tray's own frame. Each
 * world position is derived from the tray's pose and scale, which followCamera or followHand set
 * before calling updateSlots, so the creatures stand where the tray now is. pick casts a ray
 * against the tray's first mesh and snaps the hit to the nearest slot; if that finds none, it
 * tests spheres around occupied slots. put and take move creatures between the tray's render queue
 * and queue 0.
 */
#include "inventory.h"

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/meshshapes.h"
#include "lumtar/animation/model.h"
#include "lumtar/core/geometry.h"
#include "lumtar/render/camera.h"
#include "lumtar/render/drawable.h"

#include "creature.h"
#include "motion.h"

#include <climits>
#include <cmath>

using lumtar::Quaternion;
using lumtar::vec3;

namespace {

// The highlight's disc, made once for the process.
lumtar::Mesh* highlightDisc() {
    // A function-local static, made on the first call and shared by every inventory.
    static lumtar::Mesh* disc = lumtar::MeshShapes::createDisc(0.06f, 16);
    return disc;
}

// How far the tray is cast against, and how near a hit must lie to a slot (squared).
constexpr float PickDistance = 10;
// Occupied slots also take rays passing this close to them.
constexpr float SlotRadius = 0.1f;

// Positions are read from each node as they are, not combined with those of its parents; a node's
// children are listed right after it.
void collectSlots(const lumtar::LayoutNode& node, std::vector<InventorySlot>& slots) {
    for (int i = 0; i < node.getChildCount(); ++i) {
        const lumtar::LayoutNode& child = *node.getChild(i);
        if (child.kind == lumtar::LayoutNode::Plain) {
            InventorySlot& slot = slots.emplace_back();
            slot.position = child.position;
            slot.orientation = child.orientation;
        }
        collectSlots(child, slots);
    }
}

} // namespace

Inventory::Inventory(InfoPlateManager* plates) : Object(script::Variable(), "Inventory"), plates(plates) {
    lumtar::Model* model = createModelDrawables("inventory.lm");
    // Only the first mesh is used for picking.
    if (model && model->getMeshCount() > 0) pickMesh = model->getMesh(0);
    // The layout's root is the tray's own frame; the empty nodes below it are the slots.
    if (model && model->getLayout()) collectSlots(*model->getLayout(), slots);
    setRenderQueue(RenderQueue, false);

    highlightNode = createChild("highlight", vec3());
    highlightNode->attachDrawable(new lumtar::DrawableMesh(
        highlightDisc(), nullptr, lumtar::getSkinnedMaterial("#c0ff40", 0, nullptr), RenderQueue));
    highlightNode->setVisible(false);
}

Inventory::~Inventory() { highlightNode->deleteDrawables(false); }

int Inventory::getRenderQueue() const {
    // Reads the queue from the first drawable, falling back to RenderQueue when the model gave
    // none, so creatures join whatever queue the tray really has.
    return getDrawableCount() > 0 ? getDrawable(0)->getRenderQueue() : RenderQueue;
}

int Inventory::countCreatures() const {
    int count = 0;
    for (const InventorySlot& slot : slots) count += slot.creature ? 1 : 0;
    return count;
}

int Inventory::highestRank() const {
    float highest = 0;
    for (const InventorySlot& slot : slots) {
        // fabs counts a negative rank by its size, and fmax skips a NaN rank; int() then
        // truncates, so 2.7 gives 2.
        if (Creature* creature = slot.creature.get()) highest = std::fmax(highest, std::fabs(creature->rank));
    }
    // A rank read from a save is taken as it is: a huge one saturates rather than overflowing the int.
    return highest < float(INT_MAX) ? int(highest) : INT_MAX;
}

bool Inventory::put(Creature* creature, int index) {
    if (!creature) return false;
    if (!isValidSlot(index)) {
        index = -1;
        // The loop stops at the first empty slot: with 3 slots of which 0 and 1 are taken, index 7
        // becomes 2.
        for (int i = 0; i < getSlotCount() && index < 0; ++i) {
            if (!slots[size_t(i)].creature) index = i;
        }
        if (index < 0) return false;
    }
    InventorySlot& slot = slots[size_t(index)];
    // An occupied slot that was asked for explicitly fails here, without falling back to another
    // slot.
    if (slot.creature) return false;
    creature->setRenderQueue(getRenderQueue(), true);
    slot.creature = creature;
    return true;
}

Creature* Inventory::get(int index) const {
    return isValidSlot(index) ? slots[size_t(index)].creature.get() : nullptr;
}

Creature* Inventory::take(int index) {
    Creature* creature = get(index);
    if (!creature) return nullptr;
    // get has already checked the index, so it is in range here.
    slots[size_t(index)].creature = nullptr;
    creature->setRenderQueue(0, true);
    return creature;
}

vec3 Inventory::slotPosition(int index) const {
    if (!isValidSlot(index)) return getPosition();
    // The slot point is scaled per axis, then rotated and then moved: world = position + R(scale ×
    // slot).
    return getPosition() + lumtar::rotate(getOrientation(), getScale() * slots[size_t(index)].position);
}

int Inventory::nearestSlot(const vec3& point, float distance) const {
    const vec3 scale = getScale();
    vec3 local = lumtar::rotate(getOrientation().conjugate(), point - getPosition());
    // Undoes slotPosition. distance is therefore compared in tray units: at scale 0.6, a distance
    // of 0.5 reaches 0.3 world units.
    local = vec3(local.x / scale.x, local.y / scale.y, local.z / scale.z);
    int nearest = -1;
    float best = distance * distance;
    for (int i = 0; i < getSlotCount(); ++i) {
        const vec3 offset = local - slots[size_t(i)].position;
        const float squared = dot(offset, offset);
        // A strict comparison, so the earlier slot wins a tie.
        if (squared < best) best = squared, nearest = i;
    }
    return nearest;
}

void Inventory::highlight(int index) {
    highlightNode->setVisible(index >= 0);
    if (!isValidSlot(index)) return;
    const InventorySlot& slot = slots[size_t(index)];
    // Raised 0.003 along the tray's y axis from the slot's point.
    highlightNode->setPose(slot.position + vec3(0, 0.003f, 0), slot.orientation);
}

int Inventory::pick(const lumtar::Ray& ray) {
    if (!isVisible()) return -1;
    int index = -1;
    lumtar::Matrix inverse;
    // The ray is taken into the tray's frame, scale included, so t and the slot distances below
    // are in tray units.
    if (pickMesh && lumtar::invertMatrix(getWorldTransform(), inverse)) {
        const vec3 origin = inverse.transformPoint(ray.origin);
        const vec3 direction = inverse.transformDirection(ray.direction);
        float nearest = PickDistance;
        bool hit = false;
        // i + 2 < count skips a trailing partial triangle.
        for (int i = 0; i + 2 < pickMesh->getIndexCount(); i += 3) {
            const float *a = pickMesh->getIndexedPosition(i), *b = pickMesh->getIndexedPosition(i + 1),
                        *c = pickMesh->getIndexedPosition(i + 2);
            float t = 0;
            if (lumtar::intersectRayTriangle(origin, direction, vec3(a[0], a[1], a[2]),
                                             vec3(b[0], b[1], b[2]), vec3(c[0], c[1], c[2]), t) &&
                t < nearest) {
                nearest = t, hit = true;
            }
        }
        if (hit) {
            const vec3 point = origin + direction * nearest;
            float best = PickDistance;
            for (int i = 0; i < getSlotCount(); ++i) {
                const vec3 offset = point - slots[size_t(i)].position;
                const float squared = dot(offset, offset);
                // best starts at PickDistance but holds squared distances, so a slot within about
                // 3.16 tray units of the hit can be chosen.
                if (squared < best) best = squared, index = i;
            }
        }
    }
    // Runs only when the mesh gave no slot; these spheres are tested in world coordinates around
    // occupied slots.
    for (int i = 0; index < 0 && i < getSlotCount(); ++i) {
        float t = 0;
        if (slots[size_t(i)].creature &&
            lumtar::intersectRaySphere(ray.origin, ray.direction, slotPosition(i), SlotRadius, t)) {
            index = i;
        }
    }
    highlight(index);
    return index;
}

void Inventory::updateSlots() {
    const bool shown = isVisible();
    for (int i = 0; i < getSlotCount(); ++i) {
        Creature* creature = slots[size_t(i)].creature.get();
        if (!creature) continue;
        // A creature's orientation is the tray's orientation followed by its slot's.
        creature->setPose(slotPosition(i), getOrientation() * slots[size_t(i)].orientation);
        creature->setVisible(shown);
        if (shown)
            creature->createInfoPlate(plates);
        else
            creature->removeInfoPlate();
    }
}

void Inventory::followCamera(const lumtar::CameraBase& camera) {
    lumtar::Matrix pose = camera.getOrientation();
    pose.setTranslation(camera.getPosition());
    setFromMatrix(pose);
    updateSlots();
}

void Inventory::followHand(const vec3& hand, const vec3& head, const vec3& headZ) {
    constexpr float Scale = 0.6f;
    setUniformScale(Scale);
    const vec3 d = head - hand;
    // The y component is dropped so the tray stays level and turns only about the vertical axis.
    Quaternion q = facingOrientation(vec3(d.x, 0, d.z));
    // A head straight above the hand gives a zero direction, and then a zero quaternion, which is
    // replaced by the identity.
    if (q == Quaternion(0, 0, 0, 0)) q = Quaternion(1, 0, 0, 0); // the head right above the hand
    // At scale 0.6 the offset becomes (0.09, 0.228, 0.696) in the turned frame.
    setPose(hand + lumtar::rotate(q, vec3(0.15f, 0.38f, 1.16f)) * Scale, q);
    // This is the y component of d × headZ, a signed measure of how the head turns against the
    // line from the hand to the head, capped at 0.1 above but not below.
    const float a = std::fmin(headZ.x * d.z - headZ.z * d.x, 0.1f);
    // For example, a = 0.1 moves the tray by (0.1, 0.05, -0.1) in its own axes.
    moveLocal(vec3(a, 0.5f * a, -a));
    updateSlots();
}
