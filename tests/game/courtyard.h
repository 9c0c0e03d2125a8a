#pragma once
// What the game's battles need of the data pack's world "siheyuan.lm": the arena's place, the characters'
// homes, ranks and elements, the walk mesh and the navigation mesh built from it as the world build
// builds it (every triangle, its points third, second, first).

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/navigation/navmesh.h"
#include "lumtar/resource/resources.h"

#include "support/capture.h"
#include "support/tempdir.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace lumtar::test {

struct Courtyard {
    struct Character {
        vec3 home;
        Quaternion orientation;
        int rank;
        std::string element;
    };

    // From the resources' models; the model stays theirs.
    Courtyard() {
        model = Resources::instance ? Resources::instance->models.get("siheyuan.lm") : nullptr;
        if (!model || !model->getLayout()) return;
        std::vector<const LayoutNode*> stack = {model->getLayout()};
        while (!stack.empty()) {
            const LayoutNode* node = stack.back();
            stack.pop_back();
            for (int i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(node->getChild(i));
            const std::string name = node->getName() ? node->getName() : "";
            if (node->kind == LayoutNode::Plain && name.compare(0, 5, "Arena") == 0) {
                arena = node->position;
            } else if (node->kind == LayoutNode::MeshNode && name.compare(0, 10, "Navigation") == 0) {
                walkMesh = model->findMesh(node->getValue());
            } else if (node->kind == LayoutNode::Instance) {
                const char* rank = node->getProperty("rank");
                const char* element = node->getProperty("element");
                characters.push_back(
                    {node->position, node->orientation, rank ? std::atoi(rank) : 0, element ? element : ""});
            }
        }
        if (!walkMesh) return;
        // Adding polygons writes "navmesh-log" in the working folder.
        TempDir dir;
        WorkingFolder there(dir.path());
        CaptureStdout quiet;
        for (int i = 0; i + 2 < walkMesh->getIndexCount(); i += 3) {
            vec3 points[3];
            for (int k = 0; k < 3; ++k) {
                const float* p = walkMesh->getIndexedPosition(i + 2 - k);
                points[k] = vec3(p[0], p[1], p[2]);
            }
            navMesh.addPolygon(NavPolygon(nullptr, 3, points), true);
        }
    }

    Model* model = nullptr;
    vec3 arena;
    std::vector<Character> characters;
    const Mesh* walkMesh = nullptr;
    NavMesh navMesh;
};

} // namespace lumtar::test
