// Shader variables: storage and retyping, queries, location look-up and upload, and the
// "variable" element.
#include "lumtar/render/shadervars.h"

#include "lumtar/core/gl.h"
#include "lumtar/core/xml.h"
#include "lumtar/render/shader.h"
#include "lumtar/resource/resources.h"

#include <cstdio>
#include <cstring>

namespace lumtar {

// ---- Storage -----------------------------------------------------------------------------------

void ShaderVars::Variable::freeValues() {
    // A variable of one value or none keeps it inline, so only larger shapes own an array to free.
    if (size() <= 1) return;
    if (type == FloatValue || type == MatrixValue)
        delete[] floats;
    else
        delete[] ints;
    ints = nullptr;
}

ShaderVars::Variable& ShaderVars::retype(const char* name, ShaderValueType type, int elements,
                                         int arrayCount) {
    // Looking up a new name inserts a variable with zero elements, and that zero is what gets it
    // the next index. That index is where findLocations and upload keep its uniform location.
    Variable& variable = variables[name];
    if (variable.elements == 0) variable.index = indexCount++;
    // The same shape keeps the existing storage and values, so setting a value again allocates
    // nothing.
    if (variable.type == type && variable.elements == elements && variable.arrayCount == arrayCount)
        return variable;
    variable.freeValues();
    variable.type = type;
    variable.elements = int8_t(elements);
    variable.arrayCount = int16_t(arrayCount);
    // The array must hold what store writes, elements * arrayCount values: 12 floats for a vec3
    // array of 4.
    const int size = variable.size();
    if (size > 1) {
        if (type == FloatValue || type == MatrixValue)
            variable.floats = new float[size_t(size)];
        else
            variable.ints = new int32_t[size_t(size)];
    }
    return variable;
}

namespace {

// arrayCount is kept in an int16_t, so larger counts are refused rather than cut short.
constexpr int MaxArrayCount = INT16_MAX;

bool validShape(int elements, int arrayCount) {
    return elements >= 1 && elements <= 4 && arrayCount >= 1 && arrayCount <= MaxArrayCount;
}

// Copies `size` values of 4 bytes into the variable's place for them.
template <typename T> void store(ShaderVars::Variable& variable, const T* values, int size) {
    // A lone value is copied into the inline integer field, a float's 4 bytes included.
    if (size <= 1)
        std::memcpy(&variable.integer, values, sizeof(T));
    else
        std::memcpy(variable.ints, values, sizeof(T) * size_t(size));
}

} // namespace

// A sampler is always one inline integer, the texture slot.
void ShaderVars::setSampler(const char* name, int slot) { retype(name, SamplerValue, 1, 1).integer = slot; }

// Null data, or a shape outside 1 to 4 elements and 1 to MaxArrayCount, is dropped without a
// message and leaves any existing variable as it was.
void ShaderVars::setInts(const char* name, int elements, int arrayCount, const int32_t* data) {
    if (!validShape(elements, arrayCount) || !data) return;
    store(retype(name, IntValue, elements, arrayCount), data, elements * arrayCount);
}

void ShaderVars::setFloats(const char* name, int elements, int arrayCount, const float* data) {
    if (!validShape(elements, arrayCount) || !data) return;
    store(retype(name, FloatValue, elements, arrayCount), data, elements * arrayCount);
}

void ShaderVars::setVec2(const char* name, float x, float y) {
    const float values[] = {x, y};
    setFloats(name, 2, 1, values);
}

void ShaderVars::setVec3(const char* name, float x, float y, float z) {
    const float values[] = {x, y, z};
    setFloats(name, 3, 1, values);
}

void ShaderVars::setVec4(const char* name, float x, float y, float z, float w) {
    const float values[] = {x, y, z, w};
    setFloats(name, 4, 1, values);
}

// Matrices do not go through validShape: 16 elements in one array entry, held in the float array.
void ShaderVars::setMatrix(const char* name, const Matrix& matrix) {
    store(retype(name, MatrixValue, 16, 1), matrix.data(), 16);
}

// The shape -1 by 0 marks an auto variable. Only its id is held inline, and the value comes from
// an AutoVariableSource at upload.
void ShaderVars::setAuto(const char* name, int id) { retype(name, AutoValue, -1, 0).integer = id; }

int ShaderVars::copyFrom(const ShaderVars& other) {
    // Copying into itself changes nothing. Either way the result is the other set's count, not how
    // many variables were stored.
    if (&other == this) return int(variables.count);
    for (const auto& pair : other) {
        const Variable& variable = pair.value;
        switch (variable.type) {
        case AutoValue:
            setAuto(pair.key, variable.integer);
            break;
        case FloatValue:
            setFloats(pair.key, variable.elements, variable.arrayCount,
                      static_cast<const float*>(variable.data()));
            break;
        case IntValue:
            setInts(pair.key, variable.elements, variable.arrayCount,
                    static_cast<const int32_t*>(variable.data()));
            break;
        case SamplerValue:
            setSampler(pair.key, variable.integer);
            break;
        case MatrixValue:
            // In this code only setMatrix gives a variable MatrixValue, so its floats hold the 16
            // values Matrix is built from.
            setMatrix(pair.key, Matrix(variable.floats));
            break;
        }
    }
    return int(other.variables.count);
}

void ShaderVars::remove(const char* name) { variables.erase(name); }

// ---- Queries -----------------------------------------------------------------------------------

const ShaderVars::Variable* ShaderVars::getVariable(const char* name) const {
    if (!name) return nullptr;
    const unsigned slot = variables.find(name);
    // A slot at or past capacity, or an empty slot, means the name is absent.
    return slot < variables.capacity && variables.slots[slot] ? &variables.slots[slot]->value : nullptr;
}

const void* ShaderVars::getPointer(const char* name, uint32_t typeMask) const {
    const Variable* variable = getVariable(name);
    // typeMask has bit n set for each accepted type n: a mask of 1 << FloatValue accepts float
    // variables only.
    if (!variable || !(typeMask >> variable->type & 1)) return nullptr;
    return variable->data();
}

int ShaderVars::getAutoId(const char* name) const {
    const Variable* variable = getVariable(name);
    return variable && variable->type == AutoValue ? variable->integer : -1;
}

int ShaderVars::getElementCount(const char* name) const {
    const Variable* variable = getVariable(name);
    // Counts values, not bytes; an absent name gives 0.
    return variable ? variable->size() : 0;
}

std::vector<const char*> ShaderVars::getNames() const {
    std::vector<const char*> names;
    names.reserve(variables.count);
    for (const auto& pair : variables) names.push_back(pair.key);
    return names;
}

// ---- Shaders -----------------------------------------------------------------------------------

int ShaderVars::findLocations(Shader& shader, int32_t* locations, int count, bool report) const {
    // The shader is bound before the link check, so it stays bound even when 0 is returned.
    shader.bind();
    if (!shader.isLinked()) return 0;
    int found = 0;
    for (const auto& pair : variables) {
        const int index = pair.value.index;
        // An index at or past count means the locations array was sized before this variable was
        // added, so the variable is skipped with a message.
        if (index >= count || !locations) {
            std::printf("Material needs recompiling\n");
            continue;
        }
        // Locations are stored by the variable's index, matching how upload reads them. A uniform
        // the shader lacks stores a negative location, which upload skips.
        locations[index] = shader.getUniformLocation(pair.key);
        if (locations[index] >= 0)
            ++found;
        else if (report)
            std::printf("Missing shader variable %s\n", pair.key);
    }
    return found;
}

namespace {

// One uniform upload by type and shape; other shapes upload nothing.
void uploadValues(int type, int elements, int location, int count, const void* data) {
    const auto* f = static_cast<const float*>(data);
    const auto* i = static_cast<const int*>(data);
    switch (type) {
    case FloatValue:
        switch (elements) {
        case 1:
            Shader::setUniform1f(location, count, f);
            break;
        case 2:
            Shader::setUniform2f(location, count, f);
            break;
        case 3:
            Shader::setUniform3f(location, count, f);
            break;
        case 4:
            Shader::setUniform4f(location, count, f);
            break;
        }
        break;
    case IntValue:
    case SamplerValue:
        switch (elements) {
        case 1:
            Shader::setUniform1i(location, count, i);
            break;
        case 2:
            Shader::setUniform2i(location, count, i);
            break;
        case 3:
            Shader::setUniform3i(location, count, i);
            break;
        case 4:
            Shader::setUniform4i(location, count, i);
            break;
        }
        break;
    case MatrixValue:
        // A matrix is picked by its float count: 4 gives 2x2, 9 gives 3x3, 16 gives 4x4 and 12
        // gives 3x4.
        switch (elements) {
        case 4:
            Shader::setUniformMatrix2(location, count, f);
            break;
        case 9:
            Shader::setUniformMatrix3(location, count, f);
            break;
        case 16:
            Shader::setUniformMatrix4(location, count, f);
            break;
        case 12:
            Shader::setUniformMatrix3x4(location, count, f);
            break;
        }
        break;
    }
}

} // namespace

int ShaderVars::upload(const Shader&, const int32_t* locations, int count, AutoVariableSource* source,
                       bool autoOnly) const {
    LUMTAR_CHECK_GL();
    int handled = 0;
    for (const auto& pair : variables) {
        const Variable& variable = pair.value;
        // handled counts each variable with a found location, even one whose upload sends nothing,
        // such as an auto variable with no source.
        if (variable.index >= count || locations[variable.index] < 0) continue;
        ++handled;
        const int location = locations[variable.index];
        // The source fills the type, shape and data for the id. A type still AutoValue or null
        // data means no value, and nothing is sent. The source's array count is passed as the
        // uniform count.
        if (variable.type == AutoValue && source) {
            int elements = 0, arrayCount = 0;
            const void* data = nullptr;
            const int type = source->getValue(variable.integer, elements, arrayCount, data);
            if (type != AutoValue && data) uploadValues(type, elements, location, arrayCount, data);
        } else if (!autoOnly) {
            uploadValues(variable.type, variable.elements, location, variable.arrayCount, variable.data());
        }
    }
    LUMTAR_CHECK_GL();
    return handled;
}

int uploadShaderVars(const ShaderVars* set, const Shader* shader, const int32_t* locations, int count,
                     AutoVariableSource* source, bool autoOnly) {
    // A missing set, shader or locations array uploads nothing and reports 0.
    if (!set || !shader || !locations) return 0;
    return set->upload(*shader, locations, count, source, autoOnly);
}

// ---- Files -------------------------------------------------------------------------------------

namespace {

const char* text(const XMLElement& element, const char* name) {
    const char* value = element.attribute(name, "");
    return value ? value : "";
}

} // namespace

void ShaderVars::readVariable(const XMLElement& element) {
    const char* name = text(element, "name");
    const char* type = text(element, "type");

    if (std::strcmp(type, "int") == 0) {
        // The value attribute defaults to 0, so a missing value still sets the variable.
        setInt(name, element.attribute("value", 0));
    } else if (std::strcmp(type, "float") == 0) {
        setFloat(name, element.attribute("value", 0.0f));
    } else if (std::strlen(type) == 4 && std::strncmp(type, "vec", 3) == 0) {
        const int size = type[3] - '0';
        if (size < 2 || size > 4) {
            std::printf("Material Error: Invalid variable type '%s'\n", type);
            return;
        }
        float values[4] = {};
        // When the value list yields nothing, components come from x, y, z, w and then r, g, b, a,
        // each keeping what is already there, so r overrides x: x="1" r="0.5" gives 0.5 first.
        if (parseFloats(text(element, "value"), values, size) == 0) {
            static constexpr const char* components[] = {"x", "y", "z", "w", "r", "g", "b", "a"};
            for (int i = 0; i < 8; ++i) values[i % 4] = element.attribute(components[i], values[i % 4]);
        }
        setFloats(name, size, 1, values);
    } else if (std::strcmp(type, "mat4") == 0) {
        Matrix matrix;
        // Zeroed first, so a short value list leaves the remaining entries 0. Unlike vec types
        // there are no per-component attributes.
        for (float& value : matrix.m) value = 0;
        parseFloats(text(element, "value"), matrix.m, 16);
        setMatrix(name, matrix);
    } else if (std::strcmp(type, "auto") == 0) {
        const char* value = text(element, "value");
        // The value must match one of the auto variable names exactly, and the id stored is its
        // position in that list.
        for (int id = 0; id < AutoVariableCount; ++id) {
            if (std::strcmp(value, getAutoVariableName(id)) == 0) {
                setAuto(name, id);
                return;
            }
        }
        std::printf("Material Error: No such auto variable '%s'\n", value);
    } else {
        std::printf("Error: Invalid shader variable type %s for %s\n", type, name);
    }
}

} // namespace lumtar
