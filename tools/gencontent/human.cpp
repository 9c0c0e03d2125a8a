// human.lm: the masters who challenge the player. A figure 1.75 units tall facing +z, skinned to a
// small rig: legs and arms for the walk, a head whose forward axis is its local -Y (the rest frame
// the characters' head look expects), eyes whose gaze is their local +Z (so that small turns about
// X and Y move it) and eyelids that the "Blink" clip closes by scaling them down over the eyes.
// The body is the mesh "Human"; "Hair1", "Hair2" and "Hat1" are the pieces a character picks from.

#include "content.h"

#include <cmath>

namespace gencontent {

namespace {

// The nine swatches line up by position with the nine colours listed in writeHuman, so a new
// swatch needs a colour inserted at the same index there.
enum Swatch { Skin, Robe, Trousers, Shoes, EyeWhite, Pupil, Mouth, Belt, SkinShade };

// Bone positions are in model space, and the body parts use the same coordinates. Each eye bone
// sits exactly at its eye white's centre, so turning the bone spins the eye in place. A parent
// must be added before its child, because `add` takes the parent's returned index.
struct HumanRig {
    Rig rig;
    int root, hips, spine, head;
    int eye[2], lid[2], thigh[2], shin[2], upperArm[2], forearm[2]; // [0] left (+x), [1] right
    HumanRig() {
        root = rig.add("root", -1, {0, 0, 0}, forwardIsMinusY(), 0.3f);
        hips = rig.add("hips", root, {0, 0.95f, 0}, Quaternion(), 0.2f);
        spine = rig.add("spine", hips, {0, 1.1f, 0}, Quaternion(), 0.35f);
        head = rig.add("head", spine, {0, 1.48f, 0.01f}, forwardIsMinusY(), 0.25f);
        const char* side[2] = {"L", "R"};
        for (int s = 0; s < 2; ++s) {
            float x = s == 0 ? 1.0f : -1.0f;
            // The name lambda captures `s` by reference and is called at once, giving names such
            // as "eye.L" and "thigh.R".
            auto name = [&](const char* part) { return std::string(part) + "." + side[s]; };
            eye[s] = rig.add(name("eye").c_str(), head, {x * 0.036f, 1.625f, 0.088f}, Quaternion(), 0.02f);
            lid[s] = rig.add(name("lid").c_str(), head, {x * 0.036f, 1.652f, 0.092f}, Quaternion(), 0.02f);
            thigh[s] = rig.add(name("thigh").c_str(), hips, {x * 0.09f, 0.93f, 0}, Quaternion(), 0.42f);
            shin[s] = rig.add(name("shin").c_str(), thigh[s], {x * 0.09f, 0.5f, 0}, Quaternion(), 0.45f);
            upperArm[s] = rig.add(name("upperarm").c_str(), spine, {x * 0.2f, 1.42f, 0}, Quaternion(), 0.27f);
            forearm[s] =
                rig.add(name("forearm").c_str(), upperArm[s], {x * 0.2f, 1.15f, 0}, Quaternion(), 0.27f);
        }
    }
};

// Each piece is one ellipsoid bound wholly to a single bone and coloured from one palette swatch.
// The UV and skin are left set on the builder afterwards, so any shape added later without setting
// them inherits the last piece's values.
void part(MeshBuilder& mesh, Swatch swatch, int bone, const vec3& centre, const vec3& radii, int rings = 6,
          int segments = 10) {
    mesh.uv = Palette::uv(swatch);
    mesh.skin = SkinBinding::rigid(bone);
    mesh.ellipsoid({centre, radii}, rings, segments);
}

// The figure has no hand or foot bones. The shoes ride on the shins and the hands on the forearms.
MeshBuilder body(const HumanRig& r) {
    MeshBuilder mesh;
    part(mesh, Trousers, r.hips, {0, 0.96f, 0}, {0.17f, 0.12f, 0.11f});
    part(mesh, Robe, r.spine, {0, 1.24f, 0}, {0.19f, 0.25f, 0.12f}, 7, 12);
    part(mesh, Robe, r.hips, {0, 0.86f, 0}, {0.2f, 0.14f, 0.13f});
    part(mesh, Belt, r.spine, {0, 1.04f, 0}, {0.18f, 0.028f, 0.118f}, 3, 12);
    mesh.uv = Palette::uv(Skin);
    mesh.skin = SkinBinding::rigid(r.spine);
    // `part` only makes ellipsoids, so the neck cylinder sets the swatch and bone by hand.
    mesh.cylinder({{0, 1.4f, 0}, {0.045f, 0.12f, 0.045f}}, 8);
    part(mesh, Skin, r.head, {0, 1.6f, 0.01f}, {0.1f, 0.12f, 0.11f}, 7, 12);
    part(mesh, SkinShade, r.head, {0, 1.59f, 0.118f}, {0.018f, 0.026f, 0.02f}, 3, 6);
    part(mesh, Mouth, r.head, {0, 1.54f, 0.104f}, {0.03f, 0.006f, 0.01f}, 3, 6);
    for (int s = 0; s < 2; ++s) {
        float x = s == 0 ? 1.0f : -1.0f;
        part(mesh, SkinShade, r.head, {x * 0.1f, 1.6f, 0}, {0.015f, 0.03f, 0.02f}, 3, 6);
        part(mesh, EyeWhite, r.eye[s], {x * 0.036f, 1.625f, 0.088f}, {0.02f, 0.02f, 0.02f}, 4, 8);
        part(mesh, Pupil, r.eye[s], {x * 0.036f, 1.625f, 0.104f}, {0.01f, 0.01f, 0.006f}, 3, 6);
        // A thin strip at the brow: scaled 6 times down from the lid bone it covers the eye.
        part(mesh, Skin, r.lid[s], {x * 0.036f, 1.648f, 0.092f}, {0.026f, 0.004f, 0.022f}, 3, 8);
        part(mesh, Trousers, r.thigh[s], {x * 0.09f, 0.72f, 0}, {0.075f, 0.22f, 0.075f});
        part(mesh, Trousers, r.shin[s], {x * 0.09f, 0.3f, 0}, {0.06f, 0.21f, 0.06f});
        part(mesh, Shoes, r.shin[s], {x * 0.09f, 0.045f, 0.04f}, {0.055f, 0.045f, 0.1f}, 4, 8);
        part(mesh, Robe, r.upperArm[s], {x * 0.2f, 1.29f, 0}, {0.05f, 0.15f, 0.05f});
        part(mesh, Robe, r.forearm[s], {x * 0.2f, 1.02f, 0}, {0.045f, 0.14f, 0.045f});
        part(mesh, Skin, r.forearm[s], {x * 0.2f, 0.85f, 0.01f}, {0.04f, 0.05f, 0.03f}, 4, 8);
    }
    return mesh;
}

// No UV is set here, because the hair meshes are drawn in a flat colour given to addMesh. The
// shell is tilted 12 degrees about X, and the bun is added only when asked for.
MeshBuilder hair(const HumanRig& r, bool bun) {
    MeshBuilder mesh;
    mesh.skin = SkinBinding::rigid(r.head);
    mesh.ellipsoid({{0, 1.61f, -0.005f}, {0.108f, 0.118f, 0.12f}, turn({1, 0, 0}, -12)}, 8, 12, true);
    if (bun) mesh.ellipsoid({{0, 1.72f, -0.07f}, {0.05f, 0.045f, 0.05f}}, 5, 8);
    return mesh;
}

// A conical straw hat with a brim.
MeshBuilder hat(const HumanRig& r) {
    MeshBuilder mesh;
    // Like the hair, the hat follows the head bone rigidly and takes its colour from addMesh.
    mesh.skin = SkinBinding::rigid(r.head);
    mesh.cone({{0, 1.68f, 0}, {0.27f, 0.16f, 0.27f}}, 14);
    mesh.cylinder({{0, 1.66f, 0}, {0.12f, 0.025f, 0.12f}}, 10);
    return mesh;
}

void addClips(ModelFile& file, const HumanRig& r) {
    const float tau = 2 * Pi;

    // Keys are functions of `t` running 0 to 1 over the clip. The idle lasts 72 frames at 24 per
    // second, so the sway, bob and arm swing each complete one cycle in 3 seconds.
    Clip idle("Idle", 24, 72, "idle");
    idle.keyBone(r.spine, 6, [&](float t) { return BonePose{turn({1, 0, 0}, 1.5f * std::sin(tau * t))}; });
    idle.keyBone(r.hips, 6, [&](float t) {
        return BonePose{Quaternion(), {0, 0.004f * std::sin(tau * t), 0}};
    });
    for (int s = 0; s < 2; ++s) {
        float x = s == 0 ? 1.0f : -1.0f;
        // `x` mirrors the Z turn, so both arms hang 4 ± 1.5 degrees away from the body on their
        // own side.
        idle.keyBone(r.upperArm[s], 6, [&, x](float t) {
            return BonePose{turn({0, 0, 1}, x * (4 + 1.5f * std::sin(tau * t))) *
                            turn({1, 0, 0}, 3 * std::sin(tau * t))};
        });
    }
    file.addClip(idle, r.rig);

    // One stride of each leg a second; the root covers 2 units, the characters' walking speed.
    Clip walk("Walk", 24, 24, "move");
    walk.keyBone(r.root, 24, [&](float t) { return BonePose{Quaternion(), {0, 0, 2 * t}}; });
    walk.keyBone(r.hips, 2, [&](float t) {
        // The hip drops up to 0.03 at mid-stride, where cos is 0 (t = 0.25 and 0.75), and returns
        // to 0 at t = 0 and 0.5: one dip per step.
        return BonePose{turn({0, 1, 0}, 5 * std::sin(tau * t)),
                        {0, 0.03f * std::fabs(std::cos(tau * t)) - 0.03f, 0}};
    });
    for (int s = 0; s < 2; ++s) {
        // The 0.5 phase puts the legs half a cycle apart. Each arm uses its own side's phase with
        // the opposite sign to its thigh: at t = 0.25 the left thigh turns −28 degrees while the
        // left arm turns +22.
        float phase = s == 0 ? 0 : 0.5f;
        walk.keyBone(r.thigh[s], 2, [&, phase](float t) {
            return BonePose{turn({1, 0, 0}, -28 * std::sin(tau * (t + phase)))};
        });
        walk.keyBone(r.shin[s], 2, [&, phase](float t) {
            // The max keeps the knee bending one way only, from 0 up to 40 degrees. The +1.2
            // radian offset makes the shin lead its thigh.
            return BonePose{turn({1, 0, 0}, 40 * std::max(0.0f, std::sin(tau * (t + phase) + 1.2f)))};
        });
        walk.keyBone(r.upperArm[s], 2, [&, phase](float t) {
            return BonePose{turn({1, 0, 0}, 22 * std::sin(tau * (t + phase)))};
        });
        walk.keyBone(r.forearm[s], 2, [&, phase](float t) {
            // The forearm stays bent, between −25 and −5 degrees.
            return BonePose{turn({1, 0, 0}, -15 - 10 * std::sin(tau * (t + phase)))};
        });
    }
    file.addClip(walk, r.rig);

    Clip blink("Blink", 24, 6);
    for (int s = 0; s < 2; ++s)
        blink.keyBone(r.lid[s], 1, [&](float t) {
            // Only the lid's Y scale changes. When bump reaches 1 it is 6: the strip's centre
            // moves from 0.004 to 0.024 below the bone (to 1.628), and its half-height grows to
            // 0.024, covering 1.604 to 1.652, over the eye white's 1.605 to 1.645.
            return BonePose{Quaternion(), {0, 0, 0}, {1, 1 + 5 * bump(t, 0, 1), 1}};
        });
    file.addClip(blink, r.rig);
}

} // namespace

void writeHuman(Pack& pack) {
    HumanRig r;
    ModelFile file;
    file.addSkeleton(r.rig);
    // `person` is kept because its per-vertex weights are needed again for the texture written
    // below.
    MeshBuilder person = body(r);
    file.addMesh("Human", "human.mat", person, &r.rig);
    // The hair and hat pieces take a colour in place of a material, and pass false where the body
    // does not.
    file.addMesh("Hair1", "#2b1d14", hair(r, false), &r.rig, false);
    file.addMesh("Hair2", "#161616", hair(r, true), &r.rig, false);
    file.addMesh("Hat1", "#c9a65a", hat(r), &r.rig, false);
    addClips(file, r);
    pack.write("human.lm", file.text());
    const std::vector<uint32_t> colours = {0xe8c09a, 0x3b5b8c, 0x2d2d36, 0x1f1a17, 0xffffff,
                                           0x241a12, 0xa3463f, 0x8c6a2f, 0xd6a47c};
    pack.writeTextured("human", Palette(colours).picture(), person.weightsPerVertex());
}

} // namespace gencontent
