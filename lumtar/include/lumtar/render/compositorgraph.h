#pragma once
// A compositor graph: compositors wired together, output connector to input connector, ending at
// the one output compositor, whose single input stands for the final target (the window, a
// headset eye, an editor view). The graph is only the wiring: a CompositorChain compiles it into
// frame buffers and steps for one size.
//
// Nodes are addressed by index and the same compositor may fill several. A link joins an output
// of its source node to an input of its destination node; a link whose connectors were not
// chosen (or not found by name) is joined at compilation: the only output to the only input,
// else every output to the input of the same name.
//
// Graphs are read from "graph" elements of resource files (loadCompositorGraph), built in code
// (getDefault) or by the editors. A graph does not own its compositors and outlives the chains
// compiled from it.

#include "lumtar/render/compositorpass.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Compositor;
class Resources;
class XMLElement;

class CompositorGraph {
public:
    struct Link {
        uint64_t source = 0, destination = 0; // node indices
        int32_t output = -1, input = -1;      // connector indices; -1 when not chosen
    };

    CompositorGraph() = default;
    CompositorGraph(const CompositorGraph&) = delete;
    CompositorGraph& operator=(const CompositorGraph&) = delete;

    // Appends a node for the compositor and returns its index.
    size_t addCompositor(Compositor* compositor);
    // Null out of range.
    Compositor* getCompositor(size_t index) const;
    size_t getCompositorCount() const { return nodes.size(); }
    // The index of the n-th node (from 0) holding the compositor; -1 when there are fewer.
    int findCompositor(const Compositor* compositor, int n = 0) const;

    // Links output to input by name; a null name leaves the connector to be chosen at
    // compilation. A name not found prints "Link: No compositor output '<name>'" (or input) and
    // leaves that connector unchosen; the link is appended in every case.
    void link(size_t source, size_t destination, const char* output, const char* input);
    void linkDefault(size_t source, size_t destination) { link(source, destination, nullptr, nullptr); }
    void linkNamed(size_t source, size_t destination, const char* name) {
        link(source, destination, name, name);
    }
    // The same by compositor: each stands for its first node, appended when it has none (the
    // source first).
    void link(Compositor* source, Compositor* destination, const char* output, const char* input);
    void link(Compositor* source, Compositor* destination) { link(source, destination, nullptr, nullptr); }
    void link(Compositor* source, Compositor* destination, const char* name) {
        link(source, destination, name, name);
    }
    const std::vector<Link>& getLinks() const { return links; }

    // Resolves every pass of every node, in node and pass order.
    void resolvePasses(CompositorLookup& lookup);
    // Whether a buffer of some compositor is sized relative to the chain in both directions.
    bool hasRelativeBuffers() const;

    // The graph without data: a compositor clearing to dark blue and drawing every render queue
    // straight into the final target. Made at the first call, never freed.
    static CompositorGraph* getDefault();
    // The output compositor every graph ends at: no name, passes, buffers or outputs. Made before
    // it is first asked for, never freed.
    static Compositor* getOutputCompositor();

private:
    std::vector<Compositor*> nodes;
    std::vector<Link> links;
};

// Resolves passes with the materials and textures of the resources (a reference to each taken
// for good, as every resource user does).
class ResourceLookup : public CompositorLookup {
public:
    explicit ResourceLookup(Resources& resources) : resources(resources) {}
    Material* getMaterial(const char* name) override;
    Texture* getTexture(const char* name) override;

private:
    Resources& resources;
};

// A graph from a "graph" element of a resource file. Node 0 is the output compositor, known by
// the name in "output" ("out" by default). Children:
//   "link"   "a" and "b", the names of the source and destination (compositors of the
//            resources, or names the graph gave); "sa" and "sb" name the connectors, or "key"
//            both; without them the connectors are chosen at compilation
//   "alias"  "name" and "compositor": a node of its own for the compositor, under that name
// Missing compositors and connectors are printed; the graph is returned all the same.
CompositorGraph* loadCompositorGraph(Resources& resources, const XMLElement& element);

} // namespace lumtar
