#pragma once
// Expression trees of the script language, their evaluation and the parser that builds them.
//
// Sections: operands - nodes (Expression, Conditional, Block, ArrayBlock, Function) - the run
// context - parsing - running.
//
// A script is a list of expressions; branching is the conditional operator. Evaluation walks the
// tree over a stack of 16 scope slots: slot 0 holds the globals, 1 to 14 pushed scopes (calls and
// block literals), 15 the return value. Names are looked up through every scope (dynamic scoping).
//
// Hostile text cannot exhaust the stack: the parser refuses nesting deeper than MaxParseNesting
// and expression trees taller than MaxExpressionHeight, the evaluator refuses to push past the
// scope stack or to nest evaluation deeper than MaxEvaluationDepth, each with a message. Calls
// nest only 14 deep but may branch, so a short text can still run for ages: a run given a limit
// of steps (nodes evaluated) stops when it is used up.

#include <cstddef>
#include <string>
#include <vector>

#include "lumtar/script/variable.h"

namespace script {

class Expression;
class Context;

constexpr int MaxParseNesting = 200;
constexpr int MaxExpressionHeight = 1000;
constexpr int MaxEvaluationDepth = 4000;
constexpr int ScopeSlots = 16;
constexpr int ReturnSlot = 15;
constexpr int MaxScopeDepth = 14;

enum class ExitMode : int { None = 0, Return = 1, Break = 2, Continue = 3, Halt = 4 };

// One operand of a node: nothing, a name, a name path, a constant, a sub-expression or the
// argument list of a call. The operand owns what it holds. It is three words, so that a node with
// its two operands fills one cache line.
struct Operand {
    enum class Kind : uint8_t {
        None = 0,
        LocalName = 1,
        NamePath = 2,
        Constant = 3,
        SubExpression = 4,
        Arguments = 5
    };
    Kind kind = Kind::None;
    int id = 0; // LocalName

    Operand() {}
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;
    ~Operand() { clear(); }
    void clear();
    void setName(int nameId);
    void setPath(const std::vector<int>& ids);
    // Takes over value, leaving it null.
    void setConstant(Variable& value);
    void setSubExpression(Expression* node);
    // Takes over the argument expressions, leaving list empty.
    void setArguments(std::vector<Expression*>& list);
    // Moves the content of other here, leaving other empty.
    void take(Operand& other);

    // NamePath: the ids, ending with -1.
    const int* path() const { return ids; }
    // Constant.
    const Variable& constant() const { return value; }
    Variable& constant() { return value; }
    // SubExpression.
    Expression* expression() const { return node; }
    // Arguments.
    const std::vector<Expression*>& arguments() const { return *list; }

    // The text of the operand in node texts and messages.
    void appendText(std::string& out, int parentPrecedence) const;

private:
    union {
        Expression* node = nullptr;
        int* ids;
        Variable value;
        std::vector<Expression*>* list;
    };
};

class Expression {
public:
    // Nodes come from the script's node memory (see nodememory.cpp), which keeps freed nodes for
    // the next parse instead of handing them back to the system allocator.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size) noexcept;

    Expression() = default;
    explicit Expression(Operator op) : code(op) {}
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    virtual ~Expression() = default;
    virtual void evaluate(Variable& result, Context& context);
    virtual void appendText(std::string& out) const;
    std::string toString() const;

    // The value of an operand: names are looked up through every scope; objects, arrays and
    // functions are shared, everything else copied.
    static void evaluateOperand(const Operand& operand, Context& context, Variable& result);
    // The variable an assignment to the operand writes, or the static null value.
    static Variable& getTarget(const Operand& operand, Context& context);
    // The name an assignable node designates (empty for other nodes).
    static VariableName getVariableName(const Expression* node, Context& context);
    // False when the node assigns (directly, through operand A or the chain of operand B).
    static bool hasNoAssignment(const Expression* node);

    Operand a, b;
    Operator code = Operator::Single;
    int height = 1; // an upper bound of the tree's height, kept by the parser
};

class Conditional : public Expression {
public:
    void evaluate(Variable& result, Context& context) override;
    void appendText(std::string& out) const override;
    Operand c;
};

class Block : public Expression {
public:
    ~Block() override;
    void evaluate(Variable& result, Context& context) override;
    void appendText(std::string& out) const override;
    // Runs the statements in the current scope, without a scope of its own.
    void runStatements(Variable& last, Context& context);

    std::vector<Expression*> statements;
    bool ownScope = true;
    bool boundary = false;
    ExitMode exitMode = ExitMode::None;
};

class ArrayBlock : public Block {
public:
    void evaluate(Variable& result, Context& context) override;
    void appendText(std::string& out) const override;
};

// A script function, shared by the values that refer to it and deleted with the last of them.
class Function : public Block {
public:
    Function() { ownScope = false; }
    // A function whose only statement is node, returning its value.
    Function(Expression* node, int parameterCount, const char* const* parameterNames);
    void evaluate(Variable& result, Context& context) override;
    void appendText(std::string& out) const override { toStringNested(out, true); }
    void toStringNested(std::string& out, bool withBody) const;
    // "function(a, b)"
    void appendSignature(std::string& out) const { toStringNested(out, false); }

    void addReference() { ++references; }
    void releaseReference() {
        if (--references <= 0) delete this;
    }
    int referenceCount() const { return references; }

    std::vector<int> parameters;

private:
    int references = 0;
};

// The scopes and state of one run.
class Context {
public:
    Context() = default;
    explicit Context(const Variable& globals) { scopes[0].assign(globals); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Variable& lookup(int id);
    Variable& lookupPath(const int* ids);
    Variable& lookupName(const VariableName& name);
    // Like lookup, but stops after the first boundary scope met from the top.
    Variable& find(int id);
    Variable& findPath(const int* ids);
    void assignLocal(int id, const Variable& value);
    Variable& assignPath(const int* ids, const Variable& value);
    Variable& lookupText(const char* dotted);
    void assignText(const char* dotted, const Variable& value);

    // False (with a message) when the scope stack is full.
    bool pushScope(const Variable& value, bool boundary) {
        if (top >= MaxScopeDepth) return refuseScope();
        ++top;
        scopes[top].copyConstruct(value);
        topBit = 1u << top;
        if (boundary) boundaryMask |= topBit;
        return true;
    }
    void popScope() {
        if (top == 0) return;
        boundaryMask &= ~(1u << top);
        --top;
        topBit = 1u << top;
    }
    Variable& scope(int index) { return scopes[index]; }
    int depth() const { return top; }
    Variable& returnValue() { return scopes[ReturnSlot]; }
    ExitMode exitMode() const { return exit; }
    void setExitMode(ExitMode mode, const Variable& value);
    void resetExitMode() {
        if (exit != ExitMode::Halt) exit = ExitMode::None;
    }

    // Evaluation nesting, guarded by the nodes; with a limit of steps, also the steps left.
    bool enter();
    // enter() without a message: false, changing nothing, when the nesting is too deep or the
    // step would use up the limit (the general rules then meet that node and say so).
    bool enterQuietly() {
        if (evaluationDepth >= MaxEvaluationDepth || (stepsLeft >= 0 && stepsLeft <= 1)) return false;
        if (stepsLeft > 0) --stepsLeft;
        ++evaluationDepth;
        return true;
    }
    // At most this many more nodes are evaluated (negative: no limit); then, with a message, none.
    void limitSteps(int64_t steps) { stepsLeft = steps; }
    int64_t stepsRemaining() const { return stepsLeft; }
    bool isOutOfSteps() const { return stepsLeft == 0; }
    void leave() { --evaluationDepth; }
    // Tells the next node evaluated that its value will be thrown away (a statement of a block).
    void discardNextValue() { discardNext = true; }
    // Tells the next node evaluated that the numbers of its tree were already tried (and were
    // not all floats), so that it goes by the general rules at once.
    void skipFloatsNext() { skipFloats = true; }
    bool takeSkipFloats() {
        bool skip = skipFloats;
        skipFloats = false;
        return skip;
    }
    bool takeDiscard() {
        bool discard = discardNext;
        discardNext = false;
        return discard;
    }

private:
    // pushScope on a full stack: says so, false.
    static bool refuseScope();

    Variable scopes[ScopeSlots];
    int top = 0;
    ExitMode exit = ExitMode::None;
    uint32_t boundaryMask = 0;
    uint32_t topBit = 1;
    int evaluationDepth = 0;
    int64_t stepsLeft = -1;
    bool discardNext = false;
    bool skipFloats = false;
};

// Calls function with the arguments evaluated in context; result null without a function.
void callFunction(Variable& result, const std::vector<Expression*>* arguments, Function* function,
                  Context& context);

// ---- parsing ----

// Parses a whole script into holder (deleting what it held). False only for a null text. With
// errorLine, it gets the line of the first error the parse reported, else of where reading stopped
// short of the text's end, counted as an editor counts (from 1, every line feed before it; the
// messages keep their own count, from 0); -1 when the whole text was read.
bool parseScript(Block*& holder, const char* text, int* errorLine = nullptr);
void deleteScript(Block*& holder);
Expression* parseExpressionText(const char* text, bool allowAssignment);
Function* parseFunctionText(const char* text);
Function* makeFunction(const char* body, int parameterCount, const char* const* parameterNames);
Block* parseBlock(const char* start, const char*& cursor, bool allowAssignment, bool allowExit, bool braces);
Expression* parseExpression(const char* start, const char*& cursor, bool allowAssignment, bool allowArrays);
Function* parseFunction(const char* start, const char*& cursor);

// Lexical helpers.
int skipSpace(const char* text);
bool matchKeyword(const char*& cursor, const char* word);
int identifierLength(const char* text);
bool parseLiteral(const char*& cursor, Variable& value);
bool parseName(const char*& cursor, std::vector<int>& ids);
Operator parseBinaryOperator(const char*& cursor);
Operator parseUnaryOperator(const char*& cursor);

// ---- running ----

// Runs a parsed script with globals (made an object) as its global scope. With a limit of steps
// (nodes evaluated), the run stops when it is used up and the result is false.
bool runScript(Block* script, Variable& globals, int64_t maxSteps = -1);

} // namespace script
