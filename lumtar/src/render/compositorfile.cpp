// Compositors and compositor graphs written as XML: the "compositor" and "graph" elements of
// resource files, and the compositors and graphs managers of the resources.
//
// Sections: helpers, buffers, passes, compositors, graphs, registration.
#include "lumtar/core/xml.h"
#include "lumtar/render/compositor.h"
#include "lumtar/render/compositorbuffers.h"
#include "lumtar/render/compositorgraph.h"
#include "lumtar/render/materialfile.h"
#include "lumtar/render/shader.h"
#include "lumtar/render/texture.h"
#include "lumtar/resource/resources.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace lumtar {

// ---- Helpers -----------------------------------------------------------------------------------

namespace {

// Buffer slot formats by Texture::Format; 23 has no name here.
constexpr const char* formatNames[] = {
    "",           "R8",     "RG8",   "RGB8",   "RGBA8",   "BC1",  "BC2",   "BC3",    "BC4",
    "BC5",        "R32F",   "RG32F", "RGB32F", "RGBA32F", "R16F", "RG16F", "RGB16F", "RGBA16F",
    "R11G11B10F", "R5G6B5", "D16",   "D24",    "D32",     "",     "D24S8"};
// Ties the table to the Texture::Format enum: a format added after D24S8 without a name here fails
// to compile instead of being read past the end of the table.
static_assert(std::size(formatNames) == Texture::D24S8 + 1);

// A name's index in this table is the value stored in a scene pass's sortMode.
constexpr const char* sortNames[] = {"off", "front-to-back", "back-to-front"};

// An attribute's text; "" when it is absent or has no text.
const char* text(const XMLElement& element, const char* name) {
    // The fallback "" is returned when the attribute is missing; the null check covers an
    // attribute that is present but has no text, so callers can always dereference the result and
    // test emptiness with *value.
    const char* value = element.attribute(name, "");
    return value ? value : "";
}

// An attribute's text; null when it is absent.
const char* optionalText(const XMLElement& element, const char* name) {
    // Keeps absent apart from empty: an attribute written as material="" gives "", while a missing
    // one gives null, which the pass constructors and setters receive as is.
    return element.hasAttribute(name) ? text(element, name) : nullptr;
}

bool isElement(const XMLElement& node, const char* name) {
    // Comment and text nodes also appear among the children, so the node type is checked before
    // the name.
    return node.type == XMLElement::Element && node == name;
}

const XMLElement* findChild(const XMLElement& element, const char* name) {
    // Returns the first matching child in document order; later children with the same name are
    // not seen.
    for (const XMLElement& child : element.children)
        if (isElement(child, name)) return &child;
    return nullptr;
}

// Up to two integers separated by blanks; how many were read. Numbers out of the int range
// count as not read.
int parseInts(const char* text, int values[2]) {
    // strtol skips leading blanks itself, so "640 480" reads 640, then continues from the blank
    // before 480 and returns 2. "640" returns 1, and "x" returns 0 with values untouched.
    int count = 0;
    while (count < 2) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        // end == text means nothing was parsed. The explicit bounds matter where long is wider
        // than int, since strtol only sets ERANGE at the limits of long.
        if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) break;
        values[count++] = int(value);
        text = end;
    }
    return count;
}

} // namespace

const char* getCompositorFormatName(int format) {
    // Indices outside the table give "", and so do 0 and 23, whose entries are empty.
    return format >= 0 && format < int(std::size(formatNames)) ? formatNames[format] : "";
}

// ---- Buffers -----------------------------------------------------------------------------------

namespace {

// A format name, or (after the invalid enum line) "<buffer>:<attachment>" of a buffer arriving
// through an input. A reference with an empty buffer or an unknown attachment is dropped.
void readSlot(const char* value, Compositor::Slot& slot) {
    // An absent attribute leaves the slot as it was.
    if (!*value) return;
    const int format = findResourceEnum(value, formatNames, -1);
    // A known format name wins. Only indices above 0 count, so the empty entries are never chosen
    // as formats.
    if (format > 0) {
        slot.format = format;
        return;
    }
    // From here the value is a reference, and the format is cleared whether or not the reference
    // below is kept.
    slot.format = 0;
    const char* colon = std::strchr(value, ':');
    // A bare buffer name, such as "scene", refers to attachment 0.
    if (!colon) {
        slot.reference = value;
        slot.subscript = 0;
        return;
    }
    const char* attachment = colon + 1;
    // ":0" has no buffer name, so the reference is left empty.
    if (colon == value) return;
    // "gbuf:depth" or "gbuf:d" picks the depth attachment. "gbuf:2" picks colour attachment 2, and
    // only the single digits 0 to 3 are accepted, matching the four colour slots.
    if (std::strcmp(attachment, "depth") == 0 || std::strcmp(attachment, "d") == 0)
        slot.subscript = Compositor::DepthReference;
    else if (attachment[0] >= '0' && attachment[0] <= '3' && attachment[1] == 0)
        slot.subscript = uint8_t(attachment[0] - '0');
    else
        return;
    // Only the part before the colon is stored: "gbuf:2" keeps "gbuf" with subscript 2.
    slot.reference.assign(value, size_t(colon - value));
}

void readBuffer(Compositor& compositor, const XMLElement& element) {
    const char* name = text(element, "name");
    // The default "1.0" contains a dot, so a buffer without a size is relative at full scale.
    const char* size = element.attribute("size", "1.0");
    if (!size) size = "";
    const bool unique = element.attribute("unique", 0) != 0;
    // The mode is chosen by a dot anywhere in the text. "0.5" is a fraction of some size, while
    // "1920 1080" is pixels; "1 0.5" is relative because of its second number.
    const bool relative = std::strchr(size, '.') != nullptr;

    float fractions[2] = {0, 0};
    int pixels[2] = {0, 0};
    // Both paths read at most two numbers into arrays that start at zero, so unread entries stay
    // 0.
    const int read = relative ? parseFloats(size, fractions, 2) : parseInts(size, pixels);
    // A single number is used for both axes: "0.5" becomes 0.5 by 0.5, and "256" becomes 256 by
    // 256.
    if (read == 1) {
        fractions[1] = fractions[0];
        pixels[1] = pixels[0];
    } else if (read == 0) {
        // After a failed read both sizes are still 0, so the validity test below also fails and a
        // second error is printed.
        std::printf("Error: Invalid compositor buffer size for %s in %s\n", name, compositor.getName());
    }

    // Sizes a frame buffer cannot have (and sizes no frame buffer should have) are refused.
    const bool valid = relative ? fractions[0] > 0 && fractions[1] > 0
                                : pixels[0] > 0 && pixels[1] > 0 && pixels[0] <= Compositor::MaxBufferSize &&
                                      pixels[1] <= Compositor::MaxBufferSize;
    // The invalid buffer is still added under its name, with no slots read and with unique forced
    // off, and the function returns before any format attributes are looked at.
    if (!valid) {
        std::printf("Error: Invalid resolution for buffer %s of %s\n", name, compositor.getName());
        if (relative)
            compositor.addRelativeBuffer(name, fractions[0], fractions[1], 0, 0, false);
        else
            compositor.addBuffer(name, pixels[0], pixels[1], 0, 0, false);
        return;
    }
    Compositor::Buffer* buffer =
        relative ? compositor.addRelativeBuffer(name, fractions[0], fractions[1], 0, 0, unique)
                 : compositor.addBuffer(name, pixels[0], pixels[1], 0, 0, unique);
    // The slots are filled after the buffer exists because readSlot writes into the buffer's own
    // slots.
    readSlot(text(element, "depth"), buffer->depth);
    const char* slot0 = text(element, "slot0");
    // slot0 takes precedence; "format" is read for colour slot 0 only when slot0 is empty or
    // absent.
    readSlot(*slot0 ? slot0 : text(element, "format"), buffer->colour[0]);
    readSlot(text(element, "slot1"), buffer->colour[1]);
    readSlot(text(element, "slot2"), buffer->colour[2]);
    readSlot(text(element, "slot3"), buffer->colour[3]);
    // A buffer needs at least a depth slot or a first colour slot; otherwise an error is printed,
    // but the buffer stays added.
    if (buffer->depth.isEmpty() && buffer->colour[0].isEmpty())
        std::printf("Error: Invalid format for buffer %s of %s\n", name, compositor.getName());
    // Only a warning: format1 is not read at all.
    if (element.hasAttribute("format1"))
        std::printf("Error: Old style compositor buffer format no longer supported!\n");
}

void readTextureBuffer(Resources& resources, Compositor& compositor, const XMLElement& element) {
    const char* source = text(element, "source");
    // The texture is looked up by its source name and registered under the element's name. A
    // failed lookup adds nothing.
    if (Texture* texture = resources.textures.get(source))
        compositor.addTexture(text(element, "name"), texture);
    else
        std::printf("Error: Failed to load texture '%s' for compositor '%s'\n", source, compositor.getName());
}

// ---- Passes ------------------------------------------------------------------------------------

void readScenePass(Compositor& compositor, const XMLElement& element, const char* target) {
    // first and last each default to queue, so queue="3" alone selects the range 3 to 3.
    const int queue = element.attribute("queue", 0);
    auto* pass =
        new CompositorPassScene(element.attribute("first", queue), element.attribute("last", queue),
                                optionalText(element, "material"), optionalText(element, "technique"));
    // The pass is handed to the compositor before its camera and overrides are set on it through
    // the kept pointer.
    compositor.addPass(target, pass);
    pass->setCamera(optionalText(element, "camera"));
    if (findChild(element, "blend")) pass->setBlendOverride(readBlendState(element));
    if (const XMLElement* state = findChild(element, "state")) pass->setStateOverride(readPassState(*state));
    // An unrecognised or absent sort text is looked up with 3 as the fallback argument, one past
    // the last name in sortNames.
    pass->sortMode = uint8_t(findResourceEnum(text(element, "sort"), sortNames, 3));
}

// The material made for a "shader" quad: that fragment shader behind "quad.vert", with the pass
// children of the element.
void readShaderQuad(Resources& resources, Compositor& compositor, const XMLElement& element,
                    CompositorPassQuad& quad) {
    const char* shaderName = text(element, "shader");
    const char* defines = text(element, "defines");
    // For shader "blur.frag" with defines "H" the name is "quad.vert,blur.frag|H"; without defines
    // it is "quad.vert,blur.frag". Quads with the same shader and defines therefore ask the shader
    // manager for the same name.
    const std::string name =
        std::string("quad.vert,") + shaderName + (*defines ? std::string("|") + defines : std::string());
    // Each shader quad gets a material of its own with a single pass named "default".
    auto* material = new Material;
    Pass* pass = material->addPass("default");
    Shader* shader = resources.shaders.get(name.c_str());
    pass->setShader(shader);
    quad.setMaterial(material, nullptr, true);
    // Compiling only an unlinked shader means a shader shared by several quads is compiled once. A
    // failed lookup leaves the pass with a null shader and skips compiling.
    if (shader && !shader->isLinked()) compileShader(*shader, shaderName);
    // The element's own children, such as textures and states, are read into the pass before it is
    // compiled.
    loadPass(resources, element, *pass);
    compilePass(*pass, compositor.getName());
}

void readQuadPass(Resources& resources, Compositor& compositor, const XMLElement& element,
                  const char* target) {
    const char* materialName = text(element, "material");
    auto* quad = new CompositorPassQuad(materialName, optionalText(element, "technique"));
    compositor.addPass(target, quad);
    // A shader attribute wins: the named material and any texture children are not handled on this
    // path, beyond what loadPass reads.
    if (*text(element, "shader")) {
        readShaderQuad(resources, compositor, element, *quad);
        return;
    }
    if (*materialName)
        if (Material* material = resources.materials.get(materialName))
            quad->setMaterial(material, nullptr, false);
    bool textured = false;
    for (const XMLElement& child : element.children) {
        if (!isElement(child, "texture")) continue;
        Texture* texture = nullptr;
        if (child.hasAttribute("buffer")) {
            // index="2" selects colour attachment 2. index="depth" parses as 0 and starts with
            // 'd', which switches it to the depth key; index="0" stays 0.
            int key = child.attribute("index", 0);
            if (key == 0 && text(child, "index")[0] == 'd') key = CompositorBuffers::DepthKey;
            // Buffer textures come from the shared CompositorBuffers instance by buffer name and
            // key, not from this compositor.
            texture = CompositorBuffers::instance().getTexture(text(child, "buffer"), key);
        } else {
            texture = resources.textures.get(text(child, "file"));
        }
        // Textures that cannot be found are skipped without a message.
        if (!texture) continue;
        quad->setTexture(text(child, "name"), texture, false);
        textured = true;
    }
    // The textures went to the pass's own copy of the material, whose samplers have no uniform
    // locations until it is compiled.
    if (Pass* pass = quad->getPass(); textured && pass) compilePass(*pass, compositor.getName());
}

void readClearPass(Compositor& compositor, const XMLElement& element, const char* target) {
    // Each part is cleared only when its attribute is present, whatever its value; depth="0.5"
    // clears depth to 0.5.
    const int flags = (element.hasAttribute("colour") ? CompositorPassClear::ClearColour : 0) |
                      (element.hasAttribute("depth") ? CompositorPassClear::ClearDepth : 0) |
                      (element.hasAttribute("stencil") ? CompositorPassClear::ClearStencil : 0);
    // Without a colour attribute the clear colour is 0, even though colour clearing is then off.
    const unsigned colour = element.attribute("colour", 0u);
    auto* pass = new CompositorPassClear(flags, colour, element.attribute("depth", 1.0f));
    compositor.addPass(target, pass);
    static constexpr const char* buffers[] = {"buffer0", "buffer1", "buffer2", "buffer3"};
    // buffer0 to buffer3 set per-attachment colours, and each one falls back to the general colour
    // when absent.
    for (int i = 0; i < 4; ++i) pass->setBufferColour(i, element.attribute(buffers[i], colour));
}

void readPass(Resources& resources, Compositor& compositor, const XMLElement& element) {
    const char* type = text(element, "type");
    const char* target = text(element, "target");
    // An empty or missing type matches none of these and prints the invalid type message; no pass
    // is added.
    if (std::strcmp(type, "scene") == 0)
        readScenePass(compositor, element, target);
    else if (std::strcmp(type, "quad") == 0)
        readQuadPass(resources, compositor, element, target);
    else if (std::strcmp(type, "clear") == 0)
        readClearPass(compositor, element, target);
    else if (std::strcmp(type, "copy") == 0)
        compositor.addPass(target, new CompositorPassCopy(text(element, "source"), 0));
    else
        std::printf("Invalid compositor pass type '%s' in %s\n", type, compositor.getName());
}

void readConnector(Compositor& compositor, const XMLElement& element, bool input) {
    const char* buffer = text(element, "buffer");
    // A connector without a name is named after its buffer, so <input buffer="scene"/> is both
    // named and bound "scene".
    const char* name = element.hasAttribute("name") ? text(element, "name") : buffer;
    // Only reported: the connector is still added, with an empty name.
    if (!*buffer && !*name)
        std::printf(input ? "Compositor %s input has no buffer\n" : "Compositor %s output has no buffer\n",
                    compositor.getName());
    // A connector with a name but no buffer is added with a null reference instead of "".
    const char* reference = *buffer ? buffer : nullptr;
    if (input)
        compositor.addInput(name, reference);
    else
        compositor.addOutput(name, reference);
}

} // namespace

// ---- Compositors -------------------------------------------------------------------------------

Compositor* loadCompositor(Resources& resources, const XMLElement& element) {
    auto* compositor = new Compositor(text(element, "name"));
    // Children are handled in document order, so passes are added in the order they are written.
    // Elements with other names are ignored without a message.
    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element) continue;
        if (child == "buffer")
            readBuffer(*compositor, child);
        else if (child == "texture")
            readTextureBuffer(resources, *compositor, child);
        else if (child == "pass")
            readPass(resources, *compositor, child);
        else if (child == "input")
            readConnector(*compositor, child, true);
        else if (child == "output")
            readConnector(*compositor, child, false);
    }
    return compositor;
}

// ---- Graphs ------------------------------------------------------------------------------------

namespace {

// Whether the connector exists, printing "Error: Compositor <name> has no <kind> <connector>"
// when it does not.
void checkConnector(const Compositor* compositor, const char* compositorName, const char* connector,
                    bool input) {
    // Negative means not found. The message is the only effect, and callers link anyway.
    const int found = input ? compositor->findInput(connector) : compositor->findOutput(connector);
    if (found < 0)
        std::printf("Error: Compositor %s has no %s %s\n", compositorName, input ? "input" : "output",
                    connector);
}

} // namespace

CompositorGraph* loadCompositorGraph(Resources& resources, const XMLElement& element) {
    auto* graph = new CompositorGraph;
    std::unordered_map<std::string, size_t> nodes;
    // The graph's output node is registered under this name ("out" by default), so links can name
    // it as "b".
    const char* output = element.attribute("output", "out");
    nodes[output ? output : ""] = graph->addCompositor(CompositorGraph::getOutputCompositor());

    // The node of a name: one the graph gave, else a node made for the compositor of that name.
    auto nodeOf = [&](const char* name) -> long {
        // Names already in the map win over compositor names, which lets aliases and the output
        // name shadow compositors.
        if (auto found = nodes.find(name); found != nodes.end()) return long(found->second);
        // An empty name is never looked up and gives -1.
        Compositor* compositor = *name ? resources.compositors.find(name) : nullptr;
        if (!compositor) return -1;
        // One node is made per distinct name: a compositor named in several links is added once
        // and reused.
        const size_t node = graph->addCompositor(compositor);
        nodes[name] = node;
        return long(node);
    };

    for (const XMLElement& child : element.children) {
        if (child.type != XMLElement::Element) continue;
        // Links and aliases are handled in document order, so an alias must appear before the
        // links that use its name; otherwise that name resolves to the compositor of the same
        // name, or fails.
        if (child == "link") {
            const char* a = text(child, "a");
            const char* b = text(child, "b");
            const long source = nodeOf(a);
            const long destination = nodeOf(b);
            if (source < 0) std::printf("Error: Missing compositor %s\n", a);
            if (destination < 0) std::printf("Error: Missing compositor %s\n", b);
            // Both ends are resolved before the check, so a link with two missing names prints two
            // errors before it is skipped.
            if (source < 0 || destination < 0) continue;
            const Compositor* from = graph->getCompositor(size_t(source));
            const Compositor* to = graph->getCompositor(size_t(destination));
            const char* sa = text(child, "sa");
            const char* sb = text(child, "sb");
            const char* key = text(child, "key");
            // Link form by precedence: explicit sa and sb join output sa to input sb; otherwise
            // key joins the output and input of that one name; otherwise the compositors' defaults
            // are linked. A link with only one of sa and sb falls through to key or default.
            if (*sa && *sb) {
                checkConnector(from, a, sa, false);
                checkConnector(to, b, sb, true);
                graph->link(size_t(source), size_t(destination), sa, sb);
            } else if (*key) {
                checkConnector(from, a, key, false);
                checkConnector(to, b, key, true);
                graph->linkNamed(size_t(source), size_t(destination), key);
            } else {
                graph->linkDefault(size_t(source), size_t(destination));
            }
        } else if (child == "alias") {
            const char* compositorName = text(child, "compositor");
            if (!*compositorName) continue;
            // Each alias adds a fresh node, so one compositor can appear twice under different
            // names. An alias reusing a name replaces that name's node for later links, and an
            // unknown compositor is skipped silently.
            if (Compositor* compositor = resources.compositors.find(compositorName))
                nodes[text(child, "name")] = graph->addCompositor(compositor);
        }
    }
    return graph;
}

// ---- Registration ------------------------------------------------------------------------------

namespace {

void readCompositorElement(Resources& resources, const XMLElement& element, const char* name, const char*) {
    // The element's name attribute is not read here: the compositor is registered under the name
    // the resource reader passes in.
    resources.compositors.add(name, loadCompositor(resources, element), nullptr, 1);
}

void readGraphElement(Resources& resources, const XMLElement& element, const char* name, const char*) {
    resources.graphs.add(name, loadCompositorGraph(resources, element), nullptr, 1);
}

// Registration happens during static initialisation; the comma expression makes both calls and
// yields true.
[[maybe_unused]] const bool readersRegistered = (registerResourceElement("compositor", readCompositorElement),
                                                 registerResourceElement("graph", readGraphElement), true);

// Graphs go before the compositors they name: the resources destroy their managers in that order.
[[maybe_unused]] const bool deletersRegistered =
    registerResourceSetup(CompositorSetup, [](Resources& resources) {
        // Deleters are installed by the setup hook registered for CompositorSetup, so each manager
        // deletes the objects it holds.
        resources.compositors.setDeleter([](Compositor* compositor) { delete compositor; });
        resources.graphs.setDeleter([](CompositorGraph* graph) { delete graph; });
    });

} // namespace

} // namespace lumtar
