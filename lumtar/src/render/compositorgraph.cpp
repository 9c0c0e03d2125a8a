// Compositor graphs: nodes and links, the default graph and the output compositor.
#include "lumtar/render/compositorgraph.h"

#include "lumtar/render/compositor.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <cstdio>

namespace lumtar {

namespace {
// Made before main so that every graph, whenever made, ends at the same one.
[[maybe_unused]] Compositor* const outputCompositor = CompositorGraph::getOutputCompositor();
} // namespace

// Built on first call and never deleted, so every caller, including the namespace-scope pointer
// above, gets the same compositor for the life of the process.
Compositor* CompositorGraph::getOutputCompositor() {
    static Compositor* output = new Compositor(nullptr);
    return output;
}

// Appends without checking for duplicates; the returned index stays valid because nodes are only
// ever appended.
size_t CompositorGraph::addCompositor(Compositor* compositor) {
    nodes.push_back(compositor);
    return nodes.size() - 1;
}

// An index past the end gives null rather than failing, which lets link() report an unknown name
// instead of reading out of range.
Compositor* CompositorGraph::getCompositor(size_t index) const {
    return index < nodes.size() ? nodes[index] : nullptr;
}

// Returns the index of the n-th occurrence, counting from zero, because the same compositor may be
// added more than once; for nodes {a, b, a}, findCompositor(a, 1) gives 2 and findCompositor(a, 2)
// gives -1.
int CompositorGraph::findCompositor(const Compositor* compositor, int n) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == compositor && n-- == 0) return int(i);
    return -1;
}

// Output and input stay -1 when no name is given; a name that is given but not found also leaves
// -1 and prints a message, and the link is still stored.
void CompositorGraph::link(size_t source, size_t destination, const char* output, const char* input) {
    Link added{source, destination, -1, -1};
    if (output) {
        const Compositor* from = getCompositor(source);
        added.output = from ? from->findOutput(output) : -1;
        if (added.output < 0) std::printf("Link: No compositor output '%s'\n", output);
    }
    if (input) {
        const Compositor* to = getCompositor(destination);
        added.input = to ? to->findInput(input) : -1;
        if (added.input < 0) std::printf("Link: No compositor input '%s'\n", input);
    }
    links.push_back(added);
}

// Compositors not yet in the graph are added first; on an empty graph, link(a, out) makes a node 0
// and out node 1 and stores the link {0, 1, -1, -1}.
void CompositorGraph::link(Compositor* source, Compositor* destination, const char* output,
                           const char* input) {
    int from = findCompositor(source);
    if (from < 0) from = int(addCompositor(source));
    int to = findCompositor(destination);
    if (to < 0) to = int(addCompositor(destination));
    link(size_t(from), size_t(to), output, input);
}

// Nodes left without a compositor (as an editor may leave them) stand for empty ones.

void CompositorGraph::resolvePasses(CompositorLookup& lookup) {
    for (Compositor* compositor : nodes) {
        if (!compositor) continue;
        for (const Compositor::PassEntry& entry : compositor->getPasses()) entry.pass->resolve(lookup);
    }
}

// Null nodes are skipped, as in resolvePasses().
bool CompositorGraph::hasRelativeBuffers() const {
    for (const Compositor* compositor : nodes) {
        if (!compositor) continue;
        for (const auto& buffer : compositor->getBuffers())
            if (buffer->relativeWidth != 0 && buffer->relativeHeight != 0) return true;
    }
    return false;
}

// Built once, on first call: one compositor that clears colour and depth and then draws render
// queues 0 to 255 into its "out" buffer, linked to the shared output compositor.
CompositorGraph* CompositorGraph::getDefault() {
    static CompositorGraph* graph = [] {
        auto* compositor = new Compositor(nullptr);
        compositor->addPass(
            "out", new CompositorPassClear(CompositorPassClear::ClearColour | CompositorPassClear::ClearDepth,
                                           0x20u, 1.0f));
        compositor->addPass("out", new CompositorPassScene(0, 255, static_cast<const char*>(nullptr)));
        compositor->addOutput("out", "out");
        auto* made = new CompositorGraph;
        made->link(compositor, getOutputCompositor());
        return made;
    }();
    return graph;
}

// Both lookups go by name into the tables of the resources object this lookup holds.
Material* ResourceLookup::getMaterial(const char* name) { return resources.materials.get(name); }

Texture* ResourceLookup::getTexture(const char* name) { return resources.textures.get(name); }

} // namespace lumtar
