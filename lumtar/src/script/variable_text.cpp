// The text form of values: what "state.save", the console, particle files and comparisons read
// and write. Numbers are formatted as printf's "%g" in the "C" locale whatever the process
// locale is, and NaN is written "nan" without a sign. Containers nested deeper than MaxNesting
// are abbreviated, so a value that contains itself prints in bounded time and space; and once
// the text is as long as a string may be, the containers still open end with "...", since a
// value that holds the same containers many times over would print without end.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lumtar/script/expression.h"
#include "lumtar/script/variable.h"

namespace script {

namespace {

void appendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void appendVector(std::string& out, const Variable& value, int count) {
    float c[4];
    value.toFloats(c, count);
    out += '(';
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        appendNumber(out, c[i]);
    }
    out += ')';
}

void appendText(std::string& out, const Variable& value, int depth, bool quote, int levels, int indent,
                int nesting);

void appendArray(std::string& out, const Variable& value, int depth, int nesting) {
    const Body& body = *value.body();
    if (body.values.empty()) {
        out += "[]";
        return;
    }
    if (depth == 0 || nesting >= MaxNesting) {
        out += "[...]";
        return;
    }
    out += '[';
    for (size_t i = 0; i < body.values.size(); ++i) {
        if (i) out += ", ";
        if (out.size() >= MaxStringLength) {
            out += "...";
            break;
        }
        appendText(out, body.values[i], depth - 1, true, 0, 0, nesting + 1);
    }
    out += ']';
}

void appendObject(std::string& out, const Variable& value, int depth, int levels, int indent, int nesting) {
    const Body& body = *value.body();
    if (body.values.empty()) {
        out += "{}";
        return;
    }
    if (depth == 0 || nesting >= MaxNesting) {
        out += "{...}";
        return;
    }
    struct Member {
        const char* name;
        const Variable* value;
    };
    std::vector<Member> members;
    members.reserve(body.values.size());
    for (size_t i = 0; i < body.values.size(); ++i)
        members.push_back({VariableName::getText(unsigned(body.ids[i])), &body.values[i]});
    std::sort(members.begin(), members.end(),
              [](const Member& a, const Member& b) { return std::strcmp(a.name, b.name) < 0; });
    out += '{';
    for (const Member& member : members) {
        if (out.size() >= MaxStringLength) {
            out += " ...";
            break;
        }
        if (levels > 0) {
            out += '\n';
            out.append(size_t(2 * (indent + 1)), ' ');
        } else {
            out += ' ';
        }
        out += member.name;
        out += " = ";
        appendText(out, *member.value, depth - 1, true, levels - 1, indent + 1, nesting + 1);
    }
    if (levels > 0) {
        out += '\n';
        out.append(size_t(2 * std::max(indent, 0)), ' ');
        out += '}';
    } else {
        out += " }";
    }
}

void appendText(std::string& out, const Variable& value, int depth, bool quote, int levels, int indent,
                int nesting) {
    char buffer[32];
    switch (value.type()) {
    case Type::Null:
        if (!value.isBound()) out += "null";
        break;
    case Type::Bool:
        out += value.asBool() ? "true" : "false";
        break;
    case Type::Int:
        std::snprintf(buffer, sizeof buffer, "%d", value.asInt());
        out += buffer;
        break;
    case Type::HexInt:
        std::snprintf(buffer, sizeof buffer, "%#x", value.asUnsigned());
        out += buffer;
        break;
    case Type::Float:
    case Type::Double:
        appendNumber(out, value.asDouble());
        break;
    case Type::Vec2:
        appendVector(out, value, 2);
        break;
    case Type::Vec3:
        appendVector(out, value, 3);
        break;
    case Type::Vec4:
        appendVector(out, value, 4);
        break;
    case Type::String:
        if (quote) out += '"';
        out += value.getString();
        if (quote) out += '"';
        break;
    case Type::Function:
        if (!value.isBound()) value.getFunction()->appendSignature(out);
        break;
    case Type::Array:
        if (!value.isBound()) appendArray(out, value, depth, nesting);
        break;
    case Type::Object:
        if (!value.isBound()) appendObject(out, value, depth, levels, indent, nesting);
        break;
    }
}

} // namespace

void Variable::appendText(std::string& out, int depth, bool quote, int levels, int indent) const {
    script::appendText(out, *this, depth, quote, levels, indent, 0);
}

std::string Variable::toString(int depth, bool quote, int levels, int indent) const {
    std::string out;
    appendText(out, depth, quote, levels, indent);
    return out;
}

} // namespace script
