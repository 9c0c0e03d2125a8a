#pragma once
// GPU programs: a Shader is a linked OpenGL program built from ShaderParts, each part one stage
// (vertex, fragment or geometry) with its own source text and preprocessor defines.
//
// One source text may hold several stages. A line "#pragma vertex_shader" (or fragment_shader,
// geometry_shader) starts the section of that stage; what comes before the first such marker is
// shared by every stage. Compiling a part keeps the shared text and its own stage's sections,
// each behind a "#line" directive, and puts a generated header in front: the text's "#version"
// (moved out of the text, which keeps it as a comment), one "#define" per define of the part
// (name=value defines the name as the value) and VERTEX_SHADER, FRAGMENT_SHADER or
// GEOMETRY_SHADER. A text with neither a version nor markers is compiled as it is behind the
// header. The header holds at most 2047 characters, a define list 511 and a text 31 markers;
// longer input fails with a message.
//
// Parts are compiled when a shader holding them links and they have changed since; copies of a
// part share its source text. A shader does not own the parts it is given with attach, only those
// it adopts. Each part owns its GL shader object and each shader its GL program. Shader::current
// follows the program made current through bind; code that calls glUseProgram itself leaves it
// stale.
//
// Main thread only, with the GL context current.
//
// Sections: source preprocessing, ShaderPart, Shader, building shaders.

#include "lumtar/core/sharedstring.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumtar {

class Resources;
class XMLElement;

// ---- Source preprocessing ----

enum class ShaderSource : int32_t {
    Unchanged = 0, // neither a version line nor a stage marker: compile the text as it is
    Rewritten = 1, // `out` holds the text to compile
    Invalid = -1,  // more than 31 markers (reported)
};

// Picks the sections of one stage out of a source text (see the top of this file). `version`
// receives the number of an accepted "#version" line, or is left alone when there is none.
ShaderSource preprocessShaderSource(const char* source, int stage, int& version, std::string& out);

// The major version of the context's shading language (4 for "4.50"), asked once and kept; 0
// while no context answers.
int getShadingLanguageVersion();

// ---- ShaderPart: one stage ----

class ShaderPart {
public:
    enum Stage : int32_t { Vertex = 0, Fragment = 1, Geometry = 2, TessControl = 3, TessEvaluation = 4 };
    static constexpr int MaxDefineList = 511;
    static constexpr int MaxHeader = 2047;
    static constexpr int MaxMarkers = 31;

    explicit ShaderPart(int stage, const char* source = nullptr, const char* defines = nullptr);
    // A copy shares the source text and needs compiling into a GL object of its own.
    ShaderPart(const ShaderPart& other);
    // Takes the other's source and defines; keeps this part's GL object and compile status, and
    // takes the other's changed flag.
    ShaderPart& operator=(const ShaderPart& other);
    // Takes over everything, the GL object too; the other part is left empty.
    ShaderPart(ShaderPart&& other) noexcept;
    ShaderPart& operator=(ShaderPart&&) = delete;
    ~ShaderPart();

    // A private copy of the text (null for none); the part needs compiling again.
    void setSource(const char* text);
    // Gives up this part's share of the source text.
    void releaseSource();

    // Replaces the defines with those of a list separated by ',' or ';': blanks before an item
    // are skipped, blanks after it kept, empty items dropped. A list longer than MaxDefineList
    // is refused with a message and the part will not compile until it gets an acceptable one.
    void setDefines(const char* list);
    // The index of the first define of that name (followed by the end, a blank, a tab or '=');
    // -1 when there is none.
    int findDefine(const char* name) const;
    bool hasDefine(const char* name) const { return findDefine(name) >= 0; }
    // Removes the first define of that name; the last define takes its place.
    void removeDefine(const char* name);
    // Adds the define after removing one written the same way (another value of the name stays).
    void addDefine(const char* text);

    // Compiles the source for the stage behind its header; true when GL accepted it.
    bool compile();
    // The compiler's log into buffer (at most size bytes with the terminator); the number of
    // characters written.
    int getInfoLog(char* buffer, int size) const;

    int getStage() const { return stage; }
    uint32_t getObject() const { return object; }
    bool isCompiled() const { return status != 0; }
    bool isChanged() const { return changed; }
    const char* getSource() const { return source.text; }
    const std::vector<std::string>& getDefines() const { return defines; }

    // The GL shader type of a stage (GL_VERTEX_SHADER ...); 0 outside 0 to 4.
    static uint32_t getGLType(int stage);

private:
    int32_t stage;
    uint32_t object = 0; // GL shader object, made at the first compile
    uint32_t status = 0; // GL_COMPILE_STATUS of the last compile
    bool changed = false;
    bool definesRefused = false; // the last define list was too long
    SharedString source;
    std::vector<std::string> defines;
};

// ---- Shader: one program ----

class Shader {
public:
    // An active uniform as GL reports it; GL cuts names longer than 31 characters.
    struct UniformInfo {
        char name[32];
        int32_t arraySize;
        int32_t type;
    };

    Shader() = default;
    // The same parts, to be linked into a program of its own.
    Shader(const Shader& other);
    // A shader of copies of the parts, which it owns.
    explicit Shader(const std::vector<ShaderPart*>& parts);
    Shader& operator=(const Shader&) = delete;
    // Takes over the other's parts, program, bindings and state, leaving it empty; the program
    // and the parts this shader had are deleted. Holders of this shader use the other's program
    // from then on.
    Shader& operator=(Shader&& other) noexcept;
    // Deletes its program and the parts it owns.
    ~Shader();

    // Appends a part (no test for duplicates); the shader needs linking again.
    void attach(ShaderPart* part);
    // Attaches a part that the shader then owns.
    void adopt(ShaderPart* part);
    // Sets an attribute's location for the next link (making the program when there is none).
    void bindAttribute(const char* name, int index);
    // Sets a fragment output's location for the next link, on an existing program.
    void bindOutput(const char* name, int index);

    // Compiles the changed parts and links them; true when linked. A part that fails to compile
    // stops the link.
    bool link();
    bool isLinked() const { return status != 0 && program != 0; }
    // Whether link must run before the shader can be used as it is now.
    bool needsRelink() const;
    // Makes the program current (skipped when it already is); an unlinked shader makes none.
    void bind();

    // Why the shader did not link: the logs of the parts that did not compile, then the
    // program's; nothing for a linked shader. The number of characters written.
    int getLog(char* buffer, int size) const;
    int collectLog(char* buffer, int size) const;

    // 0 when there is no program.
    int getAttributeLocation(const char* name) const;
    // -1 when the program has no such uniform or there is no program.
    int getUniformLocation(const char* name) const;
    std::vector<UniformInfo> getUniformNames() const;

    // Uploads to the current program, not transposed; skipped where the program holds those
    // values already (GLState).
    static void setUniform1i(int location, int count, const int* data);
    static void setUniform2i(int location, int count, const int* data);
    static void setUniform3i(int location, int count, const int* data);
    static void setUniform4i(int location, int count, const int* data);
    static void setUniform1f(int location, int count, const float* data);
    static void setUniform2f(int location, int count, const float* data);
    static void setUniform3f(int location, int count, const float* data);
    static void setUniform4f(int location, int count, const float* data);
    static void setUniformMatrix2(int location, int count, const float* data);
    static void setUniformMatrix3(int location, int count, const float* data);
    static void setUniformMatrix4(int location, int count, const float* data);
    static void setUniformMatrix3x4(int location, int count, const float* data);

    // The part operations on every part; the shader needs linking again.
    void addDefine(const char* text);
    void setDefines(const char* list);

    // Vertex attribute arrays: mode 0 floats, 1 normalised, 2 integers; other modes do nothing.
    static void setAttributePointer(int index, int size, uint32_t type, int stride, int mode,
                                    const void* pointer);
    static void enableAttribute(int index);
    static void disableAttribute(int index);

    const std::vector<ShaderPart*>& getParts() const { return parts; }
    uint32_t getProgram() const { return program; }

    // The absence of a program: binding it makes none current.
    static Shader nullShader;
    // The shader whose program bind made current last; null before the first bind.
    static Shader* current;

private:
    std::vector<ShaderPart*> parts;
    std::vector<ShaderPart*> owned;
    uint32_t program = 0;
    uint32_t status = 0; // GL_LINK_STATUS of the last link
    bool changed = false;
};

// ---- Building shaders ----

// Binds the engine's vertex attributes ("vertex" 0, "normal" 1, "tangent" 2, "texCoord" 3,
// "colour" 4, "indices" 5, "weights" 6) and fragment outputs ("buf0" 0, "buf1" 1): how every
// shader the resources make starts.
void bindEngineInputs(Shader& shader);

// Links the shader and reports what went wrong: "Incomplete shader <name>" without a vertex and
// a fragment part, else "Errors compiling <name>:" and the log when the link fails. Whether it
// is linked.
bool compileShader(Shader& shader, const char* name);

// A linked shader of two source texts with the attributes "vertex" 0, "normal" 1, "tangent" 2,
// "texCoord" 3 and "colour" 4; null when either text is null. One that does not link is reported
// with its log and returned all the same.
Shader* createInternalShader(const char* vertexSource, const char* fragmentSource);

// Reads a "shader" element of a material or compositor file: the loaded shader of its "name"
// when the resources hold one (with one more reference for the caller), else a new shader of the
// element's "file" and "source" children, linked and reported as compileShader does. A new
// shader belongs to the caller and owns the parts made for it.
Shader* loadShaderElement(Resources& resources, const XMLElement& element);

} // namespace lumtar
