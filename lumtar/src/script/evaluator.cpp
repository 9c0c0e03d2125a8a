// Evaluation of expression trees, the run context and the text form of nodes.
//
// Sections: operands - context - nodes - assignment targets - calls - node texts - running.

#include <algorithm>
#include <cstdio>
#include <new>
#include <cstring>
#include <typeinfo>

#include "lumtar/script/expression.h"
#include "script/combine.h"
#include "script/nodememory.h"

namespace script {

// ---- operands ----

void Operand::clear() {
    // Releases whatever the current kind owns before the operand is reused or destroyed; every
    // setter and take call this first, so the old payload is never leaked or freed twice.
    switch (kind) {
    case Kind::NamePath: {
        // Counts the entries including the -1 terminator, matching the size setPath allocated: for
        // ids {4, 7, -1} count ends at 3, so 3 * sizeof(int) bytes go back with the same size they
        // were taken with.
        size_t count = 1;
        while (ids[count - 1] >= 0) ++count;
        freeNodeMemory(ids, count * sizeof(int));
        break;
    }
    case Kind::Constant:
        // The constant was built in place by placement new, so it is destroyed explicitly rather
        // than deleted.
        value.~Variable();
        break;
    case Kind::SubExpression:
        delete node;
        break;
    case Kind::Arguments:
        // The operand owns the argument nodes as well as the vector holding them.
        for (Expression* argument : *list) delete argument;
        delete list;
        break;
    default:
        break;
    }
    // Resets the shared pointer word as well as the kind, so a later clear or take finds nothing
    // to free.
    node = nullptr;
    kind = Kind::None;
}

void Operand::setName(int nameId) {
    clear();
    kind = Kind::LocalName;
    id = nameId;
}

void Operand::setPath(const std::vector<int>& path) {
    clear();
    // One extra int holds the -1 terminator that every path walk stops at; an empty path stores
    // only the terminator.
    ids = static_cast<int*>(allocateNodeMemory((path.size() + 1) * sizeof(int)));
    std::copy(path.begin(), path.end(), ids);
    ids[path.size()] = -1;
    kind = Kind::NamePath;
}

void Operand::setConstant(Variable& constant) {
    clear();
    new (&value) Variable();
    // Takes the caller's value by swapping, leaving the argument holding a default Variable.
    value.swap(constant);
    kind = Kind::Constant;
}

void Operand::setSubExpression(Expression* expression) {
    clear();
    kind = Kind::SubExpression;
    node = expression;
}

void Operand::setArguments(std::vector<Expression*>& arguments) {
    clear();
    list = new std::vector<Expression*>();
    // Takes the caller's nodes and leaves its vector empty; from here on clear deletes them.
    list->swap(arguments);
    kind = Kind::Arguments;
}

void Operand::take(Operand& other) {
    clear();
    kind = other.kind;
    id = other.id;
    // A constant lives in the operand's own storage, so it must be moved and the source destroyed;
    // every other kind is a single word that can simply be copied.
    if (kind == Kind::Constant) {
        new (&value) Variable();
        value.swap(other.value);
        other.value.~Variable();
    } else {
        node = other.node; // the same word for every other kind
    }
    // The source is left as None so its own clear or destruction frees nothing that now belongs to
    // this operand.
    other.node = nullptr;
    other.kind = Kind::None;
}

// ---- context ----

Variable& Context::lookup(int id) {
    // Reading searches from the innermost scope outwards through every scope, ignoring boundaries;
    // the first value that is not the static null wins.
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

// Unlike lookup, the search stops after the first scope whose boundary bit is set: with top 3 and
// bit 2 set, scopes 3 and 2 are searched and 1 and 0 are not, so assignment never reaches names
// outside that boundary.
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

// An existing visible variable is overwritten; otherwise the name is created in the innermost
// scope.
void Context::assignLocal(int id, const Variable& value) {
    Variable& found = find(id);
    if (!found.isStaticNull())
        found.assign(value);
    else
        scopes[top].getOrCreateElement(unsigned(id)).assign(value);
}

// Only the first name is looked up within the boundary; when it is missing it is created in the
// innermost scope, and each later step is created as needed before the value is assigned at the
// end.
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
    // firstId leaves rest pointing just past the first segment; rest + 1 skips the one separating
    // character, so for "a.b.c" the remainder looked up inside a is "b.c".
    Variable& first = lookup(VariableName::firstId(dotted, &rest, true));
    return *rest ? first.find(rest + 1) : first;
}

void Context::assignText(const char* dotted, const Variable& value) {
    if (!dotted) return;
    const char* rest;
    Variable& first = find(VariableName::firstId(dotted, &rest, true));
    Variable* target;
    // An unknown first name creates the whole dotted text as a path in the innermost scope.
    if (first.isStaticNull())
        target = &scopes[top].getOrCreatePath(dotted);
    else
        target = *rest ? &first.getOrCreatePath(rest + 1) : &first;
    target->assign(value);
}

// Returns false so that a caller can give up and return its result in one step.
bool Context::refuseScope() {
    std::printf("Error: Too many nested scopes\n");
    return false;
}

void Context::setExitMode(ExitMode mode, const Variable& value) {
    // Halt cannot be replaced by any later mode.
    if (exit == ExitMode::Halt) return;
    // A return value is kept in the reserved slot, where returnValue reads it after the body has
    // finished.
    if (mode == ExitMode::Return) scopes[ReturnSlot].copyConstruct(value);
    exit = mode;
}

bool Context::enter() {
    // A count of exactly zero is refused silently, so the message below is printed only once, on
    // the step that used up the last unit; a negative count is never decremented and so sets no
    // limit. With stepsLeft 1, this call prints the error and every later call returns false
    // without printing.
    if (stepsLeft == 0) return false;
    if (stepsLeft > 0 && --stepsLeft == 0) {
        std::printf("Error: Script ran too long\n");
        return false;
    }
    if (evaluationDepth >= MaxEvaluationDepth) {
        std::printf("Error: Evaluation nested too deeply\n");
        return false;
    }
    // Depth grows only when entry succeeds; Nesting calls leave only in that case, keeping enter
    // and leave paired.
    ++evaluationDepth;
    return true;
}

// ---- nodes ----

void Expression::evaluateOperand(const Operand& operand, Context& context, Variable& result) {
    // Arguments and None leave result as it was.
    switch (operand.kind) {
    case Operand::Kind::LocalName:
        result.copyConstruct(context.lookup(operand.id));
        break;
    case Operand::Kind::NamePath:
        result.copyConstruct(context.lookupPath(operand.path()));
        break;
    case Operand::Kind::Constant:
        result.copyConstruct(operand.constant());
        break;
    case Operand::Kind::SubExpression:
        operand.expression()->evaluate(result, context);
        break;
    default:
        break;
    }
}

namespace {

// Whether reading the operand only looks something up (it runs nothing that could change a
// value).
bool readsNothingElse(const Operand& operand) {
    // Names and constants only look a value up, and nothing else can change it meanwhile.
    return operand.kind != Operand::Kind::SubExpression && operand.kind != Operand::Kind::Arguments;
}

// The value of an operand as evaluateOperand gives it, read in place for names and constants
// (the caller must not change anything before it has used it), otherwise made in temporary.
const Variable& readOperand(const Operand& operand, Context& context, Variable& temporary) {
    // The returned reference may point into a scope, so it stays valid only until something
    // assigns or reallocates that scope.
    switch (operand.kind) {
    case Operand::Kind::LocalName:
        return context.lookup(operand.id);
    case Operand::Kind::NamePath:
        return context.lookupPath(operand.path());
    case Operand::Kind::Constant:
        return operand.constant();
    case Operand::Kind::SubExpression:
        operand.expression()->evaluate(temporary, context);
        return temporary;
    default:
        return temporary;
    }
}

// Always copies, even for a name, so that evaluating the other operand afterwards cannot change
// the value already read.
const Variable& copyOperand(const Operand& operand, Context& context, Variable& temporary) {
    Expression::evaluateOperand(operand, context, temporary);
    return temporary;
}

bool isArithmetic(Operator op) {
    return op == Operator::Add || op == Operator::Subtract || op == Operator::Multiply ||
           op == Operator::Divide;
}

// Arithmetic over floats without temporary values: the value of a tree of "+", "-", "*" and "/"
// whose leaves are float constants and names holding floats (not bound) is the float the general
// rules give. Reading such a tree changes nothing, so when a leaf is anything else the attempt
// is given up (false) and the general rules take the tree from the start.
bool floatOfNode(const Expression& node, Context& context, float& out);

// A nested node: counts towards the nesting limit as its evaluation would.
[[gnu::noinline]] bool floatOfNested(const Expression& node, Context& context, float& out) {
    // A nested node that is not arithmetic ends the whole attempt. When it is arithmetic, it takes
    // the same entry as a real evaluation, and leave balances it.
    if (!isArithmetic(node.code) || !context.enterQuietly()) return false;
    bool found = floatOfNode(node, context, out);
    context.leave();
    return found;
}

// Leaves are read here, in the caller; only nested nodes take a call of their own.
[[gnu::always_inline]] inline bool floatOfOperand(const Operand& operand, Context& context, float& out) {
    const Variable* value;
    switch (operand.kind) {
    case Operand::Kind::Constant:
        value = &operand.constant();
        break;
    case Operand::Kind::LocalName:
        value = &context.lookup(operand.id);
        break;
    case Operand::Kind::NamePath:
        value = &context.lookupPath(operand.path());
        break;
    case Operand::Kind::SubExpression:
        // Only nested nodes cost a call, which stays out of line so the leaf reading above can be
        // inlined.
        return floatOfNested(*operand.expression(), context, out);
    default:
        return false;
    }
    // Any leaf that is not a plain float, an integer constant for instance, stops the attempt; the
    // general rules then work out the value.
    if (!value->isPlainFloat()) return false;
    out = value->plainFloat();
    return true;
}

bool floatOfNode(const Expression& node, Context& context, float& out) {
    float x, y;
    // A is read before B; if A succeeds and B fails, the steps A's nested nodes took are given
    // back by the caller.
    if (!floatOfOperand(node.a, context, x) || !floatOfOperand(node.b, context, y)) return false;
    out = combine(node.code, x, y);
    return true;
}

// The value of an operand to be combined by the general rules, read in place where possible (see
// readOperand); a tree whose floats were already tried is told so.
const Variable& readAfterFloats(const Operand& operand, Context& context, Variable& temporary,
                                bool floatsTried) {
    // The subtree was already covered by this node's float attempt, so the next node evaluated is
    // told not to try again.
    if (floatsTried && operand.kind == Operand::Kind::SubExpression) context.skipFloatsNext();
    return readOperand(operand, context, temporary);
}

// Guards the depth of evaluation; every node takes the discard mark first, so that it never
// reaches a node nested inside.
struct Nesting {
    Context& context;
    bool discard;
    bool skipFloats;
    bool entered;
    explicit Nesting(Context& c)
        : context(c), discard(c.takeDiscard()), skipFloats(c.takeSkipFloats()), entered(c.enter()) {}
    ~Nesting() {
        if (entered) context.leave();
    }
};

void appendToTarget(Variable& target, const Variable& value) {
    // An array grows by one value, and a null becomes an empty array first. Any other value that
    // is not an object becomes a two-element array of the old and new values, so 5 appended with 6
    // gives [5, 6]. An object, or a read-only value, is left unchanged.
    if (target.isArray()) {
        target.append(value);
    } else if (target.isNull()) {
        if (target.setArraySize(0)) target.append(value);
    } else if (!target.isObject()) {
        // The old value is copied before the target is replaced by the new array.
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
    // The operators with two operands (and the index) read their operands in place where nothing
    // can change them before the operator is applied: B always, A when B is a name or a constant.
    constexpr uint32_t twoOperands = 0x3b7f8; // codes 3 to 10, 12, 13, 15, 16 and 17
    // The range check keeps the shift inside the 32-bit mask; a set bit selects the two-operand
    // path.
    if (unsigned(code) < 32 && (twoOperands >> unsigned(code) & 1)) {
        // Arithmetic is tried over floats first, once for the whole tree below.
        bool floatsTried = isArithmetic(code);
        if (floatsTried && !nesting.skipFloats) {
            // The nested nodes take their steps as their evaluations would; a failed attempt gives
            // them back, since the general rules then evaluate those nodes.
            const int64_t steps = context.stepsRemaining();
            float value;
            if (floatOfNode(*this, context, value)) {
                result.setFloat(value);
                return;
            }
            context.limitSteps(steps);
        }
        Variable left, right;
        // When A is copied below, it is evaluated through copyOperand, which does not pass through
        // readAfterFloats, so the skip mark is set here instead.
        if (floatsTried && a.kind == Operand::Kind::SubExpression && !readsNothingElse(b))
            context.skipFloatsNext();
        // When B is a plain read, A can be read in place. Otherwise A is copied first: in x + (x =
        // 2), A keeps x's old value even though B then assigns x.
        const Variable& l = readsNothingElse(b) ? readAfterFloats(a, context, left, floatsTried)
                                                : copyOperand(a, context, left);
        const Variable& r = readAfterFloats(b, context, right, floatsTried);
        Variable value = applyOperator(code, l, r);
        result.swap(value);
        return;
    }
    switch (code) {
    case Operator::Single:
        evaluateOperand(a, context, result);
        return;
    case Operator::Not: {
        Variable value;
        // Unary operators keep their single operand in B.
        result.setBool(!readOperand(b, context, value).toBool());
        return;
    }
    case Operator::Negate: {
        Variable value;
        Variable negated = negate(readOperand(b, context, value));
        result.swap(negated);
        return;
    }
    default:
        break;
    }
    Variable left, right;
    // Reading a plain name or path to be assigned has no effect, so it is skipped; so is the
    // lookup of a member's name, whose value is not used.
    if (code != Operator::Assign || a.kind == Operand::Kind::SubExpression) evaluateOperand(a, context, left);
    if (code != Operator::Member || !readsNothingElse(b)) evaluateOperand(b, context, right);
    switch (code) {
    case Operator::Assign: {
        // The target is taken only after the right side has run, so a reference into a container
        // is not held across an evaluation that might reallocate it.
        Variable& target = getTarget(a, context);
        target.assignTemporary(right);
        // A statement whose value will be thrown away skips the copy of the assigned value.
        if (!nesting.discard) result.copyConstruct(target);
        return;
    }
    case Operator::Append: {
        appendToTarget(getTarget(a, context), right);
        // The value of an append is the appended value, not the grown target.
        result.swap(right);
        return;
    }
    case Operator::Member: {
        // Without a name path, the member expression is simply the value of A.
        if (b.kind != Operand::Kind::NamePath) {
            result.swap(left);
            return;
        }
        const Variable* value = &left;
        // A missing member yields the static null, and the result becomes a copy of it.
        for (const int* id = b.path(); *id >= 0 && !value->isStaticNull(); ++id)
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
        // callFunction returns at once for a null function, so after the error message nothing
        // runs. Without an argument list, result is left untouched.
        if (b.kind == Operand::Kind::Arguments) callFunction(result, &b.arguments(), function, context);
        return;
    }
    default:
        return;
    }
}

void Conditional::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable condition;
    evaluateOperand(a, context, condition);
    // Only the chosen branch is evaluated.
    evaluateOperand(condition.toBool() ? b : c, context, result);
}

namespace {

// The statements in order, each one's value becoming last, until one sets an exit mode. Only a
// block that returns uses the values of its statements. A last of the caller's own, out of the
// script's reach, takes a statement's value directly while it holds nothing.
[[gnu::always_inline]] inline void runInOrder(const std::vector<Expression*>& statements, ExitMode exitMode,
                                              Variable& last, bool ownLast, Context& context) {
    // Only a returning block uses its statements' values, so every statement in any other block is
    // marked to discard its value.
    bool discard = exitMode != ExitMode::Return;
    for (Expression* statement : statements) {
        if (discard) context.discardNextValue();
        // A null, flag-free last of the caller's own can take the statement's value directly;
        // otherwise a temporary is used and swapped in.
        if (ownLast && last.isNull() && !last.flags()) {
            statement->evaluate(last, context);
        } else {
            Variable value;
            statement->evaluate(value, context);
            last.swap(value);
        }
        // The statement that set the exit mode stays as last.
        if (context.exitMode() != ExitMode::None) break;
    }
}

} // namespace

void Block::runStatements(Variable& last, Context& context) {
    // Here last belongs to the caller and may be reachable by the script, so it is never written
    // directly.
    runInOrder(statements, exitMode, last, false, context);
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
        // A refused scope leaves result untouched and sets no exit mode.
        if (!context.pushScope(scope, boundary)) return;
        runInOrder(statements, exitMode, last, true, context);
        context.popScope();
        // A scoped block's value is the scope object holding its variables, not the value of its
        // last statement.
        result.swap(scope);
    } else {
        runInOrder(statements, exitMode, last, true, context);
    }
    // The block's own exit mode, carrying the last value, is set only when no statement has
    // already set one, so an inner return or halt takes precedence.
    if (exitMode != ExitMode::None && context.exitMode() == ExitMode::None)
        context.setExitMode(exitMode, last);
}

void ArrayBlock::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    Variable array;
    array.setArraySize(0);
    // Each element is evaluated in order, and none is marked to discard its value.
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
    // Parameter names are interned in order; callFunction uses these ids as the keys of the
    // argument scope.
    for (int i = 0; i < parameterCount; ++i) parameters.push_back(VariableName::intern(parameterNames[i]));
}

// The body runs as a block, without a scope of its own: the call pushed the argument scope.
void Function::evaluate(Variable& result, Context& context) {
    Nesting nesting(context);
    if (!nesting.entered) return;
    // With ownScope set, the body pushes its own scope and its block value is not used.
    if (ownScope) {
        Variable ignored;
        Block::evaluate(ignored, context);
    } else {
        // The body takes a level of nesting and a step, as a block evaluated on its own would (the
        // marks for the next node were taken above).
        if (context.enter()) {
            Variable last;
            runInOrder(statements, exitMode, last, true, context);
            if (exitMode != ExitMode::None && context.exitMode() == ExitMode::None)
                context.setExitMode(exitMode, last);
            context.leave();
        }
    }
    // result is filled only from a Return; with any other exit mode it is left as it was.
    if (context.exitMode() == ExitMode::Return) result.copyConstruct(context.returnValue());
    context.resetExitMode();
}

// ---- assignment targets ----

namespace {

// One step of an assignment path: nothing is created through a sealed value except at the end.
Variable& pathStep(Variable& value, int id, bool last) {
    // Through a sealed value a path can only read existing members, except at its last step: with
    // a sealed, a.b.c needs b to exist already.
    return value.isSealed() && !last ? value.getElement(unsigned(id))
                                     : value.getOrCreateElement(unsigned(id));
}

} // namespace

Variable& Expression::getTarget(const Operand& operand, Context& context) {
    switch (operand.kind) {
    case Operand::Kind::LocalName: {
        Variable& found = context.find(operand.id);
        if (!found.isStaticNull()) return found;
        // A missing name is created in the innermost scope.
        return context.scope(context.depth()).getOrCreateElement(unsigned(operand.id));
    }
    case Operand::Kind::NamePath: {
        const int* ids = operand.path();
        Variable* value = &context.find(ids[0]);
        // An unknown first name creates the whole path, holding a default value, and returns its
        // end.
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
        Expression* node = operand.expression();
        // The typeid test excludes derived nodes, such as conditionals and blocks, even when their
        // code matches.
        if (node->code == Operator::Index && typeid(*node) == typeid(Expression)) {
            // The key is evaluated before any reference into the indexed value is taken: the key
            // expression may change (and reallocate) the object being indexed.
            Variable key;
            evaluateOperand(node->b, context, key);
            Variable& indexed = getTarget(node->a, context);
            if (indexed.isStaticNull()) return indexed;
            // Indexing a null with a number turns it into an array, so with key 3 the target
            // becomes an array and element 3 is returned.
            if (indexed.isNull() && key.isNumber()) indexed.setArraySize(0);
            if (indexed.isArray() && key.isNumber()) {
                int32_t index = key.toInt();
                if (index < 0) {
                    std::printf("Script Error: Array index %d is out of range\n", index);
                    return Variable::null();
                }
                return indexed.getOrCreateElement(unsigned(index));
            }
            // Any other key is used as a member name by its text, so key "x" on an array gives
            // member "x".
            std::string name = key.isString() ? std::string(key.getString()) : key.plainText();
            // An empty name gives the static null.
            if (name.empty()) return Variable::null();
            return indexed.getOrCreateMember(name.c_str());
        }
        if (node->code == Operator::Member && typeid(*node) == typeid(Expression)) {
            Variable* value = &getTarget(node->a, context);
            // Without a name path, the target is A's target itself.
            if (node->b.kind == Operand::Kind::NamePath)
                for (const int* id = node->b.path(); *id >= 0 && !value->isStaticNull(); ++id)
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
    // Only plain Expression nodes with the codes below yield a name; any other node yields an
    // empty one.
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
    // A's names come first, so Member(Index(a, 2), b) gives a, 2, b.
    const Operand& a = node->a;
    if (a.kind == Operand::Kind::LocalName)
        name.append(a.id);
    else if (a.kind == Operand::Kind::NamePath)
        for (const int* id = a.path(); *id >= 0; ++id) name.append(*id);
    else if (a.kind == Operand::Kind::SubExpression)
        name.append(getVariableName(a.expression(), context));
    if (node->code == Operator::Index) {
        Variable key;
        // The key is evaluated here, so any effects it has happen during name resolution.
        evaluateOperand(node->b, context, key);
        if (key.isNumber())
            name.append(int(key.toUnsigned()));
        else
            name.append(key.plainText().c_str());
    } else if (node->code == Operator::Member && node->b.kind == Operand::Kind::NamePath) {
        for (const int* id = node->b.path(); *id >= 0; ++id) name.append(*id);
    }
    return name;
}

bool Expression::hasNoAssignment(const Expression* node) {
    // B is followed in this loop and A by recursion, and the walk ends when B is not a
    // subexpression.
    while (node) {
        if (node->code == Operator::Assign || node->code == Operator::Append) return false;
        if (node->a.kind == Operand::Kind::SubExpression && !hasNoAssignment(node->a.expression()))
            return false;
        if (node->b.kind != Operand::Kind::SubExpression) return true;
        node = node->b.expression();
    }
    return true;
}

// ---- calls ----

void callFunction(Variable& result, const std::vector<Expression*>* arguments, Function* function,
                  Context& context) {
    if (!function) return;
    Variable scope;
    // Only as many arguments as there are parameters are evaluated: in f(1, 2, 3) with two
    // parameters, the third is never run, and parameters without an argument stay unset.
    size_t count = arguments ? std::min(arguments->size(), function->parameters.size()) : 0;
    for (size_t i = 0; i < count; ++i) {
        Variable value;
        (*arguments)[i]->evaluate(value, context);
        scope.getOrCreateElement(unsigned(function->parameters[i])).assign(value);
    }
    // The argument scope is not a boundary. If it is refused, result is left untouched.
    if (!context.pushScope(scope, false)) return;
    function->evaluate(result, context);
    context.popScope();
}

// ---- node texts ----

namespace {

const char* operatorText(Operator op) {
    static const char* const texts[] = {"",   "=", "[] =", "||", "&&", "==", "!=", ">", ">=", "<",
                                        "<=", "!", "+",    "-",  "-",  "*",  "/",  "",  "."};
    // Indexed by operator code; any code past the table gives an empty text.
    return int(op) < int(std::size(texts)) ? texts[int(op)] : "";
}

int precedence(Operator op) {
    int code = int(op);
    // Codes 0 and 1 keep their value, codes 2 to 17 drop by one (5 gives 4), and 18 or more give
    // 16.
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
        for (size_t i = 0; ids[i] >= 0; ++i) {
            if (i) out += '.';
            out += VariableName::getText(unsigned(ids[i]));
        }
        break;
    case Kind::Constant:
        if (value.isString()) {
            out += '"';
            out += value.getString();
            out += '"';
        } else {
            out += value.plainText();
        }
        break;
    case Kind::SubExpression: {
        // A child whose precedence is lower than its parent's is wrapped in parentheses; equal
        // precedence is not, and a call never is.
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
            for (size_t i = 0; i < b.arguments().size(); ++i) {
                if (i) out += ',';
                // Each argument is a whole expression, written without a precedence threshold.
                b.arguments()[i]->appendText(out);
            }
        }
        out += ')';
        return;
    default: {
        int own = precedence(code);
        // Both sides are given this operator's precedence as the threshold their children must
        // meet.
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
    // The body is written in the block form, one statement per line.
    if (withBody) Block::appendText(out);
}

// ---- running ----

bool runScript(Block* script, Variable& globals, int64_t maxSteps) {
    if (!script) return false;
    // The globals must be convertible to an object, since they form the outermost scope.
    if (globals.isStaticNull() || !globals.makeObject()) {
        std::printf("Script Error: Invalid context");
        return false;
    }
    Context context(globals);
    context.limitSteps(maxSteps);
    Variable ignored;
    script->evaluate(ignored, context);
    // The run counts as successful unless it ran out of steps.
    return !context.isOutOfSteps();
}

} // namespace script
