// Parsing and building the tree of a 10 MB document shaped like a model file (meshes with long
// number texts, a skeleton of bones with attributes, animation key sets), against pugixml and
// tinyxml2. Each parser starts from the same read-only text and makes its own working copy.
#include "lumtar/core/random.h"
#include "lumtar/core/xml.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdio>
#include <string>

namespace {

// Appends count random numbers separated by single spaces, with no space before the first.
// Integers are r % 4096. Floats are (r - 16384) / 1024 printed with six significant digits, so r =
// 17408 gives "1" and r = 15360 gives "-1".
void appendNumbers(std::string& out, int count, bool integers) {
    char number[32];
    for (int i = 0; i < count; ++i) {
        int r = lumtar::rand();
        if (integers)
            std::snprintf(number, sizeof number, i ? " %d" : "%d", r % 4096);
        else
            std::snprintf(number, sizeof number, i ? " %.6g" : "%.6g", (r - 16384) / 1024.0);
        out += number;
    }
}

std::string makeModel(size_t bytes) {
    // A fixed seed makes every run build the same text, so times from separate runs compare.
    lumtar::srand(1);
    std::string out = "<?xml version=\"1.0\"?>\n<model version=\"2.0\">\n";
    out += "\t<skeleton size=\"400\">\n";
    for (int b = 0; b < 400; ++b) {
        // Each bone's parent is bone b / 2, so bone5 hangs under bone2 and bone0 names itself.
        out += "\t\t<bone name=\"bone" + std::to_string(b) + "\" parent=\"bone" + std::to_string(b / 2) +
               "\" position=\"";
        appendNumbers(out, 3, false);
        out += "\" rotation=\"";
        appendNumbers(out, 4, false);
        out += "\" mode=\"0\"/>\n";
    }
    out += "\t</skeleton>\n";
    // The size is checked only before each mesh and animation pair, so the text overshoots bytes
    // by up to one pair.
    for (int m = 0; out.size() < bytes; ++m) {
        // The vertex count sets both the size attribute and the length of every number list of
        // this mesh.
        int vertices = 100 + lumtar::rand() % 400;
        out += "\t<mesh name=\"mesh" + std::to_string(m) + "\" size=\"" + std::to_string(vertices) + "\">\n";
        out += "\t\t<material name=\"material" + std::to_string(m % 7) + "\"/>\n";
        const struct {
            const char* name;
            int components;
        } streams[] = {{"vertices", 3}, {"normals", 3}, {"texcoords", 2}};
        for (const auto& s : streams) {
            out += std::string("\t\t<") + s.name + ">";
            // With 250 vertices this writes 750 numbers for vertices and for normals, and 500 for
            // texcoords.
            appendNumbers(out, vertices * s.components, false);
            out += std::string("</") + s.name + ">\n";
        }
        out += "\t\t<polygons size=\"" + std::to_string(vertices) + "\">";
        appendNumbers(out, vertices * 3, true);
        out += "</polygons>\n";
        out += "\t\t<skin size=\"4\" weightspervertex=\"2\">\n";
        for (int g = 0; g < 4; ++g) {
            out += "\t\t\t<group bone=\"bone" + std::to_string(g) + "\" size=\"32\">";
            appendNumbers(out, 64, false);
            out += "</group>\n";
        }
        out += "\t\t</skin>\n\t</mesh>\n";
        out += "\t<animation name=\"clip" + std::to_string(m) + "\" frames=\"30\" rate=\"30\" loop=\"1\">\n";
        for (int k = 0; k < 6; ++k) {
            out += "\t\t<keyset bone=\"bone" + std::to_string(k) + "\">\n\t\t\t<rotation frames=\"10\">";
            appendNumbers(out, 50, false);
            out += "</rotation>\n\t\t</keyset>\n";
        }
        out += "\t</animation>\n";
    }
    out += "</model>\n";
    return out;
}

const std::string& model() {
    // Built once, on the first call, and shared by every benchmark and by sameShape, so generating
    // it stays out of the timed loops; 10 << 20 is 10 MiB.
    static const std::string text = makeModel(10 << 20);
    return text;
}

void BM_Lumtar(benchmark::State& state) {
    const std::string& text = model();
    for (auto _ : state) {
        lumtar::XMLElement root = lumtar::XMLElement::parse(text.c_str());
        // Using the child count keeps the optimiser from dropping the parse as unused work.
        benchmark::DoNotOptimize(root.children.size());
    }
    // Iterations times the text size lets the library report throughput in bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Pugixml(benchmark::State& state) {
    const std::string& text = model();
    for (auto _ : state) {
        pugi::xml_document document;
        pugi::xml_parse_result result = document.load_buffer(text.data(), text.size());
        benchmark::DoNotOptimize(result.status);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Tinyxml2(benchmark::State& state) {
    const std::string& text = model();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLError error = document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(error);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The trees must agree before the times mean anything.
bool sameShape() {
    const std::string& text = model();
    lumtar::XMLElement root = lumtar::XMLElement::parse(text.c_str());
    pugi::xml_document document;
    document.load_buffer(text.data(), text.size());
    // Only the top-level elements under model are counted on each side, and only lumtar's tree is
    // compared with pugixml's.
    size_t ours = root.children.size(), theirs = 0;
    for (pugi::xml_node child : document.child("model").children()) {
        (void)child;
        ++theirs;
    }
    return ours == theirs && root.find("skeleton").children.size() == 400;
}

// A namespace-scope initialiser runs before main, so a disagreement aborts the program before any
// benchmark is timed.
const bool checked = [] {
    if (!sameShape()) {
        std::fprintf(stderr, "bench_xml: the parsers disagree on the document\n");
        std::abort();
    }
    return true;
}();

} // namespace

// All three report in milliseconds, so their rows read side by side.
BENCHMARK(BM_Lumtar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tinyxml2)->Unit(benchmark::kMillisecond);
