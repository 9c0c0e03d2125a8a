// Evaluation of expression trees, the run context and the text form of nodes.
//
// Sections: operands - context - nodes - assignment targets - calls - node texts - running.

#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "lumtar/script/expression.h"

namespace script {

// ---- operands ----

void Operand::clear() {
    switch (kind) {
    case Kind::NamePath:
        path.clear();
        break;
    case Kind::Constant: {
        Variable empty;
        constant.swap(empty);
        break;
    }
    case Kind::SubExpression:
        delete expression;
        expression = nullptr;
        break;
    case Kind::Arguments:
        for (Expression* argument : arguments) delete argument;
        arguments.clear();
        break;
    default:
        break;
    }
    kind = Kind::None;
}

void Operand::setName(int nameId) {
    clear();
    kind = Kind::LocalName;
    id = nameId;
}

void Operand::setPath(const std::vector<int>& ids) {
    clear();
    kind = Kind::NamePath;
    path = ids;
    path.push_back(-1);
}

void Operand::setSubExpression(Expression* node) {
    clear();
    kind = Kind::SubExpression;
    expression = node;
}

void Operand::take(Operand& other) {
    clear();
    kind = other.kind;
    id = other.id;
    path.swap(other.path);
    constant.swap(other.constant);
    expression = other.expression;
    arguments.swap(other.arguments);
    other.expression = nullptr;
    other.kind = Kind::None;
}

// ---- context ----

Variable& Context::lookup(int id) {
    for (int i = top; i >= 0; --i) {
        Variable& found = scopes[i].getElement(unsigned(id));
        if (!found.isStaticNull()) return found;
    }
    return Variable::null();
}

Variable& Context::lookupPath(const int* ids) {
    Variable* value = &lookup(ids[0]);
    for (const int* id = ids + 1; *id >= 0 && !value->isStaticNull(); ++id)
        value = &value->getElement(unsigned(*id));
    return *value;
}

Variable& Context::lookupName(const VariableName& name) {
    for (int i = top; i >= 0; --i) {
        Variable& found = scopes[i].getPath(name);
        if (!found.isStaticNull()) return found;
    }
    return Variable::null();
}

Variable& Context::find(int id) {
    for (int i = top; i >= 0; --i) {
        Variable& found = scopes[i].getElement(unsigned(id));
        if (!found.isStaticNull()) return found;
        if (boundaryMask & (1u << i)) break;
    }
    return Variable::null();
}

Variable& Context::findPath(const int* ids) {
    Variable* value = &find(ids[0]);
    for (const int* id = ids + 1; *id >= 0 && !value->isStaticNull(); ++id)
        value = &value->getElement(unsigned(*id));
    return *value;
}

void Context::assignLocal(int id, const Variable& value) {
    Variable& found = find(id);
    if (!found.isStaticNull())
        found.assign(value);
    else
        scopes[top].getOrCreateElement(unsigned(id)).assign(value);
}

Variable& Context::assignPath(const int* ids, const Variable& value) {
    Variable* target = &find(ids[0]);
    if (target->isStaticNull()) target = &scopes[top].getOrCreateElement(unsigned(ids[0]));
    for (const int* id = ids + 1; *id >= 0 && !target->isStaticNull(); ++id)
        target = &target->getOrCreateElement(unsigned(*id));
    target->assign(value);
    return *target;
}

Variable& Context::lookupText(const char* dotted) {
    if (!dotted) return Variable::null();
    const char* rest;
    Variable& first = lookup(VariableName::firstId(dotted, &rest, true));
    return *rest ? first.find(rest + 1) : first;
}

void Context::assignText(const char* dotted, const Variable& value) {
    if (!dotted) return;
    const char* rest;
    Variable& first = find(VariableName::firstId(dotted, &rest, true));
    Variable* target;
    if (first.isStaticNull())
        target = &scopes[top].getOrCreatePath(dotted);
    else
        target = *rest ? &first.getOrCreatePath(rest + 1) : &first;
    target->assign(value);
}

bool Context::pushScope(const Variable& value, bool boundary) {
    if (top >= MaxScopeDepth) {
        std::printf("Error: Too many nested scopes\n");
        return false;
    }
    ++top;
    scopes[top].copyConstruct(value);
    topBit = 1u << top;
    if (boundary) boundaryMask |= topBit;
    return true;
}

void Context::popScope() {
    if (top == 0) return;
    boundaryMask &= ~(1u << top);
    --top;
    topBit = 1u << top;
}

void Context::setExitMode(ExitMode mode, const Variable& value) {
    if (exit == ExitMode::Halt) return;
    if (mode == ExitMode::Return) scopes[ReturnSlot].copyConstruct(value);
    exit = mode;
}

bool Context::enter() {
    if (stepsLeft == 0) return false;
    if (stepsLeft > 0 && --stepsLeft == 0) {
        std::printf("Error: Script ran too long\n");
        return false;
    }
    if (evaluationDepth >= MaxEvaluationDepth) {
        std::printf("Error: Evaluation nested too deeply\n");
        return false;
    }
    ++evaluationDepth;
    return true;
}

// ---- nodes ----

void Expression::evaluateOperand(const Operand& operand, Context& context, Variable& result) {
    switch (operand.kind) {
    case Operand::Kind::LocalName:
        result.copyConstruct(context.lookup(operand.id));
        break;
    case Operand::Kind::NamePath:
        result.copyConstruct(context.lookupPath(operand.path.data()));
        break;
    case Operand::Kind::Constant:
        result.copyConstruct(operand.constant);
        break;
    case Operand::Kind::SubExpression:
        operand.expression->evaluate(result, context);
        break;
    default:
        break;
    }
}

namespace {

// Guards the depth of evaluation; every node takes the discard mark first, so that it never
// reaches a node nested inside.
struct Nesting {
    Context& context;
    bool discard;
    bool entered;
    explicit Nesting(Context& c) : context(c), discard(c.takeDiscard()), entered(c.enter()) {}
    ~Nesting() {
        if (entered) context.leave();
    }
};

void appendToTarget(Variable& target, const Variable& value) {
    if (target.isArray()) {
        target.append(value);
    } else if (target.isNull()) {
        if (target.setArraySize(0)) target.append(value);
    } else if (!target.isObject()) {
        Variable old(target);
        if (target.isReadOnly()) return;
        Variable array;
        array.setArraySize(0);
        array.append(old);
        array.append(value);
        target.assign(array);
    }
}

} // namespace

void Expression::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    switch (code) {
    case Operator::Single:
        evaluateOperand(a, context, result);
        return;
    case Operator::Not: {
        Variable value;
        evaluateOperand(b, context, value);
        result.setBool(!value.toBool());
        return;
    }
    case Operator::Negate: {
        Variable value;
        evaluateOperand(b, context, value);
        Variable negated = negate(value);
        result.swap(negated);
        return;
    }
    default:
        break;
    }
    Variable left, right;
    // Reading a plain name or path to be assigned has no effect, so it is skipped.
    if (code != Operator::Assign || a.kind == Operand::Kind::SubExpression) evaluateOperand(a, context, left);
    evaluateOperand(b, context, right);
    switch (code) {
    case Operator::Assign: {
        Variable& target = getTarget(a, context);
        target.assignTemporary(right);
        if (!nesting.discard) result.copyConstruct(target);
        return;
    }
    case Operator::Append: {
        appendToTarget(getTarget(a, context), right);
        result.swap(right);
        return;
    }
    case Operator::Member: {
        if (b.kind != Operand::Kind::NamePath) {
            result.swap(left);
            return;
        }
        const Variable* value = &left;
        for (const int* id = b.path.data(); *id >= 0 && !value->isStaticNull(); ++id)
            value = &value->getElement(unsigned(*id));
        result.copyConstruct(*value);
        return;
    }
    case Operator::Call: {
        Function* function = left.getFunction();
        if (!function) {
            std::string text;
            a.appendText(text, 0);
            std::printf("Error: %s is not a function\n", text.c_str());
        }
        if (b.kind == Operand::Kind::Arguments) callFunction(result, &b.arguments, function, context);
        return;
    }
    default: {
        if (int(code) > int(Operator::Call)) return;
        Variable value = applyOperator(code, left, right);
        result.swap(value);
        return;
    }
    }
}

void Conditional::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable condition;
    evaluateOperand(a, context, condition);
    evaluateOperand(condition.toBool() ? b : c, context, result);
}

void Block::runStatements(Variable& last, Context& context) {
    // Only a block that returns uses the values of its statements.
    bool discard = exitMode != ExitMode::Return;
    for (Expression* statement : statements) {
        Variable value;
        if (discard) context.discardNextValue();
        statement->evaluate(value, context);
        last.swap(value);
        if (context.exitMode() != ExitMode::None) break;
    }
}

Block::~Block() {
    for (Expression* statement : statements) delete statement;
}

void Block::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable last;
    if (ownScope) {
        Variable scope;
        scope.setType(Type::Object);
        if (!context.pushScope(scope, boundary)) return;
        runStatements(last, context);
        context.popScope();
        result.swap(scope);
    } else {
        runStatements(last, context);
    }
    if (exitMode != ExitMode::None && context.exitMode() == ExitMode::None)
        context.setExitMode(exitMode, last);
}

void ArrayBlock::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable array;
    array.setArraySize(0);
    array.body()->values.reserve(statements.size());
    for (Expression* element : statements) {
        Variable value;
        element->evaluate(value, context);
        array.append(value);
    }
    result.swap(array);
}

Function::Function(Expression* node, int parameterCount, const char* const* parameterNames) {
    ownScope = false;
    exitMode = ExitMode::Return;
    if (node) statements.push_back(node);
    for (int i = 0; i < parameterCount; ++i) parameters.push_back(VariableName::intern(parameterNames[i]));
}

void Function::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable ignored;
    Block::evaluate(ignored, context);
    if (context.exitMode() == ExitMode::Return) result.copyConstruct(context.returnValue());
    context.resetExitMode();
}

// ---- assignment targets ----

namespace {

// One step of an assignment path: nothing is created through a sealed value except at the end.
Variable& pathStep(Variable& value, int id, bool last) {
    return value.isSealed() && !last ? value.getElement(unsigned(id))
                                     : value.getOrCreateElement(unsigned(id));
}

} // namespace

Variable& Expression::getTarget(const Operand& operand, Context& context) {
    switch (operand.kind) {
    case Operand::Kind::LocalName: {
        Variable& found = context.find(operand.id);
        if (!found.isStaticNull()) return found;
        return context.scope(context.depth()).getOrCreateElement(unsigned(operand.id));
    }
    case Operand::Kind::NamePath: {
        const int* ids = operand.path.data();
        Variable* value = &context.find(ids[0]);
        if (value->isStaticNull()) return context.assignPath(ids, Variable());
        for (const int* id = ids + 1; *id >= 0 && !value->isStaticNull(); ++id)
            value = &pathStep(*value, *id, id[1] < 0);
        if (value->isStaticNull()) {
            std::string text;
            for (const int* id = ids; *id >= 0; ++id) {
                if (id != ids) text += '.';
                text += VariableName::getText(unsigned(*id));
            }
            std::printf("Error: Cannot implicitly create variable: %s\n", text.c_str());
        }
        return *value;
    }
    case Operand::Kind::SubExpression: {
        Expression* node = operand.expression;
        if (node->code == Operator::Index && typeid(*node) == typeid(Expression)) {
            // The key is evaluated before any reference into the indexed value is taken: the key
            // expression may change (and reallocate) the object being indexed.
            Variable key;
            evaluateOperand(node->b, context, key);
            Variable& indexed = getTarget(node->a, context);
            if (indexed.isStaticNull()) return indexed;
            if (indexed.isNull() && key.isNumber()) indexed.setArraySize(0);
            if (indexed.isArray() && key.isNumber()) {
                int32_t index = key.toInt();
                if (index < 0) {
                    std::printf("Script Error: Array index %d is out of range\n", index);
                    return Variable::null();
                }
                return indexed.getOrCreateElement(unsigned(index));
            }
            std::string name = key.isString() ? std::string(key.getString()) : key.plainText();
            if (name.empty()) return Variable::null();
            return indexed.getOrCreateMember(name.c_str());
        }
        if (node->code == Operator::Member && typeid(*node) == typeid(Expression)) {
            Variable* value = &getTarget(node->a, context);
            if (node->b.kind == Operand::Kind::NamePath)
                for (const int* id = node->b.path.data(); *id >= 0 && !value->isStaticNull(); ++id)
                    value = &pathStep(*value, *id, id[1] < 0);
            return *value;
        }
        return Variable::null();
    }
    default:
        return Variable::null();
    }
}

VariableName Expression::getVariableName(const Expression* node, Context& context) {
    VariableName name;
    if (!node || typeid(*node) != typeid(Expression)) return name;
    switch (node->code) {
    case Operator::Single:
    case Operator::Assign:
    case Operator::Append:
    case Operator::Index:
    case Operator::Member:
        break;
    default:
        return name;
    }
    const Operand& a = node->a;
    if (a.kind == Operand::Kind::LocalName)
        name.append(a.id);
    else if (a.kind == Operand::Kind::NamePath)
        for (const int* id = a.path.data(); *id >= 0; ++id) name.append(*id);
    else if (a.kind == Operand::Kind::SubExpression)
        name.append(getVariableName(a.expression, context));
    if (node->code == Operator::Index) {
        Variable key;
        evaluateOperand(node->b, context, key);
        if (key.isNumber())
            name.append(int(key.toUnsigned()));
        else
            name.append(key.plainText().c_str());
    } else if (node->code == Operator::Member && node->b.kind == Operand::Kind::NamePath) {
        for (const int* id = node->b.path.data(); *id >= 0; ++id) name.append(*id);
    }
    return name;
}

bool Expression::hasNoAssignment(const Expression* node) {
    while (node) {
        if (node->code == Operator::Assign || node->code == Operator::Append) return false;
        if (node->a.kind == Operand::Kind::SubExpression && !hasNoAssignment(node->a.expression))
            return false;
        if (node->b.kind != Operand::Kind::SubExpression) return true;
        node = node->b.expression;
    }
    return true;
}

// ---- calls ----

void callFunction(Variable& result, const std::vector<Expression*>* arguments, Function* function,
                  Context& context) {
    if (!function) return;
    Variable scope;
    size_t count = arguments ? std::min(arguments->size(), function->parameters.size()) : 0;
    for (size_t i = 0; i < count; ++i) {
        Variable value;
        (*arguments)[i]->evaluate(value, context);
        scope.getOrCreateElement(unsigned(function->parameters[i])).assign(value);
    }
    if (!context.pushScope(scope, false)) return;
    function->evaluate(result, context);
    context.popScope();
}

// ---- node texts ----

namespace {

const char* operatorText(Operator op) {
    static const char* const texts[] = {"",   "=", "[] =", "||", "&&", "==", "!=", ">", ">=", "<",
                                        "<=", "!", "+",    "-",  "-",  "*",  "/",  "",  "."};
    return int(op) < int(std::size(texts)) ? texts[int(op)] : "";
}

int precedence(Operator op) {
    int code = int(op);
    if (code <= 1) return code;
    return code >= 18 ? 16 : code - 1;
}

} // namespace

void Operand::appendText(std::string& out, int parentPrecedence) const {
    switch (kind) {
    case Kind::LocalName:
        out += VariableName::getText(unsigned(id));
        break;
    case Kind::NamePath:
        for (size_t i = 0; path[i] >= 0; ++i) {
            if (i) out += '.';
            out += VariableName::getText(unsigned(path[i]));
        }
        break;
    case Kind::Constant:
        if (constant.isString()) {
            out += '"';
            out += constant.getString();
            out += '"';
        } else {
            out += constant.plainText();
        }
        break;
    case Kind::SubExpression: {
        const Expression* node = expression;
        bool parenthesised = node->code != Operator::Call && precedence(node->code) < parentPrecedence;
        if (parenthesised) out += '(';
        node->appendText(out);
        if (parenthesised) out += ')';
        break;
    }
    default:
        break;
    }
}

void Expression::appendText(std::string& out) const {
    switch (code) {
    case Operator::Single:
        a.appendText(out, 0);
        return;
    case Operator::Not:
        out += '!';
        b.appendText(out, 0);
        return;
    case Operator::Index:
        a.appendText(out, 0);
        out += '[';
        b.appendText(out, 0);
        out += ']';
        return;
    case Operator::Call:
        a.appendText(out, 0);
        out += '(';
        if (b.kind == Operand::Kind::Arguments) {
            for (size_t i = 0; i < b.arguments.size(); ++i) {
                if (i) out += ',';
                b.arguments[i]->appendText(out);
            }
        }
        out += ')';
        return;
    default: {
        int own = precedence(code);
        a.appendText(out, own);
        out += operatorText(code);
        b.appendText(out, own);
        return;
    }
    }
}

std::string Expression::toString() const {
    std::string out;
    appendText(out);
    return out;
}

void Conditional::appendText(std::string& out) const {
    out += '(';
    a.appendText(out, 0);
    out += " ? ";
    b.appendText(out, 0);
    out += " : ";
    c.appendText(out, 0);
    out += ')';
}

void Block::appendText(std::string& out) const {
    out += "{\n";
    for (const Expression* statement : statements) {
        statement->appendText(out);
        out += '\n';
    }
    out += '}';
}

void ArrayBlock::appendText(std::string& out) const {
    out += '[';
    for (size_t i = 0; i < statements.size(); ++i) {
        if (i) out += ", ";
        statements[i]->appendText(out);
    }
    out += ']';
}

void Function::toStringNested(std::string& out, bool withBody) const {
    out += "function(";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i) out += ", ";
        out += VariableName::getText(unsigned(parameters[i]));
    }
    out += ')';
    if (withBody) Block::appendText(out);
}

// ---- running ----

bool runScript(Block* script, Variable& globals, int64_t maxSteps) {
    if (!script) return false;
    if (globals.isStaticNull() || !globals.makeObject()) {
        std::printf("Script Error: Invalid context");
        return false;
    }
    Context context(globals);
    context.limitSteps(maxSteps);
    Variable ignored;
    script->evaluate(ignored, context);
    return !context.isOutOfSteps();
}

} // namespace script
