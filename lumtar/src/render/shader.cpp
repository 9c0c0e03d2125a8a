// Shader parts and shaders: source preprocessing, compiling, linking, logs and uniform uploads.
//
// Sections: source preprocessing, ShaderPart, Shader, building shaders.
#include "lumtar/render/shader.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/glstate.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace lumtar {

// A shader with no parts: binding it while unlinked makes GL use program 0 and points current
// here.
Shader Shader::nullShader;
// Shader::current is the shader last bound through bind(); RenderState::setPass compares it with
// GLState's program.
Shader* Shader::current = nullptr;

// ---- Source preprocessing ----------------------------------------------------------------------

namespace {

constexpr std::string_view VersionWord = "#version";
constexpr std::string_view PragmaWord = "#pragma";
// What an accepted "#version" becomes in the text: a comment that still shows the number.
constexpr std::string_view VersionComment = "//  --  ";
// The lengths match so the replacement happens in place and the number stays readable: "#version
// 330" becomes "//  --   330".
static_assert(VersionWord.size() == VersionComment.size());

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The stage a marker's word names; -1 for any other word.
int markerStage(std::string_view word) {
    static constexpr std::string_view stageWords[] = {"vertex_shader", "fragment_shader", "geometry_shader"};
    // This is a prefix match on the rest of the text, so "vertex_shader" followed by anything on
    // the line counts. The index order follows getGLType's first three types.
    for (int stage = 0; stage < 3; ++stage)
        if (word.starts_with(stageWords[stage])) return stage;
    return -1;
}

// The first "#version" with nothing but blanks before it on its line; npos when none.
size_t findVersionLine(std::string_view text) {
    for (size_t at = text.find(VersionWord); at != text.npos; at = text.find(VersionWord, at + 1)) {
        size_t start = at;
        while (start > 0 && isBlank(text[start - 1])) --start;
        // start == 0 means the directive opens the text. For example, "  #version" at a line start
        // is accepted, but "// #version" is not.
        if (start == 0 || text[start - 1] == '\n') return at;
    }
    return text.npos;
}

// atoi without its undefined overflow: out-of-range numbers saturate.
int readNumber(const char* text) {
    // strtol stops at the first non-digit, so "330 core" gives 330 and text without a number gives
    // 0.
    const long value = std::strtol(text, nullptr, 10);
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

struct Marker {
    size_t at; // the '#' of "#pragma"
    int stage;
    int line; // newlines before the marker
};

} // namespace

// The version is read from the first line-start "#version", and version is left untouched when
// there is none. Unchanged means the caller should compile source as it is, and Invalid means it
// should refuse it.
ShaderSource preprocessShaderSource(const char* source, int stage, int& version, std::string& out) {
    if (!source) return ShaderSource::Unchanged;
    const std::string_view text(source);

    const size_t versionAt = findVersionLine(text);
    if (versionAt != text.npos) {
        const char* number = source + versionAt + VersionWord.size();
        while (isBlank(*number)) ++number;
        version = readNumber(number);
    }

    std::vector<Marker> markers;
    size_t counted = 0;
    int line = 0;
    for (size_t at = text.find(PragmaWord); at != text.npos;
         at = text.find(PragmaWord, at + PragmaWord.size())) {
        size_t word = at + PragmaWord.size();
        if (word >= text.size() || !isBlank(text[word])) continue;
        while (word < text.size() && isBlank(text[word])) ++word;
        const int found = markerStage(text.substr(word));
        if (found < 0) continue; // another pragma stays in the text
        if (markers.size() == size_t(ShaderPart::MaxMarkers)) {
            std::printf("Error: Shader source has more than %d stage markers\n", ShaderPart::MaxMarkers);
            return ShaderSource::Invalid;
        }
        // Newlines are counted only from where the last count stopped, so the text is scanned
        // once. A marker on the third line gets 2.
        line += int(std::count(text.begin() + counted, text.begin() + word, '\n'));
        counted = word;
        markers.push_back({at, found, line});
    }
    if (markers.empty() && versionAt == text.npos) return ShaderSource::Unchanged;

    // The shared text before the first marker, then this stage's sections without their
    // "#pragma", each behind a #line directive giving the marker's line.
    const size_t shared = markers.empty() ? text.size() : markers.front().at;
    out.assign(text.substr(0, shared));
    // The version's position is tracked into out so it can be commented out after the copy.
    size_t versionInOut = versionAt < shared ? versionAt : std::string::npos;
    for (size_t i = 0; i < markers.size(); ++i) {
        // Sections of other stages are dropped along with any "#version" inside them.
        if (markers[i].stage != stage) continue;
        const size_t from = markers[i].at + PragmaWord.size();
        const size_t to = i + 1 < markers.size() ? markers[i + 1].at : text.size();
        char directive[32];
        out.append(directive,
                   size_t(std::snprintf(directive, sizeof directive, "#line %d\n//", markers[i].line)));
        // This is computed before the append, while out.size() is still where the section begins.
        if (versionAt >= from && versionAt < to) versionInOut = out.size() + (versionAt - from);
        out.append(text.substr(from, to - from));
    }
    // The header carries the version; a second directive in the text would be an error.
    if (versionInOut != std::string::npos) out.replace(versionInOut, VersionComment.size(), VersionComment);
    return ShaderSource::Rewritten;
}

// The version is cached after the first successful read. Without a context or a loaded glGetString
// the answer is 0, and the next call asks again.
int getShadingLanguageVersion() {
    static int version = -1;
    if (version < 0) {
        const char* text =
            glGetString ? reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)) : nullptr;
        if (!text) return 0; // no context yet: ask again next time
        // strtol reads only the whole part, so "4.60" gives 4.
        version = readNumber(text);
    }
    return version;
}

// ---- ShaderPart --------------------------------------------------------------------------------

ShaderPart::ShaderPart(int stage, const char* text, const char* list) : stage(stage) {
    if (text) setSource(text);
    if (list) setDefines(list);
}

// The GL object is not copied: the copy starts with none and with changed set, so it compiles its
// own.
ShaderPart::ShaderPart(const ShaderPart& other)
    : stage(other.stage), changed(true), definesRefused(other.definesRefused), source(other.source),
      defines(other.defines) {}

ShaderPart& ShaderPart::operator=(const ShaderPart& other) {
    if (this == &other) return *this;
    // A GL object is made for one stage: another stage needs a new one.
    if (other.stage != stage && object) {
        glDeleteShader(object);
        object = 0;
    }
    stage = other.stage;
    source = other.source;
    defines = other.defines;
    definesRefused = other.definesRefused;
    changed = other.changed;
    return *this;
}

ShaderPart::ShaderPart(ShaderPart&& other) noexcept
    : stage(other.stage), object(other.object), status(other.status), changed(other.changed),
      definesRefused(other.definesRefused), source(std::move(other.source)),
      defines(std::move(other.defines)) {
    // The object is zeroed so the moved-from part's destructor does not delete it.
    other.object = 0;
    other.defines.clear();
}

ShaderPart::~ShaderPart() {
    // glDeleteShader is checked because GL entry points may not be loaded or may already be gone.
    if (object && glDeleteShader) glDeleteShader(object);
}

void ShaderPart::setSource(const char* text) {
    source = SharedString(text);
    changed = true;
}

void ShaderPart::releaseSource() { source.clear(); }

void ShaderPart::setDefines(const char* list) {
    defines.clear();
    changed = true;
    definesRefused = false;
    // A null list leaves no defines and keeps the part compilable.
    if (!list) return;
    const std::string_view text(list);
    if (text.size() > size_t(MaxDefineList)) {
        std::printf("Error: Shader define list longer than %d characters: %zu\n", MaxDefineList, text.size());
        // A refused list leaves the part with no defines and makes compile fail until setDefines
        // is called again.
        definesRefused = true;
        return;
    }
    size_t start = 0;
    // Splitting on ',' and ';' with leading spaces trimmed and empty pieces dropped turns "A,
    // B=2;;C" into "A", "B=2" and "C". Using start <= size lets the final piece be read, and the
    // loop ends at size + 1.
    while (start <= text.size()) {
        size_t end = text.find_first_of(",;", start);
        if (end == text.npos) end = text.size();
        size_t first = start;
        while (first < end && text[first] == ' ') ++first;
        if (first < end) defines.emplace_back(text.substr(first, end - first));
        start = end + 1;
    }
}

int ShaderPart::findDefine(const char* name) const {
    if (!name) return -1;
    const std::string_view wanted(name);
    for (size_t i = 0; i < defines.size(); ++i) {
        const std::string& define = defines[i];
        if (!std::string_view(define).starts_with(wanted)) continue;
        const char after = wanted.size() < define.size() ? define[wanted.size()] : '\0';
        // A name matches only when it ends at end of entry, a blank or '=': "FOO" finds "FOO=1"
        // but not "FOOD".
        if (after == '\0' || isBlank(after) || after == '=') return int(i);
    }
    return -1;
}

void ShaderPart::removeDefine(const char* name) {
    const int index = findDefine(name);
    if (index < 0) return;
    // Swap-remove changes define order, and with it the order of the lines in the header.
    defines[size_t(index)] = std::move(defines.back());
    defines.pop_back();
    changed = true;
}

void ShaderPart::addDefine(const char* text) {
    if (!text) return;
    // An entry that findDefine matches against the whole text is removed first, so adding the same
    // define twice keeps one copy.
    removeDefine(text);
    defines.emplace_back(text);
    changed = true;
}

uint32_t ShaderPart::getGLType(int stage) {
    static constexpr uint32_t types[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER,
                                         GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER};
    // An unknown stage gives 0, which makes glCreateShader fail in compile.
    return stage >= 0 && stage < 5 ? types[stage] : 0;
}

bool ShaderPart::compile() {
    status = 0;
    // changed is cleared before the checks, so link does not recompile a failed part until the
    // part changes again.
    changed = false;
    if (!source.text || definesRefused) return false;
    // Only vertex, fragment and geometry parts are compiled; the tessellation types in getGLType
    // never get here.
    if (stage < Vertex || stage > Geometry) return false;

    int version = 0;
    std::string text;
    const ShaderSource preprocessed = preprocessShaderSource(source.text, stage, version, text);
    if (preprocessed == ShaderSource::Invalid) return false;

    static constexpr const char* stageDefines[] = {"#define VERTEX_SHADER\n", "#define FRAGMENT_SHADER\n",
                                                   "#define GEOMETRY_SHADER\n"};
    std::string header;
    // "#version" has to come first, so the version read from the source is put at the head of the
    // header, and the preprocessor comments out the one in the text.
    if (version > 0) header += "#version " + std::to_string(version) + "\n";
    for (const std::string& define : defines) header += "#define " + define + "\n";
    // Every '=' in the header becomes a space, so "N=4" becomes "#define N 4".
    std::replace(header.begin(), header.end(), '=', ' '); // name=value defines name as value
    header += stageDefines[stage];
    if (header.size() > size_t(MaxHeader)) {
        std::printf("Error: Shader header longer than %d characters: %zu\n", MaxHeader, header.size());
        return false;
    }

    if (!object && !(object = glCreateShader(getGLType(stage)))) return false;
    const char* strings[2] = {header.c_str(),
                              preprocessed == ShaderSource::Rewritten ? text.c_str() : source.text};
    glShaderSource(object, 2, strings, nullptr);
    glCompileShader(object);
    GLint compiled = 0;
    glGetShaderiv(object, GL_COMPILE_STATUS, &compiled);
    status = uint32_t(compiled);
    LUMTAR_CHECK_GL();
    return status != 0;
}

namespace {
// Copies text into buffer, cut to fit size bytes with the terminator; the characters copied.
int copyText(const char* text, char* buffer, int size) {
    // The caller must pass size of at least 1, so that size - 1 leaves room for the terminator.
    const int length = std::min(int(std::strlen(text)), size - 1);
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = '\0';
    return length;
}
} // namespace

int ShaderPart::getInfoLog(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!object) return copyText("Error: program not created\n", buffer, size);
    GLsizei written = 0;
    glGetShaderInfoLog(object, size, &written, buffer);
    LUMTAR_CHECK_GL();
    // GL does not count the terminator in written; the clamp keeps the count below size.
    return std::min(size - 1, int(written));
}

// ---- Shader ------------------------------------------------------------------------------------

Shader::Shader(const Shader& other) : changed(true) {
    // Parts this shader owns are deep-copied and owned by the copy, while borrowed parts are
    // shared. No program is copied, so the copy links its own.
    for (ShaderPart* part : other.parts) {
        if (std::find(other.owned.begin(), other.owned.end(), part) != other.owned.end())
            adopt(new ShaderPart(*part)); // the other's own parts go with it
        else
            attach(part);
    }
}

Shader::Shader(const std::vector<ShaderPart*>& list) {
    // Every part in the list is copied and owned; null entries are skipped.
    for (const ShaderPart* part : list)
        if (part) adopt(new ShaderPart(*part));
}

Shader::~Shader() {
    // current is cleared so it never points at a destroyed shader.
    if (current == this) current = nullptr;
    if (program && glDeleteProgram) GLState::deleteProgram(program);
    for (ShaderPart* part : owned) delete part;
}

Shader& Shader::operator=(Shader&& other) noexcept {
    if (this == &other) return *this;
    // Whatever was current is no longer what binding either shader would make current.
    if (current == this || current == &other) current = nullptr;
    if (program && glDeleteProgram) GLState::deleteProgram(program);
    for (ShaderPart* part : owned) delete part;
    parts = std::exchange(other.parts, {});
    owned = std::exchange(other.owned, {});
    program = std::exchange(other.program, 0);
    status = std::exchange(other.status, 0);
    changed = std::exchange(other.changed, false);
    return *this;
}

void Shader::attach(ShaderPart* part) {
    if (!part) return;
    parts.push_back(part);
    changed = true;
}

// Owned parts are deleted with the shader; attach alone only borrows them.
void Shader::adopt(ShaderPart* part) {
    if (!part) return;
    owned.push_back(part);
    attach(part);
}

void Shader::bindAttribute(const char* name, int index) {
    // The program is created ahead of link because attribute locations must be bound before
    // linking to take effect.
    if (!program) program = glCreateProgram();
    glBindAttribLocation(program, GLuint(index), name);
    // Clearing status makes the shader count as unlinked until the next link applies the binding.
    status = 0;
    changed = true;
    LUMTAR_CHECK_GL();
}

void Shader::bindOutput(const char* name, int index) {
    // Without a program there is nothing to bind to, so the call is dropped.
    if (!program) return;
    glBindFragDataLocation(program, GLuint(index), name);
    status = 0;
    LUMTAR_CHECK_GL();
}

bool Shader::link() {
    status = 0;
    changed = false;
    bool compiled = true;
    for (ShaderPart* part : parts)
        if (part->isChanged() && !part->compile()) compiled = false;
    if (!compiled) return false;

    if (!program && !(program = glCreateProgram())) return false;
    LUMTAR_CHECK_GL();

    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    std::vector<GLuint> attached(size_t(std::max(count, 0)));
    // Objects already attached are listed so a relink does not attach the same object twice.
    if (count > 0) glGetAttachedShaders(program, count, nullptr, attached.data());
    for (const ShaderPart* part : parts) {
        const GLuint object = part->getObject();
        if (object && std::find(attached.begin(), attached.end(), object) == attached.end()) {
            glAttachShader(program, object);
            attached.push_back(object);
        }
        LUMTAR_CHECK_GL();
    }

    glLinkProgram(program);
    // Cached uniform values for the program are dropped because linking resets its uniforms.
    GLState::forgetUniforms(program);
    LUMTAR_CHECK_GL();
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    status = uint32_t(linked);
    LUMTAR_CHECK_GL();
    return status != 0;
}

bool Shader::needsRelink() const {
    if (changed) return true;
    // An unlinked shader with nothing changed is not worth linking again: it would fail the same
    // way.
    if (!isLinked()) return false;
    return std::any_of(parts.begin(), parts.end(), [](const ShaderPart* part) { return part->isChanged(); });
}

void Shader::bind() {
    // The program GL has in use is known, so the call is made only when it changes.
    if (!isLinked()) {
        GLState::useProgram(0);
        current = &nullShader;
    } else {
        GLState::useProgram(program);
        current = this;
    }
}

int Shader::getLog(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    // A linked shader reports an empty log.
    return isLinked() ? 0 : collectLog(buffer, size);
}

// Each piece is written with its terminator inside the room left, so the count stays below size.
int Shader::collectLog(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    int count = 0;
    for (const ShaderPart* part : parts)
        if (!part->isCompiled() && count < size - 1) count += part->getInfoLog(buffer + count, size - count);
    if (program && count < size - 1) {
        GLsizei written = 0;
        glGetProgramInfoLog(program, size - count, &written, buffer + count);
        LUMTAR_CHECK_GL();
        // GL's written count leaves out the terminator, and the clamp keeps count at most size -
        // 1.
        count += std::min(int(written), size - 1 - count);
    }
    buffer[count] = '\0';
    return count;
}

int Shader::getAttributeLocation(const char* name) const {
    // Without a program the attribute location is 0, while getUniformLocation gives -1 in that
    // case.
    return program ? glGetAttribLocation(program, name) : 0;
}

int Shader::getUniformLocation(const char* name) const {
    return program ? glGetUniformLocation(program, name) : -1;
}

std::vector<Shader::UniformInfo> Shader::getUniformNames() const {
    std::vector<UniformInfo> uniforms;
    if (!program) return uniforms;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    uniforms.resize(size_t(std::max(count, 0)));
    for (GLint i = 0; i < count; ++i) {
        UniformInfo& info = uniforms[size_t(i)];
        GLint size = 0;
        GLenum type = 0;
        // Names longer than info.name are cut to fit it.
        glGetActiveUniform(program, GLuint(i), sizeof info.name, nullptr, &size, &type, info.name);
        info.arraySize = size;
        info.type = int32_t(type);
    }
    return uniforms;
}

void Shader::setUniform1i(int location, int count, const int* data) {
    GLState::uniform(GLState::Int1, location, count, data);
}
void Shader::setUniform2i(int location, int count, const int* data) {
    GLState::uniform(GLState::Int2, location, count, data);
}
void Shader::setUniform3i(int location, int count, const int* data) {
    GLState::uniform(GLState::Int3, location, count, data);
}
void Shader::setUniform4i(int location, int count, const int* data) {
    GLState::uniform(GLState::Int4, location, count, data);
}
void Shader::setUniform1f(int location, int count, const float* data) {
    GLState::uniform(GLState::Float1, location, count, data);
}
void Shader::setUniform2f(int location, int count, const float* data) {
    GLState::uniform(GLState::Float2, location, count, data);
}
void Shader::setUniform3f(int location, int count, const float* data) {
    GLState::uniform(GLState::Float3, location, count, data);
}
void Shader::setUniform4f(int location, int count, const float* data) {
    GLState::uniform(GLState::Float4, location, count, data);
}
void Shader::setUniformMatrix2(int location, int count, const float* data) {
    GLState::uniform(GLState::Matrix2, location, count, data);
}
void Shader::setUniformMatrix3(int location, int count, const float* data) {
    GLState::uniform(GLState::Matrix3, location, count, data);
}
void Shader::setUniformMatrix4(int location, int count, const float* data) {
    GLState::uniform(GLState::Matrix4, location, count, data);
}
void Shader::setUniformMatrix3x4(int location, int count, const float* data) {
    GLState::uniform(GLState::Matrix3x4, location, count, data);
}

void Shader::addDefine(const char* text) {
    for (ShaderPart* part : parts) part->addDefine(text);
    changed = true;
}

void Shader::setDefines(const char* list) {
    for (ShaderPart* part : parts) part->setDefines(list);
    changed = true;
}

void Shader::setAttributePointer(int index, int size, uint32_t type, int stride, int mode,
                                 const void* pointer) {
    // Mode 0 sets an unnormalised float pointer, 1 a normalised one, and 2 an integer pointer; any
    // other mode does nothing.
    switch (mode) {
    case 0:
    case 1:
        glVertexAttribPointer(GLuint(index), size, type, mode == 1 ? GL_TRUE : GL_FALSE, stride, pointer);
        break;
    case 2:
        glVertexAttribIPointer(GLuint(index), size, type, stride, pointer);
        break;
    default:
        break;
    }
}

void Shader::enableAttribute(int index) { glEnableVertexAttribArray(GLuint(index)); }
void Shader::disableAttribute(int index) { glDisableVertexAttribArray(GLuint(index)); }

// ---- Building shaders --------------------------------------------------------------------------

bool compileShader(Shader& shader, const char* name) {
    if (!name) name = "";
    unsigned stages = 0;
    for (const ShaderPart* part : shader.getParts())
        if (part->getStage() >= 0 && part->getStage() < 32) stages |= 1u << part->getStage();
    const unsigned needed = 1u << ShaderPart::Vertex | 1u << ShaderPart::Fragment;
    // Without both a vertex and a fragment part no link is tried, and the result is whatever
    // isLinked already reports.
    if ((stages & needed) != needed) {
        std::printf("Incomplete shader %s\n", name);
    } else if (!shader.link()) {
        char log[2048];
        shader.getLog(log, sizeof log);
        std::printf("Errors compiling %s:\n", name);
        std::printf("%s", log);
    }
    return shader.isLinked();
}

Shader* createInternalShader(const char* vertexSource, const char* fragmentSource) {
    if (!vertexSource || !fragmentSource) return nullptr;
    Shader* shader = new Shader;
    shader->adopt(new ShaderPart(ShaderPart::Vertex, vertexSource));
    shader->adopt(new ShaderPart(ShaderPart::Fragment, fragmentSource));
    static constexpr const char* attributes[] = {"vertex", "normal", "tangent", "texCoord", "colour"};
    // The names get locations 0..4 before linking, so they take effect in this link.
    for (int i = 0; i < 5; ++i) shader->bindAttribute(attributes[i], i);
    if (shader->link()) return shader;
    char log[2048] = "";
    shader->collectLog(log, sizeof log);
    std::printf("Error: Failed to compile internal shader:\n%s\n", log);
    // The shader is returned even when linking fails, and the caller owns it either way.
    return shader;
}

} // namespace lumtar
