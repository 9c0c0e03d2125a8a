// Fuzzes the model reader with arbitrary text, then uses what it made: bounds, indexed access,
// posing every clip on the skeleton, and the skinned copy. Seeds: fuzz/seeds/model/.

#include "lumtar/animation/animation.h"
#include "lumtar/animation/animationstate.h"
#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/animation/skeleton.h"

#include <cstdio>
#include <string>

using namespace lumtar;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader reports every bad part on standard output; keep the fuzzer's own output readable.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    registerModelExtension("animation", AnimationPropertyExtension::create);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Model* model = ModelReader::loadData(text.c_str());
    if (!model) return 0;
    for (int m = 0; m < model->getMeshCount(); ++m) {
        Mesh* mesh = model->getMesh(m);
        mesh->calculateBounds();
        for (int i = 0; i < mesh->getIndexCount(); ++i) {
            if (const float* p = mesh->getIndexedPosition(i)) (void)p[2];
        }
        for (int t = 0; t < mesh->getMorphTargetCount(); ++t) mesh->applyMorph(*mesh, t, 0.5f);
    }
    if (Skeleton* skeleton = model->getSkeleton()) {
        for (int a = 0; a < model->getAnimationCount(); ++a) {
            Animation* clip = model->getAnimation(a);
            for (float frame :
                 {-1.0f, 0.0f, 0.5f * float(clip->getFrameCount()), float(clip->getFrameCount()) + 1}) {
                skeleton->resetPose();
                skeleton->applyAnimation(clip, frame, -1, BlendMode::Blend, 0.5f);
            }
        }
        skeleton->update();
        model->setAnimationState(new AnimationState(skeleton));
        model->updateSkinnedMesh();
    }
    delete model;
    return 0;
}
