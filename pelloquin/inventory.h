#pragma once
// The inventory: the player's store of creatures, a tray model ("inventory.lm") with one slot per empty
// layout node below its root (the root itself is the tray's frame, not a slot). On the desktop it is
// posed at the camera and shown while the pointer is free; in the headset it floats at the left hand.
// Stored creatures stand on their slots, with their info plates while the tray is shown.
//
// The inventory owns its slot list and drawables, not the creatures: they are scene nodes of their own,
// and a slot watches its creature, so one deleted elsewhere leaves its slot empty.

#include "lumtar/core/math.h"
#include "lumtar/render/object.h"

#include "watch.h"

#include <vector>

namespace lumtar {
class CameraBase;
class Mesh;
} // namespace lumtar

class Creature;
class InfoPlateManager;

struct InventorySlot {
    lumtar::vec3 position;
    lumtar::Quaternion orientation{1, 0, 0, 0};
    Watch<Creature> creature;
};

class Inventory : public lumtar::Object {
public:
    LUMTAR_OBJECT_TYPE(Inventory, lumtar::Object)

    // The queue the tray, its highlight and its creatures are drawn in on the desktop.
    static constexpr int RenderQueue = 6;

    explicit Inventory(InfoPlateManager* plates);
    // Frees the highlight's drawable; the stored creatures stay.
    ~Inventory() override;

    int getRenderQueue() const;
    int countCreatures() const;
    // The highest whole rank among the stored creatures (of its absolute value), 0 when empty.
    int highestRank() const;
    int getSlotCount() const { return int(slots.size()); }
    bool isValidSlot(int index) const { return index >= 0 && index < getSlotCount(); }

    // Into the slot, or the first empty one for an index outside the slots. False when there is no
    // such slot or it is taken; else the creature moves to the inventory's render queue.
    bool put(Creature* creature, int index);
    Creature* get(int index) const;
    // Empties the slot; its creature goes back to render queue 0. Null for an empty or unknown slot.
    Creature* take(int index);

    lumtar::vec3 slotPosition(int index) const;
    // The slot nearest to the world point closer than `distance`, else -1.
    int nearestSlot(const lumtar::vec3& point, float distance) const;
    // Shows the highlight on the slot, hides it for -1.
    void highlight(int index);
    // The slot under the ray, highlighted; -1 (the highlight left alone) while the inventory is hidden.
    int pick(const lumtar::Ray& ray);

    // Poses and shows the stored creatures, with plates while the inventory is shown.
    void updateSlots();
    void followCamera(const lumtar::CameraBase& camera);
    // The headset's place: at the hand, turned towards the head, pushed aside as the head turns to it.
    void followHand(const lumtar::vec3& hand, const lumtar::vec3& head, const lumtar::vec3& headZ);

    lumtar::SceneNode* getHighlight() const { return highlightNode; }
    const InventorySlot& getSlot(int index) const { return slots[size_t(index)]; }

private:
    InfoPlateManager* plates;
    std::vector<InventorySlot> slots;
    lumtar::Mesh* pickMesh = nullptr;
    lumtar::SceneNode* highlightNode = nullptr;
};
