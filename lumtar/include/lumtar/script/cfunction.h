#pragma once
// Native script functions: a script::Function whose evaluation calls compiled code. The console
// turns each command into a CFunction<1, Delegate<void(const char*)>> that forwards the text of
// its parameter "x"; the parameter is looked up through the whole scope stack, and a value that
// is not a string is passed as a null text.

#include <cstddef>
#include <utility>

#include "lumtar/script/expression.h"

namespace script {

template <int N, typename Callable> class CFunction : public Function {
public:
    // The parameter names are interned; the callable is copied.
    CFunction(const char* const* parameterNames, const Callable& callable) : callable(callable) {
        for (int i = 0; i < N; ++i) parameters.push_back(VariableName::intern(parameterNames[i]));
    }

    void evaluate(Variable& result, Context& context) override {
        callWith(context, std::make_index_sequence<N>());
        (void)result; // a native function gives null
    }

private:
    template <size_t... I> void callWith(Context& context, std::index_sequence<I...>) {
        callable(context.lookup(parameters[I]).getString()...);
    }

    Callable callable;
};

} // namespace script
