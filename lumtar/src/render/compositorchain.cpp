// Compiled compositor chains: compiling a graph, executing the steps, camera slots.
//
// Compiling, in the order ChainCompiler::run takes:
//   1. connect   every graph link becomes one connection per pair of connectors it joins; nodes
//                are numbered in the order the links first name them
//   2. order     from the output compositor back to the sources: a compositor is scheduled once
//                every compositor its outputs feed is; among those ready, the one named latest
//                by the links goes first
//   3. bind      as each compositor is scheduled, the connections on one buffer name (its
//                outputs' and its inputs') share one binding: a buffer description and the
//                frame buffer made for it later; descriptions that meet must agree
//   4. steps     from the sources on, each pass finds its target (an input, an output or a
//                buffer of its own), whose frame buffer is made on first use
//   5. exposures which shared compositor buffers each step shows and empties
//
// Sections: helpers, the compiler, the chain.
#include "lumtar/render/compositorchain.h"

#include "lumtar/core/gl.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/framebuffer.h"
#include "lumtar/render/texture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace lumtar {

// ---- Helpers -----------------------------------------------------------------------------------

namespace {

using Buffer = Compositor::Buffer;

// The buffer behind the output compositor's input: the target given to execute.
const Buffer& outputBuffer() {
    // Built once, so its address identifies the binding of the target given to execute. findTarget
    // compares against that address.
    static const Buffer output = [] {
        Buffer buffer;
        buffer.name = "OUTPUT";
        buffer.unique = true;
        return buffer;
    }();
    return output;
}

bool sameSlot(const Compositor::Slot& a, const Compositor::Slot& b) {
    // Slots that take their attachment from another buffer never match, not even two with the same
    // reference.
    return a.format == b.format && a.reference.empty() && b.reference.empty();
}

// Two descriptions of one buffer agree when they ask for the same frame buffer made the same way;
// a buffer sharing another's attachments never agrees.
bool compatible(const Buffer& a, const Buffer& b) {
    // Textures are compared by pointer, so two buffers wrapping different Texture objects disagree
    // even if those objects hold the same texture.
    if (a.width != b.width || a.height != b.height || a.relativeWidth != b.relativeWidth ||
        a.relativeHeight != b.relativeHeight || a.texture != b.texture || !sameSlot(a.depth, b.depth))
        return false;
    for (int i = 0; i < Compositor::MaxColourSlots; ++i)
        if (!sameSlot(a.colour[i], b.colour[i])) return false;
    return true;
}

// A side of a buffer's frame buffer: relative to the chain when a fraction is given, else in
// pixels; never empty, never larger than a texture may be. A relative side is clamped before it
// becomes an integer, as a large fraction gives more than an int holds.
int frameBufferSide(int chainSide, float relative, int pixels) {
    // For example, a chain 1920 wide with a fraction of 0.5 gives 960. A chain compiled at 0 by 0
    // gives relative sides of 1, and a pixel side of 0 also becomes 1.
    if (relative > 0)
        return int(std::clamp(float(chainSide) * relative, 1.0f, float(Compositor::MaxBufferSize)));
    return std::clamp(pixels, 1, Compositor::MaxBufferSize);
}

std::string cameraName(const char* name) {
    // Camera names are cut to MaxCameraName characters, so two long names that share that prefix
    // refer to the same slot.
    return std::string(name ? name : "",
                       name ? std::min(std::strlen(name), CompositorChain::MaxCameraName) : 0);
}

} // namespace

// ---- The compiler ------------------------------------------------------------------------------

class ChainCompiler {
public:
    ChainCompiler(CompositorChain& chain, const CompositorGraph& graph) : chain(chain), graph(graph) {}

    bool run() {
        Compositor* output = CompositorGraph::getOutputCompositor();
        // Gives the output compositor an unnamed input when it has none, so schedule can always
        // look at inputs[0]. This changes the graph's output compositor itself.
        if (output->getInputs().empty()) output->addInput("", nullptr);
        // The order matters. Subscripts need the connections, binding happens during scheduling,
        // the check needs every binding in place, and steps need the bindings.
        makeNodes();
        connect();
        setSubscripts();
        if (!schedule()) return false;
        if (!checkBindings()) return false;
        makeSteps();
        return true;
    }

private:
    // A node's index is the compositor's index in the graph, so link indices address nodes
    // directly.
    struct Node {
        const Compositor* compositor;
        std::vector<int> inputs;  // the connection feeding each input; -1 when none
        std::vector<int> leaving; // connections from its outputs
        int order = 0;            // 0 until a link names it
    };
    struct Connection {
        // Index of the producing node and of the output connector on it. binding indexes bindings,
        // and -1 means not yet bound.
        size_t source;
        int output;
        int binding = -1;
        uint8_t subscript = Compositor::WholeBuffer;
        bool assigned = false; // its consumer is scheduled
    };
    struct Binding {
        // The description may stay null until some compositor's own buffer of that name supplies
        // it. The frame buffer is made lazily, either by findTarget or by makeFrameBuffer through
        // a reference.
        const Buffer* buffer = nullptr;
        FrameBuffer* frameBuffer = nullptr;
    };
    // A shared compositor buffer a compositor shows while its steps run.
    struct Shown {
        // Index of the name in CompositorBuffers. An entry shows nothing when it has neither a
        // frame buffer nor a texture.
        int64_t index;
        FrameBuffer* frameBuffer;
        const Texture* texture;
        bool shows() const { return frameBuffer || texture; }
    };

    const Compositor& compositorOf(size_t node) const { return *nodes[node].compositor; }

    void makeNodes() {
        // A node without a compositor stands for an empty one.
        static const Compositor empty(nullptr);
        // Null compositors become the static empty one, which has no connectors or passes and so
        // yields no connections or steps.
        nodes.reserve(graph.getCompositorCount());
        for (size_t i = 0; i < graph.getCompositorCount(); ++i) {
            const Compositor* compositor = graph.getCompositor(i);
            if (!compositor) compositor = &empty;
            nodes.push_back({compositor, std::vector<int>(compositor->getInputs().size(), -1), {}});
        }
    }

    void connectOne(size_t source, int output, size_t destination, int input) {
        const int number = int(connections.size());
        connections.push_back({source, output});
        nodes[source].leaving.push_back(number);
        // A second link into the same input replaces it here, so the input keeps the last
        // connection.
        nodes[destination].inputs[size_t(input)] = number;
    }

    void connect() {
        // Nodes are numbered in order of first mention. For example, links A→B then C→B give A 1,
        // B 2 and C 3.
        int nextOrder = 1;
        for (const CompositorGraph::Link& link : graph.getLinks()) {
            if (link.source >= nodes.size() || link.destination >= nodes.size()) continue;
            Node& from = nodes[link.source];
            Node& to = nodes[link.destination];
            if (!from.order) from.order = nextOrder++;
            if (!to.order) to.order = nextOrder++;
            const auto& outputs = from.compositor->getOutputs();
            const auto& inputs = to.compositor->getInputs();
            // Explicit connector indices connect exactly that pair, and an out-of-range pair is
            // skipped. A one-output-to-one-input link connects directly. Otherwise each output
            // joins the input of the same name, so an output "depth" feeds an input "depth".
            if (link.output >= 0 && link.input >= 0) {
                if (size_t(link.output) < outputs.size() && size_t(link.input) < inputs.size())
                    connectOne(link.source, link.output, link.destination, link.input);
            } else if (outputs.size() == 1 && inputs.size() == 1) {
                connectOne(link.source, 0, link.destination, 0);
            } else {
                for (size_t o = 0; o < outputs.size(); ++o)
                    if (const int input = to.compositor->findInput(outputs[o].name.c_str()); input >= 0)
                        connectOne(link.source, int(o), link.destination, input);
            }
        }
    }

    // A connection carries the attachment one of its ends names.
    void setSubscripts() {
        for (const Node& node : nodes) {
            for (size_t i = 0; i < node.inputs.size(); ++i) {
                if (node.inputs[i] < 0) continue;
                Connection& connection = connections[size_t(node.inputs[i])];
                const uint8_t from =
                    compositorOf(connection.source).getOutputs()[size_t(connection.output)].subscript;
                const Compositor::Connector& input = node.compositor->getInputs()[i];
                // The subscript comes from whichever end names one. For example, output
                // "scene:depth" into a plain input carries DepthOf. When both ends name one, an
                // error is printed and the whole buffer is carried.
                if (!from) {
                    connection.subscript = input.subscript;
                } else if (!input.subscript) {
                    connection.subscript = from;
                } else {
                    std::printf("Error: Invalid compositor input %s:%s\n", node.compositor->getName(),
                                input.name.c_str());
                    connection.subscript = Compositor::WholeBuffer;
                }
            }
        }
    }

    // A node is ready once every connection leaving it has a scheduled consumer, which makes
    // producers follow all their consumers.
    bool ready(size_t node) const {
        for (int leaving : nodes[node].leaving)
            if (!connections[size_t(leaving)].assigned) return false;
        return true;
    }

    bool schedule() {
        const int output = graph.findCompositor(CompositorGraph::getOutputCompositor());
        if (output < 0 || nodes[size_t(output)].inputs.empty() || nodes[size_t(output)].inputs[0] < 0) {
            std::printf("Error: Compositor chain not linked to output\n");
            return false;
        }
        // The output compositor is never scheduled itself. Its first input's connection is tied to
        // binding 0, the execute target.
        Connection& final = connections[size_t(nodes[size_t(output)].inputs[0])];
        bindings.push_back({&outputBuffer(), nullptr});
        final.binding = 0;
        final.assigned = true;

        std::set<size_t> pending;
        // The output's source starts pending only when it feeds nothing else. Otherwise it becomes
        // pending when its last other consumer is scheduled. Every other node with no outgoing
        // connection, including unlinked ones, starts as a root.
        if (nodes[final.source].leaving.size() == 1) pending.insert(final.source);
        for (size_t i = 0; i < nodes.size(); ++i)
            if (int(i) != output && nodes[i].leaving.empty()) pending.insert(i);

        while (!pending.empty()) {
            const size_t* chosen = nullptr;
            for (const size_t& node : pending)
                if (ready(node) && (!chosen || nodes[node].order > nodes[*chosen].order)) chosen = &node;
            // No ready node while some remain pending means the links form a cycle or a consumer
            // can never be scheduled.
            if (!chosen) {
                std::printf("Error: Compositor link failed\n");
                return false;
            }
            const size_t node = *chosen;
            pending.erase(node);
            order.push_back(node);
            // Marking inputs as assigned is what lets their producers become ready in later
            // rounds.
            for (int input : nodes[node].inputs) {
                if (input < 0) continue;
                Connection& connection = connections[size_t(input)];
                connection.assigned = true;
                pending.insert(connection.source);
            }
            if (!bind(node)) return false;
        }
        return true;
    }

    // The connections on each buffer name of the compositor come to share one binding.
    bool bind(size_t node) {
        const Compositor& compositor = compositorOf(node);
        // A group collects the connections on one reference name. For example, an output and an
        // input that both refer to "scene" share one binding, so the consumer's buffer description
        // reaches the producer's inputs.
        struct Group {
            const std::string* name;
            std::vector<std::pair<int, const std::string*>> members; // connection, connector name
        };
        std::vector<Group> groups;
        auto join = [&](const std::string& name, int connection, const std::string& connector) {
            auto group =
                std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return *g.name == name; });
            if (group == groups.end()) group = groups.insert(groups.end(), Group{&name, {}});
            group->members.emplace_back(connection, &connector);
        };
        for (int leaving : nodes[node].leaving) {
            const Compositor::Connector& output =
                compositor.getOutputs()[size_t(connections[size_t(leaving)].output)];
            join(output.reference, leaving, output.name);
        }
        for (size_t i = 0; i < nodes[node].inputs.size(); ++i)
            if (nodes[node].inputs[i] >= 0)
                join(compositor.getInputs()[i].reference, nodes[node].inputs[i],
                     compositor.getInputs()[i].name);

        for (const Group& group : groups) {
            int current = -1;
            for (const auto& [connection, connector] : group.members) {
                const int binding = connections[size_t(connection)].binding;
                // Producers are scheduled after their consumers, so output connections usually
                // arrive already bound, while this node's input connections are still -1.
                if (binding < 0 || !bindings[size_t(binding)].buffer) continue;
                if (current < 0) {
                    current = binding;
                } else if (binding != current && !compatible(*bindings[size_t(current)].buffer,
                                                             *bindings[size_t(binding)].buffer)) {
                    std::printf("Error: Buffer mismatch within links from %s : %s\n", compositor.getName(),
                                connector->c_str());
                    return false;
                }
            }
            // When no member has a described binding, the last member's binding is reused. It may
            // still be -1 or have a null buffer.
            if (current < 0) current = connections[size_t(group.members.back().first)].binding;
            if (const Buffer* own = compositor.findBuffer(group.name->c_str())) {
                // An own buffer of the group's name fills an undescribed binding, or must agree
                // with the one found. Groups with nothing described get a new empty binding, which
                // a producer scheduled later has to describe.
                if (current < 0) {
                    current = newBinding(own);
                } else if (!bindings[size_t(current)].buffer) {
                    bindings[size_t(current)].buffer = own;
                } else if (!compatible(*bindings[size_t(current)].buffer, *own)) {
                    std::printf("Error: Buffer mismatch for %s:%s\n", compositor.getName(),
                                own->name.c_str());
                    return false;
                }
            } else if (current < 0) {
                current = newBinding(nullptr);
            }
            // Every member moves to the chosen binding. A compatible binding that is replaced here
            // is no longer used by any connection.
            for (const auto& member : group.members) connections[size_t(member.first)].binding = current;
        }
        return true;
    }

    int newBinding(const Buffer* buffer) {
        bindings.push_back({buffer, nullptr});
        return int(bindings.size()) - 1;
    }

    bool checkBindings() const {
        // Every connection must end with a buffer description. An unconnected input only warns.
        for (const Connection& connection : connections) {
            if (connection.binding >= 0 && bindings[size_t(connection.binding)].buffer) continue;
            const Compositor& source = compositorOf(connection.source);
            std::printf("Error: Compositor output %s:%s has no data\n", source.getName(),
                        source.getOutputs()[size_t(connection.output)].name.c_str());
            return false;
        }
        for (const Node& node : nodes)
            for (size_t i = 0; i < node.inputs.size(); ++i)
                if (node.inputs[i] < 0)
                    std::printf("Warning: Compositior %s input '%s' not connected\n",
                                node.compositor->getName(), node.compositor->getInputs()[i].name.c_str());
        return true;
    }

    // ---- Steps ----

    void makeSteps() {
        std::vector<Shown> previous;
        // order lists consumers first, so walking it backwards makes producers draw before the
        // steps that read them. A compositor's steps are contiguous from first.
        for (auto node = order.rbegin(); node != order.rend(); ++node) {
            const Compositor& compositor = compositorOf(*node);
            std::vector<FrameBuffer*> own(compositor.getBuffers().size(), nullptr);
            const size_t first = chain.steps.size();
            for (const Compositor::PassEntry& entry : compositor.getPasses()) {
                FrameBuffer* target = nullptr;
                if (!findTarget(*node, entry.target, own, target)) continue;
                CompositorChain::Step step;
                step.pass = entry.pass.get();
                step.target = target;
                step.node = *node;
                const char* camera = entry.pass->getCamera();
                // Passes without a camera use slot 0, which is the first camera slot registered,
                // if any.
                step.cameraSlot = camera ? chain.getCameraSlot(camera) : 0;
                chain.steps.push_back(std::move(step));
            }
            // A compositor without steps exposes nothing, and previous is left as the earlier
            // compositor's table.
            if (chain.steps.size() == first) {
                std::printf("Compositor %s has no valid passes\n", compositor.getName());
                continue;
            }
            expose(*node, own, first, previous);
        }
    }

    // The frame buffer a pass draws into (null: the execute target); false, printed, when the
    // target is unknown or read only.
    bool findTarget(size_t node, const std::string& target, std::vector<FrameBuffer*>& own,
                    FrameBuffer*& found) {
        const Compositor& compositor = compositorOf(node);
        int connection = -1;
        const auto& inputs = compositor.getInputs();
        // Inputs are checked before outputs, and only connectors on the whole buffer count.
        // Subscripted ones match nothing here.
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i].subscript != Compositor::WholeBuffer || inputs[i].reference != target) continue;
            connection = nodes[node].inputs[i];
            break;
        }
        const auto& outputs = compositor.getOutputs();
        for (size_t o = 0; connection < 0 && o < outputs.size(); ++o) {
            if (outputs[o].subscript != Compositor::WholeBuffer || outputs[o].reference != target) continue;
            for (int leaving : nodes[node].leaving)
                if (connections[size_t(leaving)].output == int(o)) connection = leaving;
            // Only the first output with this reference is tried. If that output feeds nothing,
            // the search falls through to the compositor's own buffers.
            break;
        }
        if (connection >= 0) {
            const Connection& through = connections[size_t(connection)];
            Binding& binding = bindings[size_t(through.binding)];
            // A connection carrying one attachment, or a texture buffer, cannot be drawn into.
            if (through.subscript != Compositor::WholeBuffer || binding.buffer->texture)
                return readOnly(target, compositor);
            if (binding.buffer == &outputBuffer()) {
                found = nullptr;
                return true;
            }
            // The first pass to reach a binding makes its frame buffer, and later consumers and
            // producers of that binding reuse it. It is also recorded against the matching own
            // buffer so expose can show it.
            if (!binding.frameBuffer) binding.frameBuffer = makeFrameBuffer(*binding.buffer, node);
            for (size_t k = 0; k < own.size(); ++k)
                if (compositor.getBuffers()[k].get() == binding.buffer) own[k] = binding.frameBuffer;
            found = binding.frameBuffer;
            return true;
        }
        const auto& buffers = compositor.getBuffers();
        auto buffer =
            std::find_if(buffers.begin(), buffers.end(), [&](const auto& b) { return b->name == target; });
        if (buffer == buffers.end()) {
            std::printf("Error: Compositor has no target buffer %s\n", target.c_str());
            return false;
        }
        if ((*buffer)->texture) return readOnly(target, compositor);
        // This is a reference into own, so the assignment below records the frame buffer for this
        // buffer index.
        FrameBuffer*& frameBuffer = own[size_t(buffer - buffers.begin())];
        if (!frameBuffer) {
            frameBuffer = makeFrameBuffer(**buffer, node);
            // A buffer drawn here but sent on only in part (its depth, one colour attachment)
            // reaches the consumers through the links that carry it.
            for (int leaving : nodes[node].leaving) {
                Binding& binding = bindings[size_t(connections[size_t(leaving)].binding)];
                if (binding.buffer == buffer->get() && !binding.frameBuffer)
                    binding.frameBuffer = frameBuffer;
            }
        }
        found = frameBuffer;
        return true;
    }

    static bool readOnly(const std::string& target, const Compositor& compositor) {
        std::printf("Error: Compositor target %s is read only in %s\n", target.c_str(), compositor.getName());
        return false;
    }

    // The attachment a slot reference names, through the input of that name; null when it
    // cannot be had.
    const Texture* referenced(size_t node, const Compositor::Slot& slot) const {
        // The slot names an input. A texture buffer behind it yields its texture whatever the
        // subscript. A frame buffer not yet made, or an attachment without a texture name, yields
        // null.
        const int input = compositorOf(node).findInput(slot.reference.c_str());
        if (input < 0 || nodes[node].inputs[size_t(input)] < 0) return nullptr;
        const Binding& binding =
            bindings[size_t(connections[size_t(nodes[node].inputs[size_t(input)])].binding)];
        if (binding.buffer->texture) return binding.buffer->texture;
        if (!binding.frameBuffer) return nullptr;
        const FrameBuffer::Attachment* attachment = nullptr;
        if (slot.subscript == Compositor::DepthReference)
            attachment = &binding.frameBuffer->depth;
        else if (slot.subscript < FrameBuffer::MaxColourAttachments)
            attachment = &binding.frameBuffer->colour[slot.subscript];
        return attachment && attachment->texture.name ? &attachment->texture : nullptr;
    }

    FrameBuffer* makeFrameBuffer(const Buffer& buffer, size_t node) {
        // The chain owns each frame buffer and deletes it in release. Only textures created here
        // go into chain.textures, while attachments shared from another frame buffer are left to
        // that buffer's owner.
        auto* frameBuffer =
            new FrameBuffer(frameBufferSide(chain.width, buffer.relativeWidth, buffer.width),
                            frameBufferSide(chain.height, buffer.relativeHeight, buffer.height));
        chain.frameBuffers.push_back(frameBuffer);
        if (buffer.depth.format) {
            if (frameBuffer->addDepth(buffer.depth.format, FrameBuffer::Attachment::TextureAttachment)) {
                // Depth textures are sampled with nearest filtering in both directions.
                frameBuffer->depth.texture.setFilter(GL_NEAREST, GL_NEAREST);
                chain.textures.push_back(frameBuffer->depth.texture);
            }
        } else if (!buffer.depth.reference.empty()) {
            // An unresolved depth reference leaves the frame buffer without depth.
            if (const Texture* depth = referenced(node, buffer.depth)) frameBuffer->attachDepth(*depth);
        }
        // Colour slots stop at the first empty one, so slots after a gap are never attached.
        for (int i = 0; i < Compositor::MaxColourSlots && !buffer.colour[i].isEmpty(); ++i) {
            const Compositor::Slot& slot = buffer.colour[i];
            const Texture* shared = slot.reference.empty() ? nullptr : referenced(node, slot);
            if (shared && shared->name) {
                frameBuffer->attachColour(i, *shared);
            } else if (frameBuffer->addColour(slot.reference.empty() ? slot.format : Texture::RGBA8)) {
                // colourCount - 1 is the attachment just added.
                chain.textures.push_back(frameBuffer->colour[frameBuffer->colourCount - 1].texture);
            }
        }
        return frameBuffer;
    }

    // ---- Exposures ----

    void show(std::vector<Shown>& table, const std::string& name, FrameBuffer* frameBuffer,
              const Texture* texture) const {
        // A later show of the same name replaces the earlier entry, so an input shown after an own
        // buffer of that name wins.
        const int64_t index = CompositorBuffers::instance().getIndex(name.c_str());
        for (Shown& entry : table) {
            if (entry.index != index) continue;
            entry = {index, frameBuffer, texture};
            return;
        }
        table.push_back({index, frameBuffer, texture});
    }

    // What the compositor's steps show of its buffers and inputs, and empty: a step never shows
    // the buffer it draws into, and empties it instead.
    void expose(size_t node, const std::vector<FrameBuffer*>& own, size_t first,
                std::vector<Shown>& previous) {
        const Compositor& compositor = compositorOf(node);
        std::vector<Shown> table;
        // Own buffers are entered first, then inputs. Each input is shown by its reference, as the
        // whole frame buffer, its depth or one colour attachment.
        for (size_t k = 0; k < own.size(); ++k) {
            const Buffer& buffer = *compositor.getBuffers()[k];
            if (own[k] || buffer.texture) show(table, buffer.name, own[k], buffer.texture);
        }
        for (size_t i = 0; i < nodes[node].inputs.size(); ++i) {
            if (nodes[node].inputs[i] < 0) continue;
            const Connection& connection = connections[size_t(nodes[node].inputs[i])];
            const Binding& binding = bindings[size_t(connection.binding)];
            const std::string& name = compositor.getInputs()[i].reference;
            FrameBuffer* frameBuffer = binding.frameBuffer;
            if (binding.buffer->texture)
                show(table, name, nullptr, binding.buffer->texture);
            else if (connection.subscript == Compositor::WholeBuffer)
                show(table, name, frameBuffer, nullptr);
            else if (connection.subscript == Compositor::DepthOf)
                show(table, name, nullptr, frameBuffer ? &frameBuffer->depth.texture : nullptr);
            else
                show(table, name, nullptr,
                     frameBuffer ? &frameBuffer->colour[connection.subscript - Compositor::ColourOf].texture
                                 : nullptr);
        }

        auto drawnInto = [&](const CompositorChain::Step& step) -> Shown* {
            for (Shown& entry : table)
                if (entry.frameBuffer && entry.frameBuffer == step.target) return &entry;
            return nullptr;
        };
        CompositorChain::Step& opening = chain.steps[first];
        // Names the previous compositor showed, and this one does not, are emptied at this
        // compositor's first step.
        for (const Shown& before : previous) {
            const bool still = std::any_of(table.begin(), table.end(), [&](const Shown& entry) {
                return entry.index == before.index && entry.shows();
            });
            if (before.shows() && !still) opening.resets.push_back(before.index);
        }
        // Example with passes P1→A, P2→B and P3→A over own buffers A and B. P1 exposes B and
        // withholds A. P2 exposes A, withholds B and resets B. P3 exposes B, withholds A and
        // resets A.
        Shown* withheld = drawnInto(opening);
        for (const Shown& entry : table)
            if (&entry != withheld && entry.shows())
                opening.exposures.push_back({entry.index, entry.frameBuffer, entry.texture});
        for (size_t s = first + 1; s < chain.steps.size(); ++s) {
            CompositorChain::Step& step = chain.steps[s];
            // Consecutive steps into the same frame buffer keep it withheld and add nothing.
            if (withheld && step.target == withheld->frameBuffer) continue;
            if (withheld)
                step.exposures.push_back({withheld->index, withheld->frameBuffer, withheld->texture});
            withheld = drawnInto(step);
            if (withheld) step.resets.push_back(withheld->index);
        }
        // The buffer last drawn into stays empty after its reset, so the next compositor's
        // comparison treats it as not shown.
        if (withheld) withheld->frameBuffer = nullptr;
        previous = std::move(table);
    }

    CompositorChain& chain;
    const CompositorGraph& graph;
    std::vector<Node> nodes;
    std::vector<Connection> connections;
    std::vector<Binding> bindings;
    std::vector<size_t> order; // consumers before producers
};

// ---- The chain ---------------------------------------------------------------------------------

CompositorChain::CompositorChain(CompositorGraph* graph) : graph(graph) {}

// Frame buffers and textures are freed through release, and the shared buffers are emptied there
// too.
CompositorChain::~CompositorChain() { release(); }

bool CompositorChain::compile(int newWidth, int newHeight) {
    if (!graph) {
        std::printf("Error: No compositor data\n");
        return false;
    }
    // Releasing first frees the previous compilation. The size is set before compiling because
    // makeFrameBuffer reads chain.width and chain.height.
    release();
    width = newWidth;
    height = newHeight;
    ChainCompiler compiler(*this, *graph);
    if (!compiler.run()) {
        // A failed run may leave partial steps and frame buffers, which are freed here.
        release();
        return false;
    }
    compiled = true;
    return true;
}

void CompositorChain::release() {
    // The shared buffers would otherwise go on naming textures deleted here.
    CompositorBuffers& shared = CompositorBuffers::instance();
    // Every index any step exposes is emptied.
    for (const Step& step : steps)
        for (const Exposure& exposure : step.exposures) shared.reset(int(exposure.index));
    // Textures are destroyed before the frame buffers that used them are deleted.
    for (Texture& texture : textures) texture.destroy();
    textures.clear();
    for (FrameBuffer* frameBuffer : frameBuffers) delete frameBuffer;
    frameBuffers.clear();
    steps.clear();
    compiled = false;
}

void CompositorChain::execute(FrameBuffer* target, const int32_t viewport[4], Scene* scene,
                              RenderQueue& queue) {
    CompositorBuffers& shared = CompositorBuffers::instance();
    for (const Step& step : steps) {
        // Each step first empties its resets, then shows its exposures, then runs its pass, so the
        // pass sees exactly the shared textures compiled for it.
        for (int64_t index : step.resets) shared.reset(int(index));
        for (const Exposure& exposure : step.exposures) {
            if (exposure.frameBuffer)
                shared.exposeFrameBuffer(int(exposure.index), *exposure.frameBuffer);
            else if (exposure.texture)
                shared.exposeTexture(int(exposure.index), *exposure.texture);
        }
        // Passes may name no slot before any exists.
        Camera* camera = step.cameraSlot < cameras.size() ? cameras[step.cameraSlot].camera : nullptr;
        // Steps on their own frame buffers draw to the whole of it. Steps with no frame buffer
        // draw into the caller's target with the caller's viewport.
        if (step.target) {
            const int32_t whole[4] = {0, 0, step.target->width, step.target->height};
            step.pass->execute(step.target, whole, queue, camera, scene);
        } else {
            step.pass->execute(target, viewport, queue, camera, scene);
        }
    }
}

void CompositorChain::execute(FrameBuffer* target, Scene* scene, RenderQueue& queue) {
    // A null target means the screen, whose size gives the viewport.
    const FrameBuffer& frameBuffer = target ? *target : FrameBuffer::screen;
    const int32_t whole[4] = {0, 0, frameBuffer.width, frameBuffer.height};
    execute(target, whole, scene, queue);
}

void CompositorChain::execute(Scene* scene, RenderQueue& queue) { execute(nullptr, scene, queue); }

uint64_t CompositorChain::getCameraSlot(const char* name) {
    const std::string cut = cameraName(name);
    // Unknown names get a new slot, so compiling registers every camera a pass names. Slots are
    // never removed, so indices stored in steps stay valid.
    for (size_t i = 0; i < cameras.size(); ++i)
        if (cameras[i].name == cut) return i;
    cameras.push_back({nullptr, cut});
    return cameras.size() - 1;
}

void CompositorChain::setCamera(const char* name, Camera* camera) {
    // Creates the slot when the name is new, so a camera may be set before or after compile.
    cameras[getCameraSlot(name)].camera = camera;
}

Camera* CompositorChain::getCamera(const char* name) const {
    // Lookup only; an unknown name creates no slot and gives null.
    const std::string cut = cameraName(name);
    for (const CameraSlot& slot : cameras)
        if (slot.name == cut) return slot.camera;
    return nullptr;
}

void CompositorChain::copyCameras(const CompositorChain& other) {
    if (&other == this) return;
    // Copies cameras by name, adding slots for names this chain does not have yet.
    for (const CameraSlot& slot : other.cameras) setCamera(slot.name.c_str(), slot.camera);
}

FrameBuffer* CompositorChain::getTarget(const char* compositorName, const char* target) const {
    if (!compiled || !compositorName || !target) return nullptr;
    // The node index equals the graph index, matching makeNodes. Only the first compositor of that
    // name and its first pass with that target are used. The result is null when that pass made no
    // step or draws into the execute target.
    for (size_t node = 0; node < graph->getCompositorCount(); ++node) {
        const Compositor* compositor = graph->getCompositor(node);
        if (!compositor || std::strcmp(compositor->getName(), compositorName) != 0) continue;
        for (const Compositor::PassEntry& entry : compositor->getPasses()) {
            if (entry.target != target) continue;
            for (const Step& step : steps)
                if (step.node == node && step.pass == entry.pass.get()) return step.target;
            return nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

CompositorChain* CompositorChain::createDefault() {
    auto* chain = new CompositorChain(CompositorGraph::getDefault());
    // The chain is returned whether or not compile succeeds. At 0 by 0, relative buffers get sides
    // of 1 until the chain is compiled again with a real size.
    chain->compile(0, 0);
    return chain;
}

} // namespace lumtar
