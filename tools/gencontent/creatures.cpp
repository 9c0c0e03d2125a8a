// The five creatures, one per element. They share a rig of four bones (root, body, head, tail)
// and five clips, and differ in colours and in the parts that show their element. A creature
// faces +z, stands on y = 0 and is 4 units long (the game scales it by 0.05: 0.2 in the world).
//
// The root lies on the ground in the frame whose -Y is forward: the walk moves it 3 units a second
// along its -Y, which the action bank reads as the walk's speed. Body, head and tail keep the
// model's axes, so their keys are plain model-space turns and offsets.

#include "content.h"

#include <cmath>

namespace gencontent {

namespace {

// Palette swatches of a creature's texture.
enum Swatch { BodyColour, Belly, Accent, Feature, EyeWhite, Dark, Feet, Extra };

struct CreatureRig {
    Rig rig;
    int root, body, head, tail;
    CreatureRig() {
        root = rig.add("root", -1, {0, 0, 0}, forwardIsMinusY(), 1);
        body = rig.add("body", root, {0, 1.3f, 0}, Quaternion(), 1);
        head = rig.add("head", body, {0, 2.0f, 0.9f}, Quaternion(), 0.8f);
        tail = rig.add("tail", body, {0, 1.2f, -1.0f}, Quaternion(), 1);
    }
};

// The mesh being built for one creature: parts are placed with a swatch and a bone.
struct Sculptor {
    MeshBuilder mesh;
    void use(Swatch swatch, int bone) {
        mesh.uv = Palette::uv(swatch);
        mesh.skin = SkinBinding::rigid(bone);
    }
    void blob(Swatch swatch, int bone, const vec3& centre, const vec3& radii,
              const Quaternion& q = Quaternion(), int rings = 6, int segments = 10) {
        use(swatch, bone);
        mesh.ellipsoid({centre, radii, q}, rings, segments);
    }
    void spike(Swatch swatch, int bone, const vec3& base, const vec3& size, const Quaternion& q,
               int segments = 6) {
        use(swatch, bone);
        mesh.cone({base, size, q}, segments);
    }
};

// The parts every creature has: body, belly, head with snout, eyes and nose, four feet.
void commonParts(Sculptor& s, const CreatureRig& r, const vec3& bodyRadii) {
    s.blob(BodyColour, r.body, {0, 1.35f, 0}, bodyRadii, Quaternion(), 7, 12);
    s.blob(Belly, r.body, {0, 1.15f, 0.35f}, bodyRadii * 0.78f);
    s.blob(BodyColour, r.head, {0, 2.35f, 1.0f}, {0.8f, 0.74f, 0.74f}, Quaternion(), 7, 12);
    s.blob(Belly, r.head, {0, 2.12f, 1.55f}, {0.42f, 0.3f, 0.36f});
    s.blob(Dark, r.head, {0, 2.24f, 1.9f}, {0.1f, 0.08f, 0.08f}, Quaternion(), 3, 6);
    for (float side : {-1.0f, 1.0f}) {
        s.blob(EyeWhite, r.head, {side * 0.34f, 2.52f, 1.55f}, {0.17f, 0.19f, 0.13f}, Quaternion(), 4, 8);
        s.blob(Dark, r.head, {side * 0.36f, 2.53f, 1.67f}, {0.09f, 0.11f, 0.05f}, Quaternion(), 3, 6);
        for (float end : {-1.0f, 1.0f}) {
            s.blob(Feet, r.body, {side * 0.58f, 0.25f, end * 0.62f}, {0.3f, 0.25f, 0.38f}, Quaternion(), 4,
                   8);
            s.use(BodyColour, r.body);
            s.mesh.cylinder({{side * 0.56f, 0.3f, end * 0.58f}, {0.2f, 0.75f, 0.2f}}, 7);
        }
    }
}

// The tail's direction: back and up from its root.
Quaternion tailTilt(float degrees) { return turn({1, 0, 0}, -degrees); }

void cinderpup(Sculptor& s, const CreatureRig& r) {
    commonParts(s, r, {1.0f, 0.88f, 1.25f});
    for (float side : {-1.0f, 1.0f}) {
        s.spike(BodyColour, r.head, {side * 0.42f, 2.8f, 0.85f}, {0.24f, 0.65f, 0.18f},
                turn({0, 0, 1}, -side * 18));
        s.spike(Belly, r.head, {side * 0.42f, 2.84f, 0.9f}, {0.12f, 0.45f, 0.08f},
                turn({0, 0, 1}, -side * 18));
    }
    // A bushy tail burning at its tip.
    s.blob(BodyColour, r.tail, {0, 1.75f, -1.6f}, {0.38f, 0.75f, 0.38f}, tailTilt(40));
    s.spike(Accent, r.tail, {0, 2.25f, -2.0f}, {0.32f, 0.75f, 0.32f}, tailTilt(25));
    s.spike(Feature, r.tail, {0, 2.3f, -2.05f}, {0.18f, 0.5f, 0.18f}, tailTilt(25));
}

void brookling(Sculptor& s, const CreatureRig& r) {
    commonParts(s, r, {1.1f, 0.95f, 1.2f});
    for (float side : {-1.0f, 1.0f}) {
        // Side fins and little round ears.
        s.blob(Accent, r.body, {side * 1.05f, 1.45f, 0.2f}, {0.55f, 0.08f, 0.35f},
               turn({0, 0, 1}, side * 25));
        s.blob(Accent, r.head, {side * 0.55f, 2.85f, 0.85f}, {0.18f, 0.2f, 0.08f});
    }
    s.blob(Accent, r.body, {0, 2.25f, -0.2f}, {0.08f, 0.4f, 0.5f}, turn({1, 0, 0}, -20));
    // A fish tail: a thin stem and a wide fin.
    s.blob(BodyColour, r.tail, {0, 1.35f, -1.45f}, {0.3f, 0.3f, 0.6f});
    s.blob(Accent, r.tail, {0, 1.55f, -2.0f}, {0.08f, 0.65f, 0.35f}, turn({1, 0, 0}, 30));
}

void pebbleback(Sculptor& s, const CreatureRig& r) {
    commonParts(s, r, {1.2f, 0.85f, 1.3f});
    // Stones along the back.
    for (int i = 0; i < 5; ++i) {
        float z = -0.8f + 0.4f * float(i);
        s.spike(Accent, r.body, {0, 2.0f - 0.1f * std::fabs(z), z}, {0.28f, 0.55f, 0.28f},
                turn({1, 0, 0}, z * 20), 5);
    }
    for (float side : {-1.0f, 1.0f}) {
        s.blob(BodyColour, r.head, {side * 0.55f, 2.85f, 0.8f}, {0.2f, 0.16f, 0.12f});
        s.spike(Feature, r.body, {side * 0.9f, 1.75f, 0.1f}, {0.2f, 0.4f, 0.2f}, turn({0, 0, 1}, -side * 50),
                5);
    }
    s.blob(BodyColour, r.tail, {0, 1.1f, -1.35f}, {0.35f, 0.3f, 0.45f});
    s.spike(Accent, r.tail, {0, 1.15f, -1.7f}, {0.2f, 0.45f, 0.2f}, tailTilt(75), 5);
}

void zephyrkit(Sculptor& s, const CreatureRig& r) {
    commonParts(s, r, {0.95f, 0.9f, 1.15f});
    s.spike(Feet, r.head, {0, 2.2f, 1.75f}, {0.16f, 0.4f, 0.12f}, turn({1, 0, 0}, 95), 6);
    s.spike(Accent, r.head, {0, 2.95f, 0.9f}, {0.14f, 0.55f, 0.3f}, turn({1, 0, 0}, -25), 6);
    for (float side : {-1.0f, 1.0f}) {
        // Wings folded up along the sides.
        s.blob(Accent, r.body, {side * 1.0f, 1.85f, -0.25f}, {0.18f, 0.55f, 0.95f},
               turn({0, 0, 1}, side * 30));
        s.blob(Extra, r.body, {side * 1.08f, 1.75f, -0.45f}, {0.12f, 0.35f, 0.7f},
               turn({0, 0, 1}, side * 35));
    }
    // Three tail feathers fanned out.
    for (int i = -1; i <= 1; ++i)
        s.spike(i == 0 ? Accent : Extra, r.tail, {0, 1.35f, -1.0f}, {0.16f, 1.15f, 0.08f},
                turn({0, 0, 1}, float(i) * 25) * tailTilt(60));
}

void sproutle(Sculptor& s, const CreatureRig& r) {
    commonParts(s, r, {1.0f, 0.92f, 1.15f});
    // A sprout on the head: a stem and two leaves.
    s.use(Accent, r.head);
    s.mesh.cylinder({{0, 2.95f, 0.95f}, {0.05f, 0.45f, 0.05f}}, 6);
    for (float side : {-1.0f, 1.0f})
        s.blob(Accent, r.head, {side * 0.3f, 3.45f, 0.95f}, {0.35f, 0.06f, 0.18f},
               turn({0, 0, 1}, side * 25));
    // A flower for a tail.
    s.blob(BodyColour, r.tail, {0, 1.35f, -1.35f}, {0.2f, 0.2f, 0.45f});
    for (int i = 0; i < 5; ++i) {
        float a = 2 * Pi * float(i) / 5;
        s.blob(Feature, r.tail, {0.38f * std::cos(a), 1.6f + 0.38f * std::sin(a), -1.8f},
               {0.22f, 0.22f, 0.08f}, Quaternion(), 4, 8);
    }
    s.blob(Extra, r.tail, {0, 1.6f, -1.85f}, {0.16f, 0.16f, 0.1f}, Quaternion(), 4, 8);
}

float ease(float t) { return t * t * (3 - 2 * t); }

void addClips(ModelFile& file, const CreatureRig& r) {
    const float tau = 2 * Pi;

    Clip idle("Idle", 24, 48, "idle");
    idle.keyBone(r.body, 4, [&](float t) {
        return BonePose{Quaternion(), {0, 0.05f * std::sin(tau * t), 0}};
    });
    idle.keyBone(r.head, 4, [&](float t) {
        return BonePose{turn({0, 1, 0}, 8 * std::sin(tau * t)) * turn({1, 0, 0}, 4 * std::sin(tau * 2 * t))};
    });
    idle.keyBone(r.tail, 4, [&](float t) { return BonePose{turn({0, 1, 0}, 15 * std::sin(tau * 2 * t))}; });
    file.addClip(idle, r.rig);

    // Two hops a second; the root covers 3 units.
    Clip walk("Walk", 24, 24, "move");
    walk.keyBone(r.root, 24, [&](float t) { return BonePose{Quaternion(), {0, 0, 3 * t}}; });
    walk.keyBone(r.body, 2, [&](float t) {
        return BonePose{turn({1, 0, 0}, -6 * std::sin(2 * tau * t)),
                        {0, 0.5f * std::fabs(std::sin(tau * t)), 0}};
    });
    walk.keyBone(r.head, 2, [&](float t) { return BonePose{turn({1, 0, 0}, 8 * std::sin(2 * tau * t))}; });
    walk.keyBone(r.tail, 2, [&](float t) { return BonePose{turn({0, 1, 0}, 22 * std::sin(tau * t))}; });
    file.addClip(walk, r.rig);

    // Wind up, lunge, come back.
    Clip attack("Attack", 24, 20);
    attack.keyBone(r.body, 2, [&](float t) {
        float lunge = bump(t, 0.3f, 1.0f);
        return BonePose{turn({1, 0, 0}, 14 * lunge - 8 * bump(t, 0, 0.4f)),
                        {0, 0.15f * lunge, 0.9f * lunge - 0.35f * bump(t, 0, 0.4f)}};
    });
    attack.keyBone(r.head, 2, [&](float t) { return BonePose{turn({1, 0, 0}, 18 * bump(t, 0.4f, 1.0f))}; });
    attack.keyBone(r.tail, 2, [&](float t) { return BonePose{turn({1, 0, 0}, -25 * bump(t, 0.2f, 0.9f))}; });
    file.addClip(attack, r.rig);

    Clip flinch("Flinch", 24, 12);
    flinch.keyBone(r.body, 2, [&](float t) {
        float hit = bump(t, 0, 1);
        return BonePose{turn({1, 0, 0}, -15 * hit), {0, 0.1f * hit, -0.45f * hit}};
    });
    flinch.keyBone(r.head, 2, [&](float t) { return BonePose{turn({1, 0, 0}, -22 * bump(t, 0, 1))}; });
    file.addClip(flinch, r.rig);

    // Keels over onto its side and stays there.
    Clip down("Down", 24, 24);
    down.keyBone(r.body, 3, [&](float t) {
        float e = ease(t);
        return BonePose{turn({0, 0, 1}, 80 * e), {0.35f * e, -0.5f * e, 0}};
    });
    down.keyBone(r.head, 3, [&](float t) { return BonePose{turn({1, 0, 0}, 25 * ease(t))}; });
    down.keyBone(r.tail, 3, [&](float t) { return BonePose{turn({1, 0, 0}, 30 * ease(t))}; });
    file.addClip(down, r.rig);
}

struct Species {
    const char* name; // file names: <name>.lm, <name>.mat and its texture <name>.png
    void (*sculpt)(Sculptor&, const CreatureRig&);
    std::vector<uint32_t> colours; // by Swatch
};

} // namespace

void writeCreatures(Pack& pack) {
    const Species species[] = {
        {"cinderpup",
         cinderpup,
         {0xe8743b, 0xfbe3c0, 0xffd34d, 0xd9381e, 0xffffff, 0x1d1d1d, 0xa8461f, 0xf2a65a}},
        {"brookling",
         brookling,
         {0x4a9be0, 0xd7efff, 0x2a6fb5, 0x7fc8f5, 0xffffff, 0x1d1d2a, 0x2f5f9a, 0x9ad8ff}},
        {"pebbleback",
         pebbleback,
         {0x9a7b55, 0xd8c7a6, 0x77736c, 0x5b5853, 0xffffff, 0x1d1d1d, 0x6b5239, 0xb09a7a}},
        {"zephyrkit",
         zephyrkit,
         {0xe9f3f0, 0xffffff, 0x8fd6c4, 0xc7efe5, 0xffffff, 0x1d1d1d, 0xf0b43c, 0xbfe8df}},
        {"sproutle",
         sproutle,
         {0x7cc462, 0xe6f5c8, 0x3f8f3a, 0xf07fb0, 0xffffff, 0x1d2a1d, 0x4f8f40, 0xffd84d}},
    };
    CreatureRig r;
    for (const Species& kind : species) {
        Sculptor s;
        kind.sculpt(s, r);
        ModelFile file;
        std::string material = std::string(kind.name) + ".mat";
        file.addSkeleton(r.rig);
        file.addMesh(kind.name, material.c_str(), s.mesh, &r.rig);
        addClips(file, r);
        pack.write(std::string(kind.name) + ".lm", file.text());
        pack.writeTextured(kind.name, Palette(kind.colours).picture(), s.mesh.weightsPerVertex());
    }
}

} // namespace gencontent
