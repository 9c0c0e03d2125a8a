// Value sources and colour gradients: evaluation, key insertion, and their script form.
#include "lumtar/particles/value.h"

#include "lumtar/core/random.h"
#include "lumtar/script/variable.h"

#include <cmath>

namespace particle {

namespace {

// Inserts (t, value) into keys sorted by t, replacing the value of an equal t.
template <typename Key, typename V> int insertKey(std::vector<Key>& keys, float t, V value) {
    // A NaN t is rejected with -1, since every comparison with it is false and it would end up in
    // the wrong place.
    if (std::isnan(t)) return -1;
    // Appending is the fast path when the vector is empty or t is past the last key.
    if (keys.empty() || t > keys.back().t) {
        keys.push_back({t, value});
        return int(keys.size() - 1);
    }
    size_t i = 0;
    while (keys[i].t < t) ++i; // stops at the last key at the latest: t <= last t
    // An equal t replaces that key's value. For keys at t {0, 0.5, 1}, inserting 0.5 overwrites
    // index 1, while inserting 0.25 goes in at index 1 and shifts the rest along.
    if (keys[i].t == t) {
        keys[i] = {t, value};
    } else {
        keys.insert(keys.begin() + std::ptrdiff_t(i), Key{t, value});
    }
    return int(i);
}

// The index lo of the pair of keys (lo, lo + 1) around t, for t strictly inside the key range.
template <typename Key> size_t bracket(const std::vector<Key>& keys, float t) {
    // Binary search keeping keys[lo].t <= t < keys[hi].t. It needs at least two keys. For keys at
    // {0, 0.5, 1} and t = 0.7: mid = 1, and 0.7 >= 0.5 gives lo = 1, so it returns 1.
    size_t lo = 0, hi = keys.size() - 1;
    while (lo + 1 < hi) {
        size_t mid = (lo + hi) / 2;
        if (t < keys[mid].t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

} // namespace

// ---- Graph -------------------------------------------------------------------------------

int Graph::addPoint(float t, float v) { return insertKey(keys, t, v); }

float Graph::evaluate(float t) const {
    if (keys.empty()) return 0;
    // Outside the key range, or with a single key, the nearest end value holds.
    if (keys.size() == 1 || t <= keys.front().t) return keys.front().v;
    if (t >= keys.back().t) return keys.back().v;
    // A NaN passes both comparisons above, so it is caught here before the search.
    if (std::isnan(t)) return keys.front().v;
    size_t lo = bracket(keys, t);
    const Key& a = keys[lo];
    const Key& b = keys[lo + 1];
    // Linear interpolation. Keys added through addPoint have distinct t, so the divisor is
    // nonzero. For keys (0, 2) and (1, 4) at t = 0.25, u = 0.25 and the result is 2.5.
    float u = (t - a.t) / (b.t - a.t);
    return (1 - u) * a.v + u * b.v;
}

// ---- Value -------------------------------------------------------------------------------

Value::Value(const Value& other)
    : mode(other.mode), min(other.min), max(other.max),
      graph(other.graph ? std::make_unique<Graph>(*other.graph) : nullptr) {}

// The graph is copied deeply, so each Value owns its own curve.
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        mode = other.mode;
        min = other.min;
        max = other.max;
        graph = other.graph ? std::make_unique<Graph>(*other.graph) : nullptr;
    }
    return *this;
}

float Value::evaluate(float t) const {
    switch (mode) {
    case Constant:
        return max;
    case Random:
        // Uniform in [min, max] from the engine's random generator.
        return float(lumtar::rand()) / float(lumtar::RandMax) * (max - min) + min;
    case Mapped:
        // Linear in t: t = 0 gives min and t = 1 gives max. For example, min 2, max 6 and t = 0.5
        // give 4.
        return (max - min) * t + min;
    case Curve:
        // A curve without a graph evaluates to 0.
        return graph ? graph->evaluate(t) : 0.0f;
    default:
        return 0;
    }
}

// ---- Gradient ----------------------------------------------------------------------------

int Gradient::addKey(float t, uint32_t colour) { return insertKey(keys, t, colour); }

uint32_t Gradient::evaluate(float t) const {
    // With no keys, every channel is 255.
    if (keys.empty()) return 0xFFFFFFFFu;
    if (keys.size() == 1 || t <= keys.front().t) return keys.front().colour;
    if (t >= keys.back().t) return keys.back().colour;
    if (std::isnan(t)) return keys.front().colour;
    size_t lo = bracket(keys, t);
    const Key& a = keys[lo];
    const Key& b = keys[lo + 1];
    float u = (t - a.t) / (b.t - a.t);
    uint32_t result = 0;
    // Each of the four bytes is interpolated on its own and truncated. Going from 0x00 to 0xFF at
    // u = 0.5 gives 127.
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = float((a.colour >> shift) & 0xFF);
        float cb = float((b.colour >> shift) & 0xFF);
        result |= (uint32_t(ca * (1 - u) + cb * u) & 0xFF) << shift;
    }
    return result;
}

// ---- Script form -------------------------------------------------------------------------

Value readValue(const script::Variable& v) {
    using script::Variable;
    // A number is a constant, an {x, y} vector a random range, and an array of exactly two numbers
    // a mapped range. Any other array is a curve of (t, v) points. Anything else gives the default
    // Value.
    if (v.isNumber()) return Value(v.toFloat());
    if (v.isVector()) return Value(Value::Random, v.getMember("x").toFloat(), v.getMember("y").toFloat());
    if (v.isArray()) {
        unsigned n = v.size();
        if (n == 2 && v.getElement(0).isNumber() && v.getElement(1).isNumber())
            return Value(Value::Mapped, v.getElement(0).toFloat(), v.getElement(1).toFloat());
        Value value(Value::Curve, 0, 0);
        value.graph = std::make_unique<Graph>();
        for (unsigned i = 0; i < n; ++i) {
            const Variable& e = v.getElement(i);
            float xy[2] = {0, 0};
            // An element that is neither a vector nor a number adds the point (0, 0). Points with
            // a repeated t replace the earlier one.
            if (e.isVector() || e.isNumber()) e.toFloats(xy, 2);
            value.graph->addPoint(xy[0], xy[1]);
        }
        return value;
    }
    return Value();
}

// Mirrors readValue's forms, so the result can be read back.
script::Variable writeValue(const Value& value) {
    script::Variable v;
    switch (value.mode) {
    case Value::Constant:
        v.setFloat(value.min);
        break;
    case Value::Random:
        v.setVec2(value.min, value.max);
        break;
    case Value::Mapped:
        v.setArraySize(2);
        v.getElement(0).setFloat(value.min);
        v.getElement(1).setFloat(value.max);
        break;
    case Value::Curve: {
        const std::vector<Graph::Key> none;
        const std::vector<Graph::Key>& keys = value.graph ? value.graph->keys : none;
        // Curve points are written as vec2 elements, so even a two-point curve is not read back as
        // a mapped range.
        v.setArraySize(unsigned(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) v.getElement(unsigned(i)).setVec2(keys[i].t, keys[i].v);
        break;
    }
    default:
        break;
    }
    return v;
}

Gradient readGradient(const script::Variable& v) {
    using script::Variable;
    Gradient gradient;
    if (v.isNumber()) {
        // A single number becomes one key at t = 0.
        gradient.addKey(0, v.toUnsigned());
    } else if (v.isArray()) {
        unsigned n = v.size();
        for (unsigned i = 0; i < n; ++i) {
            const Variable& e = v.getElement(i);
            // A vector element gives (t, colour) from x and y, and an array element gives it from
            // its first two entries.
            if (e.isVector()) {
                gradient.addKey(e.getMember("x").toFloat(), e.getMember("y").toUnsigned());
            } else if (e.isArray()) {
                gradient.addKey(e.getElement(0).toFloat(), e.getElement(1).toUnsigned());
            } else if (e.isNumber()) {
                // Plain colours spread evenly from 0 to 1; a single one stands at 0.
                float t = n > 1 ? float(i) / float(n - 1) : 0.0f;
                gradient.addKey(t, e.toUnsigned());
            }
        }
    }
    return gradient;
}

script::Variable writeGradient(const Gradient& gradient) {
    script::Variable v;
    const std::vector<Gradient::Key>& keys = gradient.keys;
    // With fewer than two keys a single colour is written; an empty gradient becomes white through
    // evaluate.
    if (keys.size() < 2) {
        v.setUnsigned(gradient.evaluate(0));
    } else if (keys.size() == 2 && keys[0].t == 0 && keys[1].t == 1) {
        v.setArraySize(2);
        v.getElement(0).setUnsigned(keys[0].colour);
        v.getElement(1).setUnsigned(keys[1].colour);
    } else {
        // Every other case is written as explicit (t, colour) pairs.
        v.setArraySize(unsigned(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            script::Variable& pair = v.getElement(unsigned(i));
            pair.setArraySize(2);
            pair.getElement(0).setFloat(keys[i].t);
            pair.getElement(1).setUnsigned(keys[i].colour);
        }
    }
    return v;
}

} // namespace particle
