// Sampling and applying a 64-bone clip (100 keys per channel) and computing skin matrices, against
// a plain glm loop doing the same work on the same data. Items are bones: ns per bone is
// 1e9 / items_per_second.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/skeleton.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// The test skeleton has 64 bones, and each of its channels holds 100 keys.
constexpr int Bones = 64;
constexpr int Keys = 100;
constexpr int FrameStep = 2; // keys at frames 0, 2, 4 ...

int parentOf(int i) { return i == 0 ? -1 : (i - 1) / 2; }

// Rotations depend only on bone and key, so both fixtures rebuild identical data. The angle
// repeats every 17 keys.
Quaternion keyRotation(int bone, int key) {
    return Quaternion::fromAxisAngle(normalise(vec3(1, float(bone % 3), 0.5f)),
                                     0.05f * float(key % 17) + 0.01f * bone);
}
vec3 keyPosition(int bone, int key) { return {0.01f * float(key % 7), 0.02f * float(bone % 5), 0}; }
vec3 keyScale(int, int key) { return {1 + 0.001f * float(key % 5), 1, 1}; }
// Every bone rests one unit up its parent's y axis. It is turned about z by one of four angles, 0
// to 0.3 radians.
Matrix restLocal(int bone) {
    return Matrix::fromTransform({0, 1, 0}, Quaternion::fromAxisAngle({0, 0, 1}, 0.1f * float(bone % 4)),
                                 {1, 1, 1});
}

// Each keyset is named after the bone it drives ("bone<i>"). Keys sit at frames 0 to 198.
struct Fixture {
    Skeleton skeleton;
    Animation clip;
    Fixture() {
        for (int i = 0; i < Bones; ++i) {
            Matrix rest = restLocal(i);
            skeleton.addBone(i ? skeleton.getBone(parentOf(i)) : nullptr,
                             ("bone" + std::to_string(i)).c_str(), &rest);
        }
        // The rest pose is made once, after every bone exists.
        skeleton.createRestPose();
        for (int i = 0; i < Bones; ++i) {
            int k = clip.addKeyset(("bone" + std::to_string(i)).c_str());
            for (int key = 0; key < Keys; ++key) {
                clip.addRotationKey(k, key * FrameStep, keyRotation(i, key));
                clip.addPositionKey(k, key * FrameStep, keyPosition(i, key));
                clip.addScaleKey(k, key * FrameStep, keyScale(i, key));
            }
        }
    }
};

// The same clip and skeleton as plain glm arrays.
struct GlmFixture {
    struct Channel {
        std::vector<int> frames;
        std::vector<glm::quat> rotations;
        std::vector<glm::vec3> positions, scales;
        int hint = 0;
    };
    std::vector<Channel> channels;
    std::vector<glm::quat> restRotations;
    std::vector<glm::vec3> restTranslations;
    std::vector<glm::mat4> inverseRest, absolute, skin;
    std::vector<glm::vec3> absoluteScale;
    GlmFixture() : channels(Bones), absolute(Bones), skin(Bones), absoluteScale(Bones) {
        std::vector<glm::mat4> restAbsolute(Bones);
        for (int i = 0; i < Bones; ++i) {
            Matrix r = restLocal(i);
            glm::mat4 m;
            // Element 4*c+row of the engine matrix goes to glm column c, row row.
            for (int c = 0; c < 4; ++c)
                for (int row = 0; row < 4; ++row) m[c][row] = r[4 * c + row];
            restRotations.push_back(glm::quat_cast(glm::mat3(m)));
            restTranslations.push_back(glm::vec3(m[3]));
            // The parent's rest transform is already built here, because parentOf(i) is less than
            // i.
            restAbsolute[size_t(i)] = i ? restAbsolute[size_t(parentOf(i))] * m : m;
            inverseRest.push_back(glm::inverse(restAbsolute[size_t(i)]));
            for (int key = 0; key < Keys; ++key) {
                Quaternion q = keyRotation(i, key);
                vec3 p = keyPosition(i, key), s = keyScale(i, key);
                channels[size_t(i)].frames.push_back(key * FrameStep);
                // glm::quat takes its components in the order w, x, y, z.
                channels[size_t(i)].rotations.push_back(glm::quat(q.w, q.x, q.y, q.z));
                channels[size_t(i)].positions.push_back({p.x, p.y, p.z});
                channels[size_t(i)].scales.push_back({s.x, s.y, s.z});
            }
        }
    }

    // The key interval for a frame: the hint when it brackets the frame, else a binary search.
    static int interval(Channel& c, float frame, float& t) {
        int n = int(c.frames.size());
        int j = c.hint;
        if (!(j > 0 && j < n && float(c.frames[size_t(j - 1)]) <= frame &&
              frame <= float(c.frames[size_t(j)]))) {
            if (frame <= float(c.frames[0])) {
                t = 0;
                return c.hint = 1;
            }
            if (frame >= float(c.frames[size_t(n - 1)])) {
                t = 1;
                return c.hint = n - 1;
            }
            j = int(std::upper_bound(c.frames.begin(), c.frames.end(), frame,
                                     [](float f, int k) { return f < float(k); }) -
                    c.frames.begin());
        }
        t = (frame - float(c.frames[size_t(j - 1)])) / float(c.frames[size_t(j)] - c.frames[size_t(j - 1)]);
        return c.hint = j;
    }

    // When sin(theta) is at most 0.001, the two rotations are nearly equal and the function blends
    // them linearly instead.
    static glm::quat slerpPlain(const glm::quat& a, const glm::quat& b, float t) {
        float theta = std::acos(glm::dot(a, b));
        float s = std::sin(theta);
        if (s > 0.001f) return a * (std::sin((1 - t) * theta) / s) + b * (std::sin(t * theta) / s);
        return a * (1 - t) + b * t;
    }

    // Scale is kept outside the matrix chain. It builds up in absoluteScale and is applied to the
    // first three columns of a copy, so children never inherit it through the product. The
    // parent's scale multiplies only this bone's offset. This must run in bone index order, so the
    // parent's absolute matrix and scale are current.
    void pose(int i, const glm::quat& q, const glm::vec3& p, const glm::vec3& s) {
        glm::mat4 local = glm::mat4_cast(restRotations[size_t(i)] * q);
        glm::vec3 parentScale = i ? absoluteScale[size_t(parentOf(i))] : glm::vec3(1);
        local[3] = glm::vec4(
            (restTranslations[size_t(i)] + glm::mat3_cast(restRotations[size_t(i)]) * p) * parentScale, 1);
        absoluteScale[size_t(i)] = parentScale * s;
        absolute[size_t(i)] = i ? absolute[size_t(parentOf(i))] * local : local;
        glm::mat4 scaled = absolute[size_t(i)];
        scaled[0] *= absoluteScale[size_t(i)].x;
        scaled[1] *= absoluteScale[size_t(i)].y;
        scaled[2] *= absoluteScale[size_t(i)].z;
        // The skin matrix maps the rest pose to the current pose.
        skin[size_t(i)] = scaled * inverseRest[size_t(i)];
    }

    void sampleAndPose(float frame) {
        for (int i = 0; i < Bones; ++i) {
            Channel& c = channels[size_t(i)];
            float t;
            int j = interval(c, frame, t);
            glm::quat q = slerpPlain(c.rotations[size_t(j - 1)], c.rotations[size_t(j)], t);
            glm::vec3 p = glm::mix(c.positions[size_t(j - 1)], c.positions[size_t(j)], t);
            glm::vec3 s = glm::mix(c.scales[size_t(j - 1)], c.scales[size_t(j)], t);
            pose(i, q, p, s);
        }
    }
};

// The 0.37 step is not a whole number, so samples fall between keys. Once the frame passes 198,
// the last key, it wraps to 0.
float nextFrame(float frame) {
    frame += 0.37f;
    return frame > float((Keys - 1) * FrameStep) ? 0 : frame;
}

void BM_LumtarSampleApplyUpdate(benchmark::State& state) {
    Fixture f;
    float frame = 0;
    for (auto _ : state) {
        f.skeleton.resetPose();
        f.skeleton.applyAnimation(&f.clip, frame);
        f.skeleton.update();
        benchmark::DoNotOptimize(f.skeleton.getSkinMatrices());
        frame = nextFrame(frame);
    }
    // Bones are counted as items, so both implementations report time per bone.
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_LumtarSampleApplyUpdate);

void BM_GlmSampleApplyUpdate(benchmark::State& state) {
    GlmFixture f;
    float frame = 0;
    for (auto _ : state) {
        f.sampleAndPose(frame);
        benchmark::DoNotOptimize(f.skin.data());
        frame = nextFrame(frame);
    }
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_GlmSampleApplyUpdate);

// Skin matrices alone: every bone gets a new orientation, then the skeleton is updated.
void BM_LumtarSkinMatrices(benchmark::State& state) {
    Fixture f;
    int key = 0;
    for (auto _ : state) {
        // Only orientations change here. The glm version below likewise passes zero position and
        // unit scale, so neither side samples the clip.
        for (int i = 0; i < Bones; ++i) f.skeleton.getBone(i)->setOrientation(keyRotation(i, key));
        f.skeleton.update();
        benchmark::DoNotOptimize(f.skeleton.getSkinMatrices());
        // The key cycles through all 100 rotations.
        key = (key + 1) % Keys;
    }
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_LumtarSkinMatrices);

void BM_GlmSkinMatrices(benchmark::State& state) {
    GlmFixture f;
    int key = 0;
    for (auto _ : state) {
        for (int i = 0; i < Bones; ++i) {
            Quaternion q = keyRotation(i, key);
            f.pose(i, glm::quat(q.w, q.x, q.y, q.z), glm::vec3(0), glm::vec3(1));
        }
        benchmark::DoNotOptimize(f.skin.data());
        key = (key + 1) % Keys;
    }
    state.SetItemsProcessed(state.iterations() * Bones);
}
BENCHMARK(BM_GlmSkinMatrices);

} // namespace
