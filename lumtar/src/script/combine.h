#pragma once
// The arithmetic operators on floating-point numbers, shared by the general operator rules and
// the evaluator's float shortcut so that both give the same value.

#include "lumtar/script/variable.h"

namespace script {

// Floating-point "+", "-", "*" and "/" (division by zero follows IEEE arithmetic).
template <typename T> T combine(Operator op, T x, T y) {
    switch (op) {
    case Operator::Add:
        return x + y;
    case Operator::Subtract:
        return x - y;
    case Operator::Multiply:
        return x * y;
    default:
        return x / y;
    }
}

} // namespace script
