// Loading a generated 5 MB model file (against pugixml parsing the same text and converting its
// number lists with strtof), and CPU skinning of its mesh (against a plain glm loop).

#include "lumtar/animation/mesh.h"
#include "lumtar/animation/model.h"
#include "lumtar/animation/modelreader.h"
#include "lumtar/animation/skeleton.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace lumtar;

namespace {

// 50,000 vertices, 32 skin groups and 4 weights per vertex; the load check and the glm loop both
// rely on these counts.
constexpr int Vertices = 50000;
constexpr int Groups = 32;
constexpr int Weights = 4;

const std::string& modelText() {
    // Generated once on first use and then shared by every benchmark, so its cost falls outside
    // all timed loops.
    static std::string text = [] {
        std::string t =
            "<model version=\"2.0\">\n<mesh name=\"body\" size=\"" + std::to_string(Vertices) + "\">\n";
        char number[32];
        // Writes one element holding perVertex numbers for each vertex, each printed with %g and
        // followed by a space; for vertices, v = 1 and c = 2 give (7 + 26) % 1000 = 33, written as
        // 0.033.
        auto list = [&](const char* name, int perVertex, auto value) {
            t += std::string("<") + name + ">";
            for (int v = 0; v < Vertices; ++v)
                for (int c = 0; c < perVertex; ++c) {
                    std::snprintf(number, sizeof(number), "%g ", double(value(v, c)));
                    t += number;
                }
            t += std::string("</") + name + ">\n";
        };
        list("vertices", 3, [](int v, int c) { return 0.001f * float((v * 7 + c * 13) % 1000); });
        list("normals", 3, [](int, int c) { return c == 1 ? 1.0f : 0.0f; });
        list("texcoords", 2, [](int v, int c) { return 0.0001f * float((v + c) % 10000); });
        // Triangle i uses vertices i / 2, i / 2 + 1 and i / 2 + 2, so each start index serves two
        // triangles and the largest index is Vertices - 1; 2 * (Vertices - 2) triangles give the 6
        // * (Vertices - 2) indices checked below.
        t += "<polygons size=\"" + std::to_string(2 * (Vertices - 2)) + "\">";
        for (int i = 0; i < 2 * (Vertices - 2); ++i)
            t += std::to_string(i / 2) + " " + std::to_string(i / 2 + 1) + " " + std::to_string(i / 2 + 2) +
                 " ";
        t += "</polygons>\n<skin size=\"" + std::to_string(Groups) + "\" weightspervertex=\"4\">";
        for (int g = 0; g < Groups; ++g) t += "<group name=\"bone" + std::to_string(g) + "\"/>";
        // The weights 0.4 + 3 * 0.2 sum to 1; the group offsets 0, 5, 10 and 15 keep a vertex's
        // four groups distinct modulo 32.
        list("weights", Weights, [](int, int c) { return c == 0 ? 0.4f : 0.2f; });
        list("indices", Weights, [](int v, int c) { return float((v + c * 5) % Groups); });
        t += "</skin>\n</mesh>\n<skeleton>";
        for (int g = 0; g < Groups; ++g)
            t += "<bone name=\"bone" + std::to_string(g) +
                 "\"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0.5 0 1</matrix>";
        // All the closing tags come after every opening tag, so each bone nests in the one before
        // it: a chain 32 bones deep.
        for (int g = 0; g < Groups; ++g) t += "</bone>";
        t += "</skeleton>\n</model>\n";
        return t;
    }();
    return text;
}

void BM_LumtarLoadModel(benchmark::State& state) {
    const std::string& text = modelText();
    // One untimed load checks that the whole model came through; if it did not, the benchmark is
    // skipped rather than timing a partial load.
    Model* check = ModelReader::loadData(text.c_str());
    bool complete = check && check->getMeshCount() == 1 && check->getMesh(0)->getVertexCount() == Vertices &&
                    check->getMesh(0)->getSkinBuffer() &&
                    check->getMesh(0)->getIndexCount() == 6 * (Vertices - 2);
    delete check;
    if (!complete) state.SkipWithError("the generated model did not load whole");
    for (auto _ : state) {
        Model* model = ModelReader::loadData(text.c_str());
        benchmark::DoNotOptimize(model);
        delete model;
    }
    // The bytes per iteration are the text size, so both loaders report comparable throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_LumtarLoadModel)->Unit(benchmark::kMillisecond);

void BM_PugixmlStrtofLoad(benchmark::State& state) {
    const std::string& text = modelText();
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(text.data(), text.size());
        std::vector<float> numbers;
        // Parses every number list among the mesh's direct children as floats, the integers of
        // polygons included.
        for (pugi::xml_node list : doc.child("model").child("mesh").children()) {
            const char* p = list.child_value();
            char* end;
            // Stops when strtof consumes nothing, which happens at the end of the text.
            for (float f = std::strtof(p, &end); end != p; f = std::strtof(p, &end)) {
                numbers.push_back(f);
                p = end;
            }
        }
        // weights and indices sit one level deeper, under skin, so they are read separately.
        for (const char* name : {"weights", "indices"}) {
            const char* p = doc.child("model").child("mesh").child("skin").child(name).child_value();
            char* end;
            for (float f = std::strtof(p, &end); end != p; f = std::strtof(p, &end)) {
                numbers.push_back(f);
                p = end;
            }
        }
        benchmark::DoNotOptimize(numbers.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PugixmlStrtofLoad)->Unit(benchmark::kMillisecond);

struct Skinned {
    Model* model;
    Mesh* target;
    // target is a separate copy of mesh 0 that applySkin writes into.
    Skinned() : model(ModelReader::loadData(modelText().c_str())), target(model->getMesh(0)->clone()) {
        Skeleton* skeleton = model->getSkeleton();
        // Bone b is turned by 0.05 * b about z, so each group's matrix differs from the rest pose;
        // update then runs once, before any timing.
        for (int b = 0; b < skeleton->getBoneCount(); ++b)
            skeleton->getBone(b)->setOrientation(Quaternion::fromAxisAngle({0, 0, 1}, 0.05f * float(b)));
        skeleton->update();
    }
    ~Skinned() {
        target->addReference()->release();
        delete model;
    }
};

void BM_LumtarCpuSkinning(benchmark::State& state) {
    Skinned s;
    Mesh* mesh = s.model->getMesh(0);
    for (auto _ : state) {
        // Each iteration skins the same source into target, so every iteration does the same work.
        mesh->applySkin(*s.model->getSkeleton(), s.model->getSkinMap(0).data(), *s.target);
        benchmark::DoNotOptimize(s.target->getVertexBuffer()->data);
    }
    state.SetItemsProcessed(state.iterations() * mesh->getVertexCount());
}
BENCHMARK(BM_LumtarCpuSkinning)->Unit(benchmark::kMicrosecond);

void BM_GlmCpuSkinning(benchmark::State& state) {
    Skinned s;
    Mesh* mesh = s.model->getMesh(0);
    Skeleton* skeleton = s.model->getSkeleton();
    std::vector<glm::mat4> matrices(Groups);
    const std::vector<int32_t>& map = s.model->getSkinMap(0);
    for (int g = 0; g < Groups; ++g) {
        // Group g's matrix is its bone's absolute matrix times the rest pose's inverse absolute
        // matrix; the bone is found through the skin map.
        const Matrix& a = skeleton->getBone(map[size_t(g)])->getAbsoluteMatrix();
        const Matrix& b = skeleton->getRestPose()->inverseAbsolute[size_t(map[size_t(g)])];
        glm::mat4 ga, gb;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                // Reads element 4 * c + row of the lumtar matrix as column c, row row, which is
                // glm's column-major indexing.
                ga[c][row] = a[4 * c + row];
                gb[c][row] = b[4 * c + row];
            }
        matrices[size_t(g)] = ga * gb;
    }
    std::vector<glm::vec3> positions(Vertices), out(Vertices);
    std::vector<glm::vec4> weights(Vertices);
    std::vector<glm::u16vec4> groups(Vertices);
    for (int v = 0; v < Vertices; ++v) {
        std::memcpy(&positions[size_t(v)], mesh->getVertexPosition(v), 12);
        // Each vertex's skin record is 24 bytes: four 4-byte weights, then four 16-bit group
        // indices.
        const uint8_t* skin = static_cast<const uint8_t*>(mesh->getSkinBuffer()->data) + v * 24;
        std::memcpy(&weights[size_t(v)], skin, 16);
        std::memcpy(&groups[size_t(v)], skin + 16, 8);
    }
    for (auto _ : state) {
        for (int v = 0; v < Vertices; ++v) {
            glm::vec4 p(positions[size_t(v)], 1);
            glm::vec3 sum(0);
            // The loop ends at the first zero weight; here every weight is positive, so all four
            // are used.
            for (int k = 0; k < Weights && weights[size_t(v)][k] > 0; ++k)
                sum += weights[size_t(v)][k] * glm::vec3(matrices[groups[size_t(v)][k]] * p);
            out[size_t(v)] = sum;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(BM_GlmCpuSkinning)->Unit(benchmark::kMicrosecond);

} // namespace
