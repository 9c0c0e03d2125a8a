#pragma once
// Shader variables: a named set of uniform values. A pass owns one set of its own and may refer
// to shared sets, which the resources keep by name ("shared" elements of resource files).
//
// Each variable has a type (ShaderValueType), a number of values per element (1 to 4 for
// vectors, 1 for a sampler, 16 for a matrix, -1 for an automatic variable) and an element count.
// When it is made it receives the next index of its set; the index stays while the variable
// lives, whatever it is retyped to, and is never handed out again. A user of a set keeps a
// location array indexed by those indices: it asks the set to fill it in (findLocations) once a
// shader is linked, and hands it back at every upload. A variable added after that has an index
// past the array, so it is left out until the user resolves the locations again.
//
// Main thread only; findLocations and upload need the GL context.

#include "lumtar/core/hashmap.h"
#include "lumtar/core/math.h"
#include "lumtar/render/autovariables.h"

#include <cstdint>
#include <vector>

namespace lumtar {

class Shader;
class XMLElement;

class ShaderVars {
public:
    struct Variable {
        Variable() : ints(nullptr) {}
        ~Variable() { freeValues(); }
        Variable(const Variable&) = delete;
        Variable& operator=(const Variable&) = delete;

        // Values per element times elements; 0 for an automatic variable.
        int size() const { return type == AutoValue ? 0 : elements * arrayCount; }
        // The values: the one value in place, or the array of several.
        const void* data() const { return size() > 1 ? static_cast<const void*>(ints) : &integer; }
        void freeValues();

        ShaderValueType type = AutoValue;
        int8_t elements = 0; // 0 until the variable is first set
        int16_t arrayCount = 0;
        int32_t index = 0;
        // One value (an int, a float, a sampler's texture slot or an automatic id) in place, or
        // more in an owned array: ints for int and sampler variables, floats for the others.
        union {
            int32_t integer;
            float real;
            int32_t* ints;
            float* floats;
        };
    };

    ShaderVars() = default;
    virtual ~ShaderVars() = default;
    ShaderVars(const ShaderVars&) = delete;
    ShaderVars& operator=(const ShaderVars&) = delete;

    // ---- Setting: each makes the variable when the name is new ----

    // A sampler reading the texture unit `slot`.
    void setSampler(const char* name, int slot);
    // `elements` (1 to 4) ints per entry, `arrayCount` entries. Counts outside those ranges set
    // nothing.
    void setInts(const char* name, int elements, int arrayCount, const int32_t* data);
    void setInt(const char* name, int value) { setInts(name, 1, 1, &value); }
    // As setInts, with floats.
    void setFloats(const char* name, int elements, int arrayCount, const float* data);
    void setFloat(const char* name, float value) { setFloats(name, 1, 1, &value); }
    void setVec2(const char* name, float x, float y);
    void setVec3(const char* name, float x, float y, float z);
    void setVec4(const char* name, float x, float y, float z, float w);
    void setVec2(const char* name, const float* values) { setFloats(name, 2, 1, values); }
    void setVec3(const char* name, const float* values) { setFloats(name, 3, 1, values); }
    void setVec4(const char* name, const float* values) { setFloats(name, 4, 1, values); }
    void setMatrix(const char* name, const Matrix& matrix);
    // An automatic variable: its value comes from the AutoVariableSource of each upload.
    void setAuto(const char* name, int id);
    // Sets every variable of the other set here, with its type, counts and values; returns how
    // many the other set has.
    int copyFrom(const ShaderVars& other);
    // Forgets the variable; its index is not handed out again.
    void remove(const char* name);

    // ---- Queries ----

    // The values of a variable whose type has its bit set in the mask (1 << type); null when
    // the name is missing or of another type.
    const void* getPointer(const char* name, uint32_t typeMask) const;
    const int32_t* getIntPointer(const char* name) const {
        return static_cast<const int32_t*>(getPointer(name, 1u << IntValue));
    }
    const int32_t* getSamplerPointer(const char* name) const {
        return static_cast<const int32_t*>(getPointer(name, 1u << SamplerValue));
    }
    // Float and matrix variables.
    const float* getFloatPointer(const char* name) const {
        return static_cast<const float*>(getPointer(name, 1u << FloatValue | 1u << MatrixValue));
    }
    // The same storage, writable: it stays in place while the variable keeps its type and shape,
    // so a binding may write it directly.
    float* getFloatPointer(const char* name) {
        return const_cast<float*>(static_cast<const ShaderVars*>(this)->getFloatPointer(name));
    }
    // The id of an automatic variable; -1 when the name is missing or of another type.
    int getAutoId(const char* name) const;
    // Values per element times elements; 0 when missing or automatic.
    int getElementCount(const char* name) const;
    bool hasVariable(const char* name) const { return variables.contains(name); }
    const Variable* getVariable(const char* name) const;
    // The number of indices handed out: the size a location array must have.
    int getIndexCount() const { return indexCount; }
    int getVariableCount() const { return int(variables.count); }
    // The names, in the set's order (the texts belong to the set).
    std::vector<const char*> getNames() const;

    // ---- Shaders ----

    // Binds the shader and writes the uniform location of every variable whose index is below
    // `count` into `locations` (-1 for none), printing "Missing shader variable <name>" for those
    // the shader lacks when `report` is set; a variable past the array prints "Material needs
    // recompiling". The number of variables found; 0 when the shader is not linked.
    int findLocations(Shader& shader, int32_t* locations, int count, bool report) const;
    // Uploads every variable that has a location into the current program: automatic ones from
    // the source, the others from the set unless `autoOnly`. The number of variables with a
    // location.
    int upload(const Shader& shader, const int32_t* locations, int count, AutoVariableSource* source,
               bool autoOnly) const;

    // ---- Files ----

    // Defines one variable from a "variable" element: "name", "type" ("int", "float", "vec2" to
    // "vec4", "mat4" or "auto") and "value" (vectors may give "x", "y", "z", "w" or "r", "g", "b",
    // "a" instead). Other types are reported and define nothing.
    void readVariable(const XMLElement& element);

    // Iteration in the set's order: `pair.key` is the name, `pair.value` the variable.
    HashMap<Variable>::const_iterator begin() const { return variables.begin(); }
    HashMap<Variable>::const_iterator end() const { return variables.end(); }

private:
    // The variable of the name made ready for values of that type and shape: a new one takes the
    // next index, a changed shape frees and allocates its array.
    Variable& retype(const char* name, ShaderValueType type, int elements, int arrayCount);

    HashMap<Variable> variables;
    int32_t indexCount = 0;
};

// set.upload, or 0 without a shader or locations.
int uploadShaderVars(const ShaderVars* set, const Shader* shader, const int32_t* locations, int count,
                     AutoVariableSource* source, bool autoOnly);

} // namespace lumtar
