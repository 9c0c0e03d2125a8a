#pragma once
// Value sources and colour gradients: how numeric particle properties vary.
//
// A `particle::Value` is a constant, a random number between two bounds drawn at every use, a
// linear mapping of a parameter, or a graph of the parameter; a `particle::Gradient` maps the
// parameter to a packed colour. The parameter is the user's: emitters pass the spawn parameter,
// affectors the particle's age. Both read from and write to script values in the form particle
// files use: 2 (constant), (0.5, 1) (random), [0, 4] (mapped), [(0, 1), (1, 0)] (graph).

#include <cstdint>
#include <memory>
#include <vector>

namespace script {
class Variable;
}

namespace particle {

// Keys sorted by ascending t, no two with equal t.
class Graph {
public:
    struct Key {
        float t, v;
    };
    std::vector<Key> keys;

    // Adds the key, replacing the value of a key at the same t; returns its index. A NaN t has
    // no place among sorted keys and is ignored (-1).
    int addPoint(float t, float v);
    float evaluate(float t) const;
};

class Value {
public:
    enum Mode : int32_t { Constant = 0, Random = 1, Mapped = 2, Curve = 3 };

    Value() = default;
    Value(float constant) : min(constant), max(constant) {}
    Value(Mode mode, float min, float max) : mode(mode), min(min), max(max) {}
    // Values are plain data: a copy gets its own copy of the graph.
    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;

    float evaluate(float t) const;
    // Whether evaluate draws from the random generator.
    bool isRandom() const { return mode == Random; }

    int32_t mode = Constant;
    float min = 0, max = 0;
    std::unique_ptr<Graph> graph; // mode Curve only
};

class Gradient {
public:
    struct Key {
        float t;
        uint32_t colour;
    };
    std::vector<Key> keys;

    // As Graph::addPoint.
    int addKey(float t, uint32_t colour);
    // Opaque white without keys.
    uint32_t evaluate(float t) const;
};

Value readValue(const script::Variable& v);
script::Variable writeValue(const Value& value);
Gradient readGradient(const script::Variable& v);
script::Variable writeGradient(const Gradient& gradient);

} // namespace particle
