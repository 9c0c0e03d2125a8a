/*
 * Models the GL context from the calls a layer passes to before(): a sorted map from string keys
 * to the raw argument bytes last set, so a call that writes what the map already holds is reported
 * as redundant, queries are reported, and each draw or clear records a snapshot of the state.
 * Findings are collected only after startChecking(), which also restarts the call count and the
 * use list; forget() drops context state but keeps per-object state. compareUses() then checks one
 * recorded sequence of draws and clears against another, on just the state each one depends on.
 */
#include "support/glcallaudit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumtar::test {

namespace {

// The number of blend-function slots modelled; glBlendFunc and glBlendFuncSeparate write all of
// them, glBlendFuncSeparatei writes one.
constexpr int BlendBuffers = 8;

std::string number(int64_t value) { return std::to_string(value); }

// The bytes of a value, as the model compares them.
std::string bytes(const void* data, size_t size) {
    // A null pointer gives an empty value, so an absent array reads as no bytes rather than being
    // dereferenced.
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// The arguments as a value: integers and reals by their bits.
std::string arguments(const GLCall& call, int first, int count) {
    std::string value;
    // Each argument adds the full bytes of its integer or real field; a range past argumentCount
    // is cut short rather than read.
    for (int i = first; i < first + count && i < call.argumentCount; ++i) {
        const GLCallArgument& argument = call.arguments[i];
        value += argument.kind == GLCallArgument::Real ? bytes(&argument.real, sizeof argument.real)
                                                       : bytes(&argument.integer, sizeof argument.integer);
    }
    return value;
}

std::string describe(const GLCall& call) {
    // Integers print in hex and pointers with %p, so a 1280 by 1024 viewport reads glViewport(0x0,
    // 0x0, 0x500, 0x400).
    std::string text = std::string(call.name) + "(";
    for (int i = 0; i < call.argumentCount; ++i) {
        char piece[64];
        const GLCallArgument& argument = call.arguments[i];
        if (argument.kind == GLCallArgument::Real)
            std::snprintf(piece, sizeof piece, "%g", argument.real);
        else if (argument.kind == GLCallArgument::Pointer)
            std::snprintf(piece, sizeof piece, "%p", argument.pointer);
        else
            std::snprintf(piece, sizeof piece, "0x%llx", static_cast<unsigned long long>(argument.integer));
        text += (i ? ", " : "") + std::string(piece);
    }
    return text + ")";
}

bool named(const GLCall& call, const char* name) { return std::strcmp(call.name, name) == 0; }

// Values per element of the vector uniform uploads ("glUniform3fv" ...); 0 for other calls.
int uniformElements(const char* name) {
    // Matrix uploads are left to matrixElements; otherwise the digit after "glUniform" is the
    // count, so "glUniform3fv" gives 3 and a name with no digit there gives 0.
    if (std::strncmp(name, "glUniform", 9) != 0 || std::strncmp(name, "glUniformMatrix", 15) == 0) return 0;
    return name[9] >= '1' && name[9] <= '4' ? name[9] - '0' : 0;
}

int matrixElements(const char* name) {
    static const std::pair<const char*, int> matrices[] = {{"glUniformMatrix2fv", 4},
                                                           {"glUniformMatrix3fv", 9},
                                                           {"glUniformMatrix4fv", 16},
                                                           {"glUniformMatrix3x4fv", 12}};
    // Exact names only: a matrix upload missing from the table counts as 0 elements and is not
    // modelled.
    for (const auto& [matrix, elements] : matrices)
        if (std::strcmp(name, matrix) == 0) return elements;
    return 0;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isDraw(const char* name) {
    // glDrawBuffer and glDrawBuffers share the "glDraw" prefix but set state instead of drawing,
    // and one twelve-character check excludes both.
    return std::strncmp(name, "glDraw", 6) == 0 && std::strncmp(name, "glDrawBuffer", 12) != 0;
}

// Kept by objects, not by the context, and not by GLState either.
bool isObjectState(const std::string& key) {
    // forget() keeps keys with these prefixes and drops every other key as context state.
    for (const char* prefix : {"texParameter:", "bufferData:", "drawBuffers:", "readBuffer:"})
        if (startsWith(key, prefix)) return true;
    return false;
}

std::string capability(int64_t name) { return "cap:" + number(name); }

// An integer as the model holds an argument.
std::string integerValue(int64_t value) { return bytes(&value, sizeof value); }

// Whether a blend function (four factors as the model holds them) takes the blend colour.
bool usesBlendColour(const std::string& function) {
    for (size_t i = 0; i + sizeof(int64_t) <= function.size(); i += sizeof(int64_t)) {
        int64_t factor = 0;
        std::memcpy(&factor, function.data() + i, sizeof factor);
        // Any of the four constant-colour factors, which GL numbers consecutively, means the draw
        // also reads blendColor.
        if (factor >= GL_CONSTANT_COLOR && factor <= GL_ONE_MINUS_CONSTANT_ALPHA) return true;
    }
    return false;
}

// The keys of the state a draw or clear depends on, as far as the model it was made with tells.
std::vector<std::string> dependencies(const GLCallAudit::Use& use) {
    const std::map<std::string, std::string>& held = use.state;
    // A key missing from the snapshot reads as empty, so on() is false for a capability the model
    // never saw set.
    auto value = [&](const std::string& key) {
        const auto found = held.find(key);
        return found == held.end() ? std::string() : found->second;
    };
    auto on = [&](int64_t name) { return value(capability(name)) == "1"; };
    // Every draw and clear depends on the target framebuffer and the scissor test; the draw
    // buffers and the scissor box are added only when the framebuffer is known or the test is on.
    std::vector<std::string> keys = {"drawFramebuffer", capability(GL_SCISSOR_TEST)};
    if (held.count("drawFramebuffer")) keys.push_back("drawBuffers:" + value("drawFramebuffer"));
    if (on(GL_SCISSOR_TEST)) keys.push_back("scissor");
    // For a clear, use.first is the mask, so only the masks and clear values of the buffers it
    // clears are added; stencil is not followed.
    if (use.name == "glClear") {
        if (use.first & GL_COLOR_BUFFER_BIT) keys.insert(keys.end(), {"colorMask", "clearColor"});
        if (use.first & GL_DEPTH_BUFFER_BIT) keys.insert(keys.end(), {"depthMask", "clearDepth"});
        return keys;
    }
    // For a draw, use.first is the primitive mode.
    keys.insert(keys.end(),
                {"program", "vertexArray", "viewport", "colorMask", capability(GL_BLEND),
                 capability(GL_DEPTH_TEST), capability(GL_CULL_FACE), capability(GL_STENCIL_TEST)});
    // Indexed draws read the element buffer bound to the current vertex array, keyed the same way
    // bufferKey() keys it.
    if (use.name.find("Elements") != std::string::npos && held.count("vertexArray"))
        keys.push_back("buffer:" + number(GL_ELEMENT_ARRAY_BUFFER) + ":" + value("vertexArray"));
    if (on(GL_BLEND)) {
        for (int buffer = 0; buffer < BlendBuffers; ++buffer) keys.push_back("blendFunc:" + number(buffer));
        // Only slot 0's function decides whether the blend colour matters.
        if (usesBlendColour(value("blendFunc:0"))) keys.push_back("blendColor");
    }
    if (on(GL_DEPTH_TEST)) keys.insert(keys.end(), {"depthFunc", "depthMask"});
    if (on(GL_CULL_FACE)) keys.push_back("cullFace");
    // Line primitives depend on the line width; for other modes the polygon mode picks the offset
    // capability, so GL_LINE mode brings in GL_POLYGON_OFFSET_LINE and the line width.
    if (use.first == GL_LINES || use.first == GL_LINE_STRIP || use.first == GL_LINE_LOOP) {
        keys.push_back("lineWidth");
    } else {
        const std::string mode = "polygonMode:" + number(GL_FRONT_AND_BACK);
        const bool outlines = value(mode) == integerValue(GL_LINE);
        const int64_t offset = outlines ? GL_POLYGON_OFFSET_LINE : GL_POLYGON_OFFSET_FILL;
        keys.insert(keys.end(), {mode, capability(offset)});
        if (outlines) keys.push_back("lineWidth");
        if (on(offset)) keys.push_back("polygonOffset");
    }
    // The map is sorted, so all uniforms of the bound program sit in one run that starts at the
    // lower_bound of their prefix.
    if (held.count("program")) {
        const std::string uniforms = "uniform:" + value("program") + ":";
        for (auto i = held.lower_bound(uniforms); i != held.end() && startsWith(i->first, uniforms.c_str());
             ++i)
            keys.push_back(i->first);
    }
    return keys;
}

// A key with the raw bytes of the names in it (frame buffer, program ...) escaped.
std::string printable(const std::string& key) {
    std::string text;
    for (unsigned char c : key) {
        char piece[8];
        // Object names and enums in keys are raw bytes, so most of them print as \xHH escapes.
        std::snprintf(piece, sizeof piece, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        text += piece;
    }
    return text;
}

bool isQuery(const char* name) {
    // glGetError falls through to the other checks and is never noted; every other glGet, glIs and
    // glCheckFramebufferStatus call is noted.
    if (std::strcmp(name, "glGetError") == 0) return false;
    return std::strncmp(name, "glGet", 5) == 0 || std::strncmp(name, "glIs", 4) == 0 ||
           std::strcmp(name, "glCheckFramebufferStatus") == 0;
}

} // namespace

// Installing can fail, and installed records the result so the destructor removes only a layer
// this object added.
GLCallAudit::GLCallAudit() { installed = installGLCallLayer(this); }

GLCallAudit::~GLCallAudit() {
    if (installed) removeGLCallLayer();
}

// The model state is kept here, so values set before checking began can still make later calls
// count as redundant.
void GLCallAudit::startChecking() {
    checking = true;
    calls = 0;
    findings.clear();
    uses.clear();
}

void GLCallAudit::forget() {
    // erase returns the next iterator, so the loop moves on in both branches without touching an
    // erased entry.
    for (auto i = state.begin(); i != state.end();)
        i = isObjectState(i->first) ? std::next(i) : state.erase(i);
}

// Keys come from the expected use and are checked only where the expected snapshot holds them, so
// state the expected run never set is not compared and extra keys in the actual use are ignored;
// an empty result means the sequences agree.
std::string GLCallAudit::compareUses(const std::vector<Use>& expected, const std::vector<Use>& actual) {
    std::string text;
    if (expected.size() != actual.size())
        text += std::to_string(actual.size()) + " draws and clears instead of " +
                std::to_string(expected.size()) + "\n";
    for (size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
        const Use &wanted = expected[i], &made = actual[i];
        const std::string where = "#" + std::to_string(i) + " " + made.call + ": ";
        // A different call or first argument makes a key comparison meaningless, so that pair gets
        // one line and no key checks.
        if (made.name != wanted.name || made.first != wanted.first) {
            text += where + "instead of " + wanted.call + "\n";
            continue;
        }
        for (const std::string& key : dependencies(wanted)) {
            const auto known = wanted.state.find(key);
            if (known == wanted.state.end()) continue;
            const auto held = made.state.find(key);
            if (held == made.state.end())
                text += where + printable(key) + " not set\n";
            else if (held->second != known->second)
                text += where + printable(key) + " differs\n";
        }
    }
    return text;
}

bool GLCallAudit::set(const std::string& key, const std::string& value) {
    // Returns true only when the key already held this exact value; a new key or a changed value
    // is stored and returns false, so a first write is never reported.
    auto [entry, added] = state.try_emplace(key, value);
    if (added) return false;
    if (entry->second == value) return true;
    entry->second = value;
    return false;
}

bool GLCallAudit::known(const std::string& key, std::string& value) const {
    auto found = state.find(key);
    if (found == state.end()) return false;
    value = found->second;
    return true;
}

void GLCallAudit::note(const GLCall& call, const char* why) {
    if (checking) findings.push_back(describe(call) + ": " + why);
}

std::string GLCallAudit::textureKey(int64_t target) const {
    std::string unit;
    // Texture bindings belong to a unit, so with no known active unit the binding cannot be
    // placed, and the empty key tells callers to skip it.
    return known("activeTexture", unit) ? "texture:" + unit + ":" + number(target) : std::string();
}

std::string GLCallAudit::bufferKey(int64_t target) const {
    if (target != GL_ELEMENT_ARRAY_BUFFER) return "buffer:" + number(target);
    // The index buffer binding belongs to the vertex array object.
    std::string vertexArray;
    // The element buffer key carries the vertex array's name bytes after the target; with no known
    // vertex array the binding is skipped.
    return known("vertexArray", vertexArray) ? "buffer:" + number(target) + ":" + vertexArray : std::string();
}

void GLCallAudit::forgetPrefix(const std::string& prefix) {
    // Keys sharing the prefix are contiguous in the sorted map, so the scan stops at the first key
    // that lacks it.
    for (auto i = state.lower_bound(prefix);
         i != state.end() && i->first.compare(0, prefix.size(), prefix) == 0;)
        i = state.erase(i);
}

void GLCallAudit::replaceValues(const std::string& prefix, const std::string& from, const std::string& to) {
    for (auto i = state.lower_bound(prefix);
         i != state.end() && i->first.compare(0, prefix.size(), prefix) == 0; ++i)
        if (i->second == from) i->second = to;
}

void GLCallAudit::before(const GLCall& call) {
    // The count covers every call, queries and draws included, and restarts only in
    // startChecking().
    ++calls;
    const char* name = call.name;
    if (isQuery(name)) {
        note(call, "queries GL in a frame");
        return;
    }
    if (isDraw(name) || named(call, "glClear")) {
        // The snapshot leaves out texture parameters and buffer contents; every other key,
        // uniforms included, is copied so that compareUses() can check it later.
        Use& use = uses.emplace_back();
        use.call = describe(call);
        use.name = name;
        use.first = call.integer(0);
        for (const auto& [key, value] : state)
            if (!startsWith(key, "texParameter:") && !startsWith(key, "bufferData:"))
                use.state.emplace(key, value);
        return;
    }
    // Stores the chosen arguments under one key and notes the call when they change nothing.
    auto single = [&](const std::string& key, int first, int count) {
        if (set(key, arguments(call, first, count))) note(call, "sets what is already set");
    };

    // Calls that set one value of the context from their leading arguments.
    static const struct {
        const char* call;
        const char* key;
        int count;
    } plain[] = {
        {"glDepthFunc", "depthFunc", 1},         {"glDepthMask", "depthMask", 1},
        {"glCullFace", "cullFace", 1},           {"glFrontFace", "frontFace", 1},
        {"glColorMask", "colorMask", 4},         {"glPolygonOffset", "polygonOffset", 2},
        {"glLineWidth", "lineWidth", 1},         {"glPointSize", "pointSize", 1},
        {"glBlendEquation", "blendEquation", 1}, {"glBlendColor", "blendColor", 4},
        {"glClearColor", "clearColor", 4},       {"glClearDepth", "clearDepth", 1},
        {"glClearStencil", "clearStencil", 1},   {"glStencilFunc", "stencilFunc", 3},
        {"glStencilOp", "stencilOp", 3},         {"glStencilMask", "stencilMask", 1},
        {"glViewport", "viewport", 4},           {"glScissor", "scissor", 4},
        {"glUseProgram", "program", 1},          {"glActiveTexture", "activeTexture", 1},
        {"glBindVertexArray", "vertexArray", 1},
    };
    // A table call returns at once, so the chain below only sees other calls.
    for (const auto& entry : plain)
        if (named(call, entry.call)) {
            single(entry.key, 0, entry.count);
            return;
        }

    if (named(call, "glEnable") || named(call, "glDisable")) {
        // Capabilities are held as "1" or "0", the form that dependencies() tests for.
        if (set("cap:" + number(call.integer(0)), named(call, "glEnable") ? "1" : "0"))
            note(call, "sets what is already set");
    } else if (named(call, "glPolygonMode")) {
        single("polygonMode:" + number(call.integer(0)), 1, 1);
    } else if (named(call, "glPixelStorei")) {
        single("pixelStore:" + number(call.integer(0)), 1, 1);
    } else if (named(call, "glBlendFunc") || named(call, "glBlendFuncSeparate")) {
        const bool separate = named(call, "glBlendFuncSeparate");
        // glBlendFunc stores its two factors twice, so it matches a glBlendFuncSeparate call that
        // gives the same factors for colour and alpha.
        const std::string value =
            separate ? arguments(call, 0, 4) : arguments(call, 0, 2) + arguments(call, 0, 2);
        bool all = true;
        for (int buffer = 0; buffer < BlendBuffers; ++buffer)
            all = set("blendFunc:" + number(buffer), value) && all;
        if (all) note(call, "sets what is already set");
    } else if (named(call, "glBlendFuncSeparatei")) {
        single("blendFunc:" + number(call.integer(0)), 1, 4);
    } else if (named(call, "glBindTexture")) {
        const std::string key = textureKey(call.integer(0));
        if (!key.empty()) single(key, 1, 1);
    } else if (named(call, "glBindBuffer")) {
        const std::string key = bufferKey(call.integer(0));
        if (!key.empty()) single(key, 1, 1);
    } else if (named(call, "glBindFramebuffer")) {
        const int64_t target = call.integer(0);
        bool same = true;
        // GL_FRAMEBUFFER passes both tests and binds draw and read; each of the other two targets
        // binds one.
        if (target != GL_READ_FRAMEBUFFER) same = set("drawFramebuffer", arguments(call, 1, 1)) && same;
        if (target != GL_DRAW_FRAMEBUFFER) same = set("readFramebuffer", arguments(call, 1, 1)) && same;
        if (same) note(call, "sets what is already set");
    } else if (named(call, "glBindRenderbuffer")) {
        single("renderbuffer", 1, 1);
    } else if (named(call, "glDrawBuffers") || named(call, "glDrawBuffer")) {
        std::string framebuffer;
        if (known("drawFramebuffer", framebuffer)) {
            std::string value;
            if (named(call, "glDrawBuffer"))
                value = arguments(call, 0, 1);
            else
                value = bytes(call.pointer(1), size_t(call.integer(0)) * sizeof(GLenum));
            if (set("drawBuffers:" + framebuffer, value)) note(call, "sets what is already set");
        }
    } else if (named(call, "glReadBuffer")) {
        std::string framebuffer;
        if (known("readFramebuffer", framebuffer)) single("readBuffer:" + framebuffer, 0, 1);
    } else if (int elements = uniformElements(name) ? uniformElements(name) : matrixElements(name)) {
        std::string program;
        // A negative location is ignored, as GL ignores it.
        if (!known("program", program) || call.integer(0) < 0) return;
        const bool matrix = matrixElements(name) != 0;
        // The value array follows the transpose flag in matrix uploads and the count in vector
        // ones.
        const auto* data = static_cast<const char*>(call.pointer(matrix ? 3 : 2));
        const std::string transpose = matrix ? arguments(call, 2, 1) : std::string();
        // Starts false for a count of zero, so an empty upload is never noted.
        bool all = call.integer(1) > 0;
        for (int64_t i = 0; i < call.integer(1); ++i)
            all = set("uniform:" + program + ":" + number(call.integer(0) + i),
                      std::string(name) + transpose + bytes(data + i * elements * 4, size_t(elements) * 4)) &&
                  all;
        if (all) note(call, "uploads uniform values already in place");
    } else if (std::strncmp(name, "glTexParameter", 14) == 0) {
        const std::string key = textureKey(call.integer(0));
        std::string texture;
        // Skipped unless the texture bound to the active unit is known; the key uses that
        // texture's name, so parameters stay with the object across units.
        if (key.empty() || !known(key, texture)) return;
        std::string value;
        if (named(call, "glTexParameteri") || named(call, "glTexParameterf"))
            value = arguments(call, 2, 1);
        else
            value = bytes(call.pointer(2), 4 * sizeof(float)); // at most four values
        if (set("texParameter:" + texture + ":" + number(call.integer(1)), value))
            note(call, "sets what is already set");
    } else if (named(call, "glBufferData") || named(call, "glBufferSubData")) {
        const std::string key = bufferKey(call.integer(0));
        std::string buffer;
        if (key.empty() || !known(key, buffer)) return;
        const std::string contents = "bufferData:" + buffer;
        if (named(call, "glBufferData")) {
            // glBufferData with no data leaves the contents unknown, so the model drops them.
            if (!call.pointer(2)) {
                state.erase(contents);
                return;
            }
            // The held value is the usage followed by the data, so glBufferSubData offsets are
            // shifted past that prefix.
            const std::string value = arguments(call, 3, 1) + bytes(call.pointer(2), size_t(call.integer(1)));
            if (set(contents, value)) note(call, "uploads what the buffer already holds");
            return;
        }
        std::string held;
        if (!known(contents, held)) return;
        // An update of 4 bytes at offset 16 compares the held bytes from sizeof(int64_t) + 16
        // onward.
        const size_t offset = sizeof(int64_t) + size_t(call.integer(1)), size = size_t(call.integer(2));
        // An update reaching past the modelled contents cannot be checked, so the contents become
        // unknown.
        if (offset + size > held.size()) {
            state.erase(contents);
            return;
        }
        const std::string piece = bytes(call.pointer(3), size);
        // The call is noted when the piece matches, and the piece is patched in either way so
        // later updates compare against it.
        if (held.compare(offset, size, piece) == 0) note(call, "uploads what the buffer already holds");
        held.replace(offset, size, piece);
        state[contents] = held;
    } else if (named(call, "glLinkProgram")) {
        // Linking resets the program's uniforms, so their modelled values are forgotten.
        forgetPrefix("uniform:" + number(call.integer(0)) + ":");
    } else if (named(call, "glDeleteProgram")) {
        forgetPrefix("uniform:" + number(call.integer(0)) + ":");
        std::string program;
        // The program binding is forgotten too when the deleted program is the one bound.
        if (known("program", program) && program == arguments(call, 0, 1)) state.erase("program");
    } else if (named(call, "glDeleteTextures") || named(call, "glDeleteBuffers") ||
               named(call, "glDeleteVertexArrays") || named(call, "glDeleteFramebuffers")) {
        // A deleted object that was bound leaves 0 bound in its place.
        const auto* names = static_cast<const GLuint*>(call.pointer(1));
        const int64_t zero = 0;
        for (int64_t i = 0; names && i < call.integer(0); ++i) {
            // Each name is widened to int64_t so its bytes can be compared with the stored binding
            // values.
            const int64_t deleted = names[i];
            const std::string from = bytes(&deleted, sizeof deleted), to = bytes(&zero, sizeof zero);
            if (named(call, "glDeleteTextures")) {
                replaceValues("texture:", from, to);
                forgetPrefix("texParameter:" + from + ":");
            } else if (named(call, "glDeleteBuffers")) {
                replaceValues("buffer:", from, to);
                state.erase("bufferData:" + from);
            } else if (named(call, "glDeleteVertexArrays")) {
                replaceValues("vertexArray", from, to);
                // The vertex array's own element buffer binding is dropped with it.
                state.erase("buffer:" + number(GL_ELEMENT_ARRAY_BUFFER) + ":" + from);
            } else {
                replaceValues("drawFramebuffer", from, to);
                replaceValues("readFramebuffer", from, to);
                // The draw and read buffer settings of the deleted framebuffer are dropped.
                state.erase("drawBuffers:" + from);
                state.erase("readBuffer:" + from);
            }
        }
    }
}

} // namespace lumtar::test
