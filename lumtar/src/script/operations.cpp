// Equality, three-way comparison and the result of every script operator for every pair of
// operand types. Integer arithmetic wraps at 32 bits; integer division by zero gives 0.

#include <cstdio>
#include <string>

#include "lumtar/script/variable.h"
#include "script/combine.h"

namespace script {

namespace {

// Counts the components of a vector type from its distance to Vec2: Vec2 gives 2, and Vec3 and
// Vec4 give 3 and 4 only as long as they follow Vec2 directly in Type.
int vectorSize(Type type) { return int(type) - int(Type::Vec2) + 2; }

// Builds a vector Variable of the given type from c, which must hold at least as many floats as
// the type has components; any type other than Vec2 and Vec3 reads four.
Variable makeVector(Type type, const float* c) {
    Variable result;
    switch (type) {
    case Type::Vec2:
        result.setVec2(c[0], c[1]);
        break;
    case Type::Vec3:
        result.setVec3(c[0], c[1], c[2]);
        break;
    default:
        result.setVec4(c[0], c[1], c[2], c[3]);
        break;
    }
    return result;
}

// Returns -1, 0 or 1; values that are neither less nor greater, such as a NaN float, give 0.
template <typename T> int threeWay(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

Variable concatenateArrays(const Variable& a, const Variable& b) {
    Variable result;
    // Adding in size_t keeps the sum from wrapping before it is checked against MaxArraySize.
    size_t total = size_t(a.size()) + b.size();
    if (total > MaxArraySize) {
        std::printf("Script Error: Array size %zu is too large\n", total);
        // When the result would be too long, the message is printed and a null Variable comes back
        // instead of an array.
        return result;
    }
    result.setType(Type::Array);
    std::vector<Variable>& values = result.body()->values;
    values.reserve(total);
    // The elements of a come first, then those of b, in their own order.
    for (const Variable& value : a.body()->values) values.emplace_back(value);
    for (const Variable& value : b.body()->values) values.emplace_back(value);
    return result;
}

Variable repeatArray(const Variable& array, const Variable& number) {
    Variable result;
    int64_t times = number.toInt();
    // A negative count repeats nothing, giving an empty array rather than an error.
    if (times < 0) times = 0;
    // The product is taken in 64 bits so that a huge count times a large size reaches the limit
    // check instead of wrapping; e.g. 3 times a 4-element array gives 12.
    int64_t total = times * int64_t(array.size());
    if (total > int64_t(MaxArraySize)) {
        std::printf("Script Error: Array size %lld is too large\n", static_cast<long long>(total));
        return result;
    }
    result.setType(Type::Array);
    std::vector<Variable>& values = result.body()->values;
    values.reserve(size_t(total));
    const std::vector<Variable>& source = array.body()->values;
    if (source.empty()) return result; // the count alone can be two billion
    // The whole source is appended once per repetition, so [a, b] * 2 gives [a, b, a, b].
    for (int64_t i = 0; i < times; ++i)
        for (size_t j = 0; j < source.size(); ++j) values.emplace_back(source[j]);
    return result;
}

Variable concatenateTexts(const Variable& a, const Variable& b) {
    // A string operand is its own plain text: use it without building a copy.
    std::string left, right;
    // The converted text is stored in left (and right below), declared before the views, so both
    // strings outlive the views' use in joinedString.
    std::string_view first = a.isString() ? std::string_view(a.getString()) : (left = a.plainText());
    std::string_view second = b.isString() ? std::string_view(b.getString()) : (right = b.plainText());
    size_t length = first.size() + second.size();
    if (length > MaxStringLength) {
        std::printf("Script Error: String of %zu bytes is too long\n", length);
        return Variable();
    }
    return Variable::joinedString(first, second);
}

Variable arithmetic(Operator op, const Variable& a, const Variable& b) {
    Variable result;
    // The operand with the larger Type value decides which arithmetic is done, and both operands
    // are read as that type.
    Type wider = std::max(a.type(), b.type());
    switch (wider) {
    case Type::Int:
    case Type::HexInt: {
        // Unsigned arithmetic wraps at 32 bits without signed overflow.
        uint32_t x = a.toUnsigned(), y = b.toUnsigned();
        // For Int both sides are read as signed and reinterpreted as unsigned, so -1 becomes
        // 0xFFFFFFFF and wraps like any other value; HexInt keeps the unsigned readings.
        if (wider == Type::Int) x = uint32_t(a.toInt()), y = uint32_t(b.toInt());
        uint32_t r = 0;
        switch (op) {
        case Operator::Add:
            r = x + y;
            break;
        case Operator::Subtract:
            r = x - y;
            break;
        case Operator::Multiply:
            r = x * y;
            break;
        // Any other operator, which from applyOperator is Divide, divides: by zero gives 0, HexInt
        // divides unsigned, and INT32_MIN / -1, which would overflow int32_t, gives INT32_MIN;
        // signed division truncates toward zero, so -7 / 2 gives -3.
        default:
            if (y == 0)
                r = 0;
            else if (wider == Type::HexInt)
                r = x / y;
            else if (int32_t(x) == INT32_MIN && int32_t(y) == -1)
                r = x;
            else
                r = uint32_t(int32_t(x) / int32_t(y));
            break;
        }
        // The result keeps the wider type: Int results are the wrapped bits read back as signed,
        // e.g. 2147483647 + 1 gives -2147483648.
        if (wider == Type::Int)
            result.setInt(int32_t(r));
        else
            result.setUnsigned(r);
        return result;
    }
    case Type::Float:
        result.setFloat(combine(op, a.toFloat(), b.toFloat()));
        return result;
    case Type::Double:
        result.setDouble(combine(op, a.toDouble(), b.toDouble()));
        return result;
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4: {
        float x[4], y[4], r[4];
        int n = vectorSize(wider);
        a.toFloats(x, n);
        b.toFloats(y, n);
        for (int i = 0; i < n; ++i) r[i] = combine(op, x[i], y[i]);
        return makeVector(wider, r);
    }
    case Type::Array:
        // Only array + array, array * number and number * array give arrays; any other operator or
        // operand pairing with an array gives null.
        if (op == Operator::Add && a.isArray() && b.isArray()) return concatenateArrays(a, b);
        if (op == Operator::Multiply && a.isArray() && b.isNumber()) return repeatArray(a, b);
        if (op == Operator::Multiply && b.isArray() && a.isNumber()) return repeatArray(b, a);
        return result;
    case Type::String:
        // For String only Add is defined; the other operand is turned into its plain text, so any
        // type can be joined to a string.
        if (op == Operator::Add) return concatenateTexts(a, b);
        return result;
    default:
        return result;
    }
}

Variable indexRead(const Variable& value, const Variable& index) {
    // Arrays take a numeric index; a negative one gives null and any other goes to getElement.
    if (value.isArray() && index.isNumber()) {
        int32_t i = index.toInt();
        if (i < 0) return Variable();
        return value.getElement(unsigned(i));
    }
    // Objects and vectors are looked up by name; a non-string index is turned into its plain text
    // first.
    if (!(value.isObject() || value.isVector())) return Variable();
    if (index.isString()) return value.find(index.getString());
    return value.find(index.plainText().c_str());
}

} // namespace

bool Variable::equals(const Variable& other) const {
    // Values of different types are never equal here, even 1 as Int and 1 as Float; the Equal
    // operator in applyOperator goes through compare instead, which converts.
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null:
        // Null is not equal even to another Null.
        return false;
    case Type::Object:
    case Type::Array:
        // Objects and arrays are equal only when they share the same body, not when their contents
        // match.
        return payload.body == other.payload.body;
    case Type::Function:
        return payload.function == other.payload.function;
    case Type::Bool:
        return asBool() == other.asBool();
    case Type::Int:
        return asInt() == other.asInt();
    case Type::HexInt:
        return asUnsigned() == other.asUnsigned();
    case Type::Float:
        return asFloat() == other.asFloat();
    case Type::Double:
        return asDouble() == other.asDouble();
    case Type::String:
        // Strings compare by content, byte for byte.
        return std::string_view(getString()) == std::string_view(other.getString());
    // Every remaining type is treated as a vector and compared component by component.
    default: {
        float x[4], y[4];
        int n = vectorSize(type());
        toFloats(x, n);
        other.toFloats(y, n);
        for (int i = 0; i < n; ++i)
            if (x[i] != y[i]) return false;
        return true;
    }
    }
}

// Returns -1, 0 or 1 for ordered values and 2 for values that are unequal without an order; the
// wider of the two types decides how both are read.
int compare(const Variable& a, const Variable& b) {
    Type wider = std::max(a.type(), b.type());
    switch (wider) {
    // Null as the wider type compares as equal.
    case Type::Null:
        return 0;
    case Type::Object:
        // An object is equal only to the same object; anything else is unordered, never less or
        // greater.
        return a.isObject() && b.isObject() && a.body() == b.body() ? 0 : 2;
    case Type::Bool:
        return threeWay(int(a.toBool()), int(b.toBool()));
    case Type::Int:
        return threeWay(a.toInt(), b.toInt());
    case Type::HexInt:
        return threeWay(a.toUnsigned(), b.toUnsigned());
    case Type::Float:
        return threeWay(a.toFloat(), b.toFloat());
    case Type::Double:
        return threeWay(a.toDouble(), b.toDouble());
    case Type::Vec2:
    case Type::Vec3:
    case Type::Vec4: {
        float x[4], y[4];
        int n = vectorSize(wider);
        a.toFloats(x, n);
        b.toFloats(y, n);
        for (int i = 0; i < n; ++i)
            if (x[i] != y[i]) return 2;
        return 0;
    }
    case Type::String: {
        // Strings are ordered by plain text, so a non-string operand is compared as its text.
        int c = a.plainText().compare(b.plainText());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default:
        return 2; // arrays and functions are never equal, not even to themselves
    }
}

Variable applyOperator(Operator op, const Variable& a, const Variable& b) {
    switch (op) {
    case Operator::Or:
        // Both operands arrive as values already, so Or and And only combine their truth values;
        // nothing is skipped here.
        return Variable::fromBool(a.toBool() || b.toBool());
    case Operator::And:
        return Variable::fromBool(a.toBool() && b.toBool());
    case Operator::Equal:
        // Exactly one Null makes them unequal at once; two Nulls reach compare and come out equal,
        // unlike in Variable::equals.
        return Variable::fromBool(a.isNull() != b.isNull() ? false : compare(a, b) == 0);
    case Operator::NotEqual:
        return Variable::fromBool(a.isNull() != b.isNull() ? true : compare(a, b) != 0);
    case Operator::Greater:
        // The 2 that compare gives for unordered values makes Greater, Less and LessEqual false.
        return Variable::fromBool(compare(a, b) == 1);
    case Operator::GreaterEqual:
        return Variable::fromBool(compare(a, b) >= 0);
    case Operator::Less:
        return Variable::fromBool(compare(a, b) == -1);
    case Operator::LessEqual: {
        int c = compare(a, b);
        return Variable::fromBool(c == -1 || c == 0);
    }
    case Operator::Add:
    case Operator::Subtract:
    case Operator::Multiply:
    case Operator::Divide:
        return arithmetic(op, a, b);
    case Operator::Index:
        return indexRead(a, b);
    default:
        return Variable();
    }
}

Variable negate(const Variable& value) {
    switch (value.type()) {
    case Type::Bool:
    case Type::Int:
    case Type::HexInt:
        // Bool, Int and HexInt all negate as Int read through toInt; going through uint32_t makes
        // INT32_MIN negate to itself instead of overflowing.
        return Variable::fromInt(int32_t(0u - uint32_t(value.toInt())));
    case Type::Float:
        return Variable::fromFloat(-value.toFloat());
    case Type::Double:
        return Variable::fromDouble(-value.toDouble());
    // Any other type, vectors included, negates to null.
    default:
        return Variable();
    }
}

Variable logicalNot(const Variable& value) { return Variable::fromBool(!value.toBool()); }

} // namespace script
