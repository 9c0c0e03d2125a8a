// inventory.lm: the tray the player keeps creatures on. On the desktop the inventory takes the
// camera's pose, so the tray lies in the camera's frame: ahead along -z, below the eye, tilted
// towards it. Mesh 0 is the tray (what pointer rays are tested against), mesh 1 the five pads;
// the five empty layout nodes are the slots, on the pads, turned with the tray so that a creature
// placed there stands on it facing the viewer.

#include "content.h"

namespace gencontent {

void writeInventory(Pack& pack) {
    const vec3 centre(0, -0.38f, -1.16f);
    const Quaternion tilt = turn({1, 0, 0}, 35);
    const Matrix frame = Matrix::fromTransform(centre, tilt, {1, 1, 1});
    const float halfWidth = 0.7f, halfDepth = 0.18f, spacing = 0.26f;

    MeshBuilder tray;
    tray.box({-halfWidth, -0.04f, -halfDepth}, {halfWidth, 0, halfDepth}, 0);
    for (float side : {-1.0f, 1.0f}) {
        tray.box({-halfWidth, 0, side * halfDepth - 0.02f}, {halfWidth, 0.03f, side * halfDepth + 0.02f}, 0);
        tray.box({side * halfWidth - 0.02f, 0, -halfDepth}, {side * halfWidth + 0.02f, 0.03f, halfDepth}, 0);
    }
    tray.transform(frame);

    MeshBuilder pads;
    ModelFile file;
    std::vector<vec3> slots;
    for (int i = 0; i < 5; ++i) {
        vec3 local(float(i - 2) * spacing, 0.002f, 0);
        pads.disc({local, {0.1f, 1, 0.1f}}, 20);
        slots.push_back(frame.transformPoint(local));
    }
    pads.transform(frame);

    file.addMesh("Tray", "#7b5533", tray, nullptr, false);
    file.addMesh("Pads", "#d8c69a", pads, nullptr, false);
    lumtar::XMLElement& layout = file.layout();
    ModelFile::addNode(layout, "Tray", {0, 0, 0}).setAttribute("mesh", "Tray");
    ModelFile::addNode(layout, "Pads", {0, 0, 0}).setAttribute("mesh", "Pads");
    for (int i = 0; i < 5; ++i)
        ModelFile::addNode(layout, ("Slot" + std::to_string(i + 1)).c_str(), slots[size_t(i)], tilt);
    pack.write("inventory.lm", file.text());
}

} // namespace gencontent
