// The hands. lefthand.lm and righthand.lm are skinned to 20 bones (wrist, thumb1-3, index1-4,
// middle1-4, ring1-4, little1-4), one per tracked hand joint from the wrist to the last finger
// joint, each finger a chain from its first bone. Their rest pose is a flat hand, palm down,
// fingers along -z, and every bone's rest frame is the tracked joints' own: -Z along the bone
// towards the fingertip, +Y out of the back of the hand. hand.lm is the desktop hand: the right
// hand without bones, palm up and cupped, centred on its palm where a held creature sits.

#include "content.h"

#include <array>
#include <cmath>

namespace gencontent {

namespace {

struct Finger {
    const char* name;
    int bones;      // 3 for the thumb, 4 for the others
    vec3 base;      // first joint, left hand
    vec3 direction; // towards the tip
    float lengths[4];
    float radius;
};

const Finger Fingers[5] = {
    {"thumb", 3, {0.024f, -0.012f, -0.018f}, {0.62f, -0.1f, -0.78f}, {0.045f, 0.034f, 0.028f, 0}, 0.0105f},
    {"index", 4, {0.02f, 0, -0.02f}, {0.08f, 0, -1}, {0.068f, 0.042f, 0.025f, 0.021f}, 0.0095f},
    {"middle", 4, {0.004f, 0, -0.021f}, {0.02f, 0, -1}, {0.073f, 0.046f, 0.028f, 0.023f}, 0.0095f},
    {"ring", 4, {-0.011f, 0, -0.02f}, {-0.06f, 0, -1}, {0.068f, 0.042f, 0.027f, 0.021f}, 0.009f},
    {"little", 4, {-0.024f, 0, -0.019f}, {-0.16f, 0, -1}, {0.06f, 0.033f, 0.02f, 0.019f}, 0.008f},
};

// The rotation that turns -z onto a unit direction by the shortest arc.
Quaternion alongBone(const vec3& direction) {
    vec3 from(0, 0, -1);
    float c = lumtar::dot(from, direction);
    vec3 axis = lumtar::cross(from, direction);
    return lumtar::normalise(Quaternion(1 + c, axis.x, axis.y, axis.z));
}

// A hand's rig and its skinned mesh; `mirror` makes the right hand. `curl` bends every finger
// joint after the first towards the palm by that many degrees.
struct Hand {
    Rig rig;
    MeshBuilder mesh;

    Hand(bool mirror, float curl) {
        float sx = mirror ? -1.0f : 1.0f;
        int wrist = rig.add("wrist", -1, {0, 0, 0}, Quaternion(), 0.02f);
        mesh.skin = SkinBinding::rigid(wrist);
        mesh.ellipsoid({{0, -0.002f, -0.048f}, {0.044f, 0.016f, 0.055f}}, 6, 12);
        for (const Finger& f : Fingers) {
            vec3 joint(sx * f.base.x, f.base.y, f.base.z);
            vec3 direction = lumtar::normalise(vec3(sx * f.direction.x, f.direction.y, f.direction.z));
            int parent = wrist;
            for (int b = 0; b < f.bones; ++b) {
                // Joints after the first bend about the bone's own x axis, towards the palm.
                if (b > 0)
                    direction = lumtar::rotate(turn(lumtar::cross(direction, {0, 1, 0}), -curl), direction);
                std::string name = std::string(f.name) + std::to_string(b + 1);
                float length = f.lengths[b];
                parent = rig.add(name.c_str(), parent, joint, alongBone(direction), length);
                // Metacarpals lie inside the palm except the thumb's.
                if (b > 0 || f.bones == 3) {
                    mesh.skin = SkinBinding::rigid(parent);
                    float r = f.radius * (1 - 0.08f * float(b));
                    mesh.ellipsoid({joint + direction * (length / 2),
                                    {r, r * 0.9f, length / 2 + r * 0.6f},
                                    alongBone(direction)},
                                   4, 8);
                }
                joint = joint + direction * length;
            }
        }
    }
};

} // namespace

void writeHands(Pack& pack) {
    for (bool right : {false, true}) {
        Hand hand(right, 0);
        ModelFile file;
        file.addSkeleton(hand.rig);
        file.addMesh(right ? "RightHand" : "LeftHand", nullptr, hand.mesh, &hand.rig, false);
        pack.write(right ? "righthand.lm" : "lefthand.lm", file.text());
    }
    // The desktop hand: the right hand cupped, turned palm up (half a turn about z), its palm on
    // the origin. Round as it is, it is lit per pixel.
    Hand cupped(true, 25);
    cupped.mesh.transform(Matrix::fromTransform({0, -0.018f, 0.048f}, turn({0, 0, 1}, 180), {1, 1, 1}));
    ModelFile file;
    file.addMesh("Hand", "curved.mat", cupped.mesh, nullptr, false);
    pack.write("hand.lm", file.text());
}

} // namespace gencontent
