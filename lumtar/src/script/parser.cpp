// The script parser: script text to expression trees, without evaluating anything.
//
// Sections: lexical helpers - literals - expressions - blocks and functions - entry points.
//
// Operators are placed by an operator-precedence walk over the right edge of the tree. The codes
// of the operators are their precedences, so "+" binds less tightly than "-", "*" less than "/"
// and "==" less than "!="; data files rely on this order, so it is kept.
//
// Errors print "Error: %s on line %d" (lines counted from 0) and give a null expression. Nesting
// deeper than MaxParseNesting and trees taller than MaxExpressionHeight are refused the same way,
// which bounds the recursion of parsing, evaluation and deletion.
//
// A block in braces that fails leaves the statement that held it ending before its "{" ("a = {"
// is "a =" with nothing after it), and the next statement starts at that "{". Each failed block is
// remembered for the rest of the parse, so that this second reading fails at once: otherwise every
// level of unclosed nesting would parse everything inside it twice.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

#include "lumtar/script/expression.h"

namespace script {

namespace {

// Depth of parseExpression calls now under way on this thread, checked against MaxParseNesting by
// NestingGuard and stored with each failed block.
thread_local int parseNesting = 0;

// Blocks in braces that failed in the parse under way, by the position of their "{".
struct FailedBlock {
    const char* missingBrace; // where the "}" was expected
    int nesting;              // parseNesting when the block was read
    // The flags the block was read with; a later look at the same "{" fails at once only under the
    // same flags and the same nesting.
    bool allowAssignment;
    bool allowExit;
};
// Keyed by the address of the "{", so the entries only mean something while the same text is being
// parsed; ParseCall clears them.
thread_local std::unordered_map<const char*, FailedBlock> failedBlocks;
// How many ParseCall guards are alive on this thread.
thread_local int parseCalls = 0;

// Held by every parse routine; the outermost one forgets the failed blocks when it ends, since
// the next text may lie at the same address.
struct ParseCall {
    ParseCall() { ++parseCalls; }
    ~ParseCall() {
        // Only the outermost call, when the count drops back to 0, clears the map.
        if (--parseCalls == 0 && !failedBlocks.empty()) failedBlocks.clear();
    }
};

// The end of the text and the characters that close what an expression may stand in.
bool endsExpression(char c) {
    switch (c) {
    case 0:
    case ')':
    case ',':
    case ':':
    case ';':
    case ']':
    case '}':
        return true;
    default:
        return false;
    }
}

// Form feeds and vertical tabs do not count as white space here.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c); }
// Value of a hexadecimal digit, or -1 for any other character, which callers use as the end of the
// digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* skipWhite(const char* p) {
    while (isSpace(*p)) ++p;
    return p;
}

// Where the first error of a whole script's parse was found (parseScript clears it).
thread_local const char* firstError = nullptr;

// Counts the newlines after start and before at, giving a 0-based line; a newline at start itself
// is not counted.
int lineAt(const char* start, const char* at) {
    int line = 0;
    for (const char* p = start + 1; p < at; ++p) line += *p == '\n';
    return line;
}

void reportError(const char* start, const char* at, const char* message) {
    // Only the first error of a parse is remembered, while every error is still printed.
    if (!firstError) firstError = at;
    std::printf("Error: %s on line %d\n", message, lineAt(start, at));
}

// A number as the C library's strtod reads it in the "C" locale: optional sign, decimal or
// hexadecimal digits, exponent, "inf" and "nan"; false when nothing is accepted.
bool readNumber(const char*& cursor, double& value) {
    const char* p = cursor;
    bool negative = false;
    // The sign is taken here because from_chars accepts no "+"; e.g. "-2.5" reads 2.5 and is
    // negated at the end.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    const char* end = p;
    // Finds how far a number could reach (letters, digits, dots, and a sign right after an
    // exponent letter) so from_chars gets a bounded range; "1e-5x" reaches past the x, but
    // from_chars stops after the 5.
    while (isIdentifierChar(*end) || *end == '.' ||
           ((*end == '+' || *end == '-') && end > p &&
            (end[-1] == 'e' || end[-1] == 'E' || end[-1] == 'p' || end[-1] == 'P')))
        ++end;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // from_chars in hex form takes no "0x", so the digits start after it, and a sign there is
        // rejected because strtod would not read one.
        auto result = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc() && p[2] != '-' && p[2] != '+') {
            cursor = result.ptr;
        } else {
            // e.g. "0xg" gives 0 with the cursor left on the "x".
            value = 0; // only the "0" before the "x" is a number
            cursor = p + 1;
        }
    } else {
        auto result = std::from_chars(p, end, value, std::chars_format::general);
        // Out of range: a last exponent that is not negative gives HUGE_VAL as strtod would, and
        // any other case gives 0; e.g. "1e400" is infinite and "1e-400" is 0.
        if (result.ec == std::errc::result_out_of_range) {
            // strtod gives infinity on overflow and zero on underflow
            bool huge = false;
            for (const char* e = p; e < result.ptr; ++e)
                if (*e == 'e' || *e == 'E') huge = e[1] != '-';
            value = huge ? HUGE_VAL : 0.0;
        } else if (result.ec != std::errc()) {
            return false;
        }
        cursor = result.ptr;
    }
    if (negative) value = -value;
    return true;
}

// The digits after "0x" or "#", as strtoll with radix 16 reads them; the low 32 bits are kept.
bool readHex(const char*& cursor, uint32_t& value) {
    // As with strtoll, leading white space, a sign and a second "0x" are accepted; parseLiteral
    // has already stepped past the first "0x" or "#".
    const char* p = skipWhite(cursor);
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0) p += 2;
    if (hexDigit(*p) < 0) return false;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; hexDigit(*p) >= 0; ++p) {
        // Once another digit could push the value past INT64_MAX, later digits are still consumed
        // but only mark overflow.
        if (magnitude > (uint64_t(INT64_MAX) >> 4))
            overflow = true;
        else
            magnitude = magnitude * 16 + uint64_t(hexDigit(*p));
    }
    int64_t result;
    // Overflow saturates to INT64_MIN or INT64_MAX as strtoll does, and only the low 32 bits are
    // kept: "-1" gives 0xFFFFFFFF, and so does "1FFFFFFFF".
    if (overflow || magnitude > uint64_t(INT64_MAX))
        result = negative ? INT64_MIN : INT64_MAX;
    else
        result = negative ? -int64_t(magnitude) : int64_t(magnitude);
    value = uint32_t(uint64_t(result));
    cursor = p;
    return true;
}

bool readString(const char*& cursor, Variable& value) {
    char quote = *cursor;
    // The string ends at the next matching quote, so a backslash cannot escape the quote; an
    // unclosed string fails and leaves the cursor where it was.
    const char* close = std::strchr(cursor + 1, quote);
    if (!close) return false;
    std::string_view raw(cursor + 1, size_t(close - cursor - 1));
    // Without a backslash the text is used as it stands.
    if (raw.find('\\') == std::string_view::npos) {
        Variable text = Variable::joinedString(raw, {});
        value.swap(text);
        cursor = close + 1;
        return true;
    }
    std::string text;
    text.reserve(size_t(close - cursor));
    for (const char* p = cursor + 1; p < close; ++p) {
        if (*p == '\\' && p + 1 < close) {
            char next = p[1];
            if (next == 'n' || next == 't' || next == '\\') {
                text += next == 'n' ? '\n' : (next == 't' ? '\t' : '\\');
                ++p;
                continue;
            }
        }
        text += *p;
    }
    value.setString(text.data(), text.size());
    cursor = close + 1;
    return true;
}

bool readVector(const char*& cursor, Variable& value) {
    // Reads "(" then 2 to 4 numbers separated by commas, with one trailing comma allowed, so "(1,
    // 2,)" is a Vec2; one number or anything else fails, and the "(" is then read as a group.
    const char* p = skipWhite(cursor + 1);
    double numbers[4];
    int count = 0;
    // readNumber skips no white space itself; skipWhite has run before each call.
    if (!readNumber(p, numbers[count++])) return false;
    for (;;) {
        p = skipWhite(p);
        if (*p == ')') break;
        if (*p != ',') return false;
        p = skipWhite(p + 1);
        if (*p == ')') break;
        // A fifth number fails the whole vector.
        if (count == 4 || !readNumber(p, numbers[count++])) return false;
    }
    if (count < 2) return false;
    float c[4];
    // Numbers are read as double and narrowed to float.
    for (int i = 0; i < count; ++i) c[i] = float(numbers[i]);
    if (count == 2)
        value.setVec2(c[0], c[1]);
    else if (count == 3)
        value.setVec3(c[0], c[1], c[2]);
    else
        value.setVec4(c[0], c[1], c[2], c[3]);
    cursor = p + 1;
    return true;
}

// Counts one more nesting level for the guard's lifetime; the destructor undoes it even when ok is
// false, so the count stays balanced.
struct NestingGuard {
    bool ok;
    NestingGuard() : ok(++parseNesting <= MaxParseNesting) {}
    ~NestingGuard() { --parseNesting; }
};

} // namespace

// ---- lexical helpers ----

int skipSpace(const char* text) {
    const char* p = text;
    for (;;) {
        if (isSpace(*p)) {
            ++p;
        } else if (p[0] == '/' && p[1] == '/') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return int(p - text);
        }
    }
}

bool matchKeyword(const char*& cursor, const char* word) {
    size_t length = std::strlen(word);
    // The word must not go on as an identifier, so "returned" does not match "return".
    if (std::strncmp(cursor, word, length) != 0 || isIdentifierChar(cursor[length])) return false;
    cursor += length;
    return true;
}

int identifierLength(const char* text) {
    // Identifiers start with a letter or "_" and go on with letters, digits and "_".
    if (!isLetter(*text)) return 0;
    int length = 1;
    while (isIdentifierChar(text[length])) ++length;
    return length;
}

// Reads a dotted name such as "a.b.c" into its interned parts in ids; false when no identifier
// starts at the cursor.
bool parseName(const char*& cursor, std::vector<int>& ids) {
    int length = identifierLength(cursor);
    if (!length) return false;
    ids.push_back(VariableName::intern(std::string_view(cursor, size_t(length))));
    cursor += length;
    while (*cursor == '.') {
        ++cursor;
        length = identifierLength(cursor);
        if (!length) continue; // a "." without a name is consumed and adds nothing
        ids.push_back(VariableName::intern(std::string_view(cursor, size_t(length))));
        cursor += length;
    }
    return true;
}

// One look at the first character decides among the operators; the longer of two that share it
// wins ("<=" before "<"), and "=" alone is assignment.
Operator parseBinaryOperator(const char*& cursor) {
    // The cursor moves only when an operator is recognized; Single means none and leaves it in
    // place, e.g. for a lone "|" or "&".
    auto take = [&](size_t length, Operator op) {
        cursor += length;
        return op;
    };
    const char next = cursor[1];
    switch (cursor[0]) {
    case '|':
        return next == '|' ? take(2, Operator::Or) : Operator::Single;
    case '&':
        return next == '&' ? take(2, Operator::And) : Operator::Single;
    case '=':
        return next == '=' ? take(2, Operator::Equal) : take(1, Operator::Assign);
    case '!':
        return next == '=' ? take(2, Operator::NotEqual) : Operator::Single;
    case '>':
        return next == '=' ? take(2, Operator::GreaterEqual) : take(1, Operator::Greater);
    case '<':
        return next == '=' ? take(2, Operator::LessEqual) : take(1, Operator::Less);
    case '+':
        return take(1, Operator::Add);
    case '-':
        return take(1, Operator::Subtract);
    case '*':
        return take(1, Operator::Multiply);
    case '/':
        return take(1, Operator::Divide);
    default:
        return Operator::Single;
    }
}

Operator parseUnaryOperator(const char*& cursor) {
    if (*cursor == '-') {
        ++cursor;
        return Operator::Negate;
    }
    // "!=" is left for parseBinaryOperator.
    if (*cursor == '!' && cursor[1] != '=') {
        ++cursor;
        return Operator::Not;
    }
    return Operator::Single;
}

// ---- literals ----

bool parseLiteral(const char*& cursor, Variable& value) {
    const char* p = cursor;
    char c = *p;
    if (c == '"' || c == '\'') return readString(cursor, value);
    // A "(" is a literal only when readVector accepts it.
    if (c == '(') return readVector(cursor, value);
    // Only lower-case "0x" and "#" make a HexInt; "0X1F" goes on to readNumber and becomes the
    // Float 31.
    if ((c == '0' && p[1] == 'x') || c == '#') {
        p += c == '#' ? 1 : 2;
        uint32_t hex;
        if (!readHex(p, hex)) return false;
        value.setUnsigned(hex);
        cursor = p;
        return true;
    }
    // Every decimal number, integral or not, becomes a Float; a "-" starts one only when a number
    // follows directly, so "- 5" is not a literal.
    if (c == '-' || isDigit(c)) {
        double number;
        if (!readNumber(p, number)) return false;
        value.setFloat(float(number));
        cursor = p;
        return true;
    }
    // Both the lower-case and the capitalized spelling are accepted.
    if (matchKeyword(p, "true") || matchKeyword(p, "True")) {
        value.setBool(true);
        cursor = p;
        return true;
    }
    if (matchKeyword(p, "false") || matchKeyword(p, "False")) {
        value.setBool(false);
        cursor = p;
        return true;
    }
    return false;
}

// ---- expressions ----

namespace {

// What may come next in an expression.
constexpr unsigned ExpectOperator = 1;
constexpr unsigned ExpectUnary = 2;
constexpr unsigned ExpectOperand = 4;
constexpr unsigned ExpectBlock = 8;
constexpr unsigned ExpectAssign = 16;
constexpr unsigned ExpectFunction = 32;
constexpr unsigned ExpectPostfix = 64;
// These bits make up the expect mask in run; a mask of 0 lets nothing more join the expression.
constexpr unsigned ExpectArray = 128;

// The node stack of one expression, kept on a list shared by the expressions being parsed: an
// inner expression is parsed (and its stack emptied) while the outer one waits, so each stack is
// the part of the list above where it began, and parsing allocates no stack of its own.
class NodeStack {
public:
    // base is where this stack begins on the shared list.
    NodeStack() : list(shared()), base(list.size()) {}
    // Drops whatever this stack still holds, restoring the list for the expression that waits
    // outside.
    ~NodeStack() { list.resize(base); }
    Expression* back() const { return list.back(); }
    size_t size() const { return list.size() - base; }
    Expression* operator[](size_t i) const { return list[base + i]; }
    void resize(size_t n) { list.resize(base + n); }
    void push_back(Expression* node) { list.push_back(node); }
    // The count is ignored: the stack is always left holding just node.
    void assign(size_t, Expression* node) {
        list.resize(base);
        list.push_back(node);
    }

private:
    static std::vector<Expression*>& shared() {
        thread_local std::vector<Expression*> nodes;
        return nodes;
    }
    std::vector<Expression*>& list;
    size_t base;
};

// The parts of a name being read.
std::vector<int>& nameParts() {
    thread_local std::vector<int> ids;
    ids.clear();
    return ids;
}

// Builds one expression tree at the cursor; the stack holds the rightmost path from the root,
// which is where each new operand or operator attaches.
struct ExpressionParser {
    // start is the beginning of the whole text, used only for line numbers; cursor is the caller's
    // own pointer and moves as input is taken.
    const char* start;
    const char*& cursor;
    bool allowAssignment;
    // Owned by the parser until run hands it out; the destructor deletes whatever a failed parse
    // leaves.
    Expression* root = nullptr;
    NodeStack stack; // the right edge of the tree, root first
    // Counts the operator nodes created; together with tallestOperand it bounds the height checked
    // against MaxExpressionHeight.
    int nodes = 0;
    int tallestOperand = 0;
    bool failed = false;

    ExpressionParser(const char* s, const char*& c, bool assign)
        : start(s), cursor(c), allowAssignment(assign) {}
    ~ExpressionParser() { delete root; }

    void fail(const char* at, const char* message) {
        reportError(start, at, message);
        failed = true;
    }

    bool tooTall(const char* at) {
        // Checked before every token, so a long chain of operators fails once nodes plus the
        // tallest operand reach the limit.
        if (nodes + tallestOperand < MaxExpressionHeight) return false;
        fail(at, "Expression too complex");
        return true;
    }

    void place(Operand& operand, int height) {
        // The first operand makes a Single root that holds it in a; every later one fills the b of
        // the node at the end of the right edge.
        if (!root) {
            root = new Expression();
            root->a.take(operand);
            stack.assign(1, root);
            ++nodes;
        } else {
            stack.back()->b.take(operand);
        }
        tallestOperand = std::max(tallestOperand, height);
    }

    void placeNode(Expression* node) {
        Operand operand;
        operand.setSubExpression(node);
        place(operand, node->height);
    }

    void push(Expression* node, int precedence) {
        ++nodes;
        Expression* current = stack.back();
        // A plain Single root (not a subclass such as Block) only holds an operand: the new node
        // takes that operand and replaces it.
        if (current->code == Operator::Single && typeid(*current) == typeid(Expression)) {
            node->a.take(current->a);
            delete current;
            root = node;
            stack.assign(1, node);
            return;
        }
        int i = int(stack.size()) - 1;
        // Climbs the right edge while nodes there have a code at least the new one's, so equal
        // codes group to the left and a lower code climbs higher; "a - b + c" is (a - b) + c,
        // while "a + b - c" is a + (b - c).
        while (i >= 0) {
            Operator code = stack[size_t(i)]->code;
            // An incoming node of precedence 1 stops below an Assign node rather than climbing
            // over it.
            if (precedence == 1 && code == Operator::Assign) break;
            if (int(code) < precedence) break;
            --i;
        }
        if (i >= 0) {
            // The new node takes the parent's right operand as its left one and becomes the
            // parent's right operand, ending the right edge.
            Expression* parent = stack[size_t(i)];
            node->a.take(parent->b);
            parent->b.setSubExpression(node);
            stack.resize(size_t(i) + 1);
            stack.push_back(node);
        } else {
            // Nothing stopped the climb: the whole tree becomes the new node's left operand.
            node->a.setSubExpression(root);
            root = node;
            stack.assign(1, node);
        }
    }

    // A unary node is hung at the end of the right edge; the operand read next fills its b.
    void attachUnary(Operator op) {
        ++nodes;
        Expression* node = new Expression(op);
        if (!root) {
            root = node;
            stack.assign(1, node);
        } else {
            stack.back()->b.setSubExpression(node);
            stack.push_back(node);
        }
    }

    bool readArguments(const char*& p, std::vector<Expression*>& arguments) {
        p = skipWhite(p);
        // At most 8 arguments are read; a comma after an argument is skipped when present.
        for (int i = 0; i < 8; ++i) {
            p = skipWhite(p);
            if (*p == ')') {
                ++p;
                return true;
            }
            // Arguments may not assign but may be array literals.
            Expression* argument = parseExpression(start, p, false, true);
            if (!argument) {
                fail(p, "-");
                return false;
            }
            arguments.push_back(argument);
            tallestOperand = std::max(tallestOperand, argument->height);
            p = skipWhite(p);
            if (*p == ',') ++p;
        }
        if (*p == ')') ++p;
        return true;
    }

    bool readArray(const char*& p, std::vector<Expression*>& elements) {
        for (;;) {
            // skipSpace lets comments stand between elements.
            p += skipSpace(p);
            if (*p == ']') {
                ++p;
                return true;
            }
            // The end of the text closes the array as "]" would.
            if (!*p) return true;
            Expression* element = parseExpression(start, p, false, true);
            if (!element) {
                fail(p, "Expected expression");
                return false;
            }
            elements.push_back(element);
            tallestOperand = std::max(tallestOperand, element->height);
            p += skipSpace(p);
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p == ']') {
                ++p;
                return true;
            }
            if (!*p) return true;
            fail(p, "Expected ]");
            return false;
        }
    }

    Expression* run(bool allowArrays) {
        // A statement may start with a unary operator, an operand or a block, and with an array or
        // an assignment only when the caller allows them; a function is accepted only after "=" or
        // "[]=".
        unsigned expect = ExpectUnary | ExpectOperand | ExpectBlock | (allowAssignment ? ExpectAssign : 0) |
                          (allowArrays ? ExpectArray : 0);
        while (!failed && !tooTall(cursor)) {
            cursor = skipWhite(cursor);
            char c = *cursor;
            // The terminator or comment is left under the cursor for the caller.
            if (endsExpression(c) || (c == '/' && (cursor[1] == '/' || cursor[1] == '*'))) break;

            if (expect & ExpectOperand) {
                Operand operand;
                Variable literal;
                if (parseLiteral(cursor, literal)) {
                    operand.setConstant(literal);
                    place(operand, 1);
                    // After a literal only an operator may follow, so "5 = x" fails at the "=".
                    expect = ExpectOperator;
                    continue;
                }
                if (expect & ExpectFunction) {
                    const char* before = cursor;
                    if (Function* function = parseFunction(start, cursor)) {
                        literal.setFunction(function);
                        operand.setConstant(literal);
                        place(operand, function->height + 1);
                        expect = 0;
                        continue;
                    }
                    if (cursor != before) continue; // a failed literal: go on after the word "function"
                }
                std::vector<int>& ids = nameParts();
                if (parseName(cursor, ids)) {
                    if (ids.size() == 1)
                        operand.setName(ids[0]);
                    else
                        operand.setPath(ids);
                    place(operand, 1);
                    // A name keeps the permission to assign or take an array and adds operators
                    // and the postfix forms ".", "[" and "(".
                    expect = (expect & (ExpectAssign | ExpectArray)) | ExpectOperator | ExpectPostfix;
                    continue;
                }
            }

            // "x[] = v" appends: only spaces and tabs may stand between the brackets, and there
            // must already be something on the left.
            if ((expect & ExpectAssign) && c == '[' && root) {
                const char* p = cursor + 1;
                while (*p == ' ' || *p == '\t') ++p;
                if (*p == ']') {
                    p = skipWhite(p + 1);
                    if (*p == '=') {
                        cursor = p + 1;
                        push(new Expression(Operator::Append), int(Operator::Append));
                        expect = ExpectUnary | ExpectOperand | ExpectBlock | ExpectFunction | ExpectArray |
                                 (expect & ExpectAssign);
                        continue;
                    }
                }
            }

            if (expect & ExpectPostfix) {
                // Member and index steps keep expect as it is, so chains such as "a.b[0](1)" go
                // on.
                if (c == '.') {
                    const char* p = cursor + 1;
                    std::vector<int>& ids = nameParts();
                    if (!parseName(p, ids)) {
                        fail(p, "Expected variable name");
                        break;
                    }
                    cursor = p;
                    // A member step is pushed at Index's precedence, binding as tightly as "[ ]".
                    Expression* node = new Expression(Operator::Member);
                    node->b.setPath(ids);
                    push(node, int(Operator::Index));
                    continue;
                }
                if (c == '[') {
                    const char* p = cursor + 1;
                    // The index expression may neither assign nor be an array literal.
                    Expression* index = parseExpression(start, p, false, false);
                    if (!index) {
                        fail(p, "Invalid subtext");
                        break;
                    }
                    p += skipSpace(p);
                    if (*p != ']') {
                        delete index;
                        fail(p, "Expected ']'");
                        break;
                    }
                    cursor = p + 1;
                    Expression* node = new Expression(Operator::Index);
                    node->b.setSubExpression(index);
                    tallestOperand = std::max(tallestOperand, index->height);
                    push(node, int(Operator::Index));
                    continue;
                }
                if (c == '(') {
                    const char* p = cursor + 1;
                    std::vector<Expression*> arguments;
                    if (!readArguments(p, arguments)) {
                        for (Expression* argument : arguments) delete argument;
                        break;
                    }
                    cursor = p;
                    Expression* node = new Expression(Operator::Call);
                    node->b.setArguments(arguments);
                    push(node, int(Operator::Call));
                    // After a call the expression may go on with operators and more postfix forms.
                    expect = ExpectOperator | ExpectPostfix | (expect & (ExpectAssign | ExpectArray));
                    continue;
                }
            }

            if ((expect & ExpectBlock) && c == '{') {
                const char* p = cursor;
                if (Block* block = parseBlock(start, p, true, false, true)) {
                    // A block read as the value of an assignment, as in "a = { ... }", is marked
                    // as a boundary.
                    if (root && stack.back()->code == Operator::Assign) block->boundary = true;
                    cursor = p;
                    placeNode(block);
                    // Nothing may join a block, function or conditional: a following operator or
                    // "?" is an error.
                    expect = 0;
                    continue;
                }
            }

            if ((expect & ExpectArray) && c == '[') {
                const char* p = cursor + 1;
                std::vector<Expression*> elements;
                if (!readArray(p, elements)) {
                    for (Expression* element : elements) delete element;
                    break;
                }
                cursor = p;
                ArrayBlock* array = new ArrayBlock;
                array->statements.swap(elements);
                // The height uses the tallest operand of the whole expression so far, which covers
                // every element.
                array->height = tallestOperand + 1;
                placeNode(array);
                expect = ExpectOperator;
                continue;
            }

            // A group is read wherever no other rule took the "(": after an operand it takes that
            // operand's place, and only an operator may follow it.
            if (c == '(') {
                const char* p = cursor + 1;
                // The group takes the caller's assignment rule but no array literal at its top.
                Expression* inner = parseExpression(start, p, allowAssignment, false);
                if (!inner) {
                    fail(p, "-");
                    break;
                }
                p += skipSpace(p);
                if (*p != ')') {
                    delete inner;
                    fail(p, "Missing ')'");
                    break;
                }
                cursor = p + 1;
                placeNode(inner);
                expect = ExpectOperator;
                continue;
            }

            if (c == '?') {
                if (!(expect & ExpectOperator)) {
                    fail(cursor, "Unexpected ?");
                    break;
                }
                const char* p = cursor + 1;
                // Neither branch may assign, but either may be an array literal.
                Expression* whenTrue = parseExpression(start, p, false, true);
                if (!whenTrue) {
                    fail(p, "Expected expression");
                    break;
                }
                p += skipSpace(p);
                if (*p != ':') {
                    delete whenTrue;
                    fail(p, "Expected a ':'");
                    break;
                }
                ++p;
                Expression* whenFalse = parseExpression(start, p, false, true);
                if (!whenFalse) {
                    delete whenTrue;
                    fail(p, "Expected expression");
                    break;
                }
                cursor = p;
                Conditional* conditional = new Conditional;
                conditional->b.setSubExpression(whenTrue);
                conditional->c.setSubExpression(whenFalse);
                tallestOperand = std::max({tallestOperand, whenTrue->height, whenFalse->height});
                // Pushed at Assign's precedence, so the operators before "?" that push lets it
                // climb become its condition in a.
                push(conditional, int(Operator::Assign));
                expect = 0;
                continue;
            }

            if (expect & ExpectUnary) {
                Operator unary = parseUnaryOperator(cursor);
                if (unary != Operator::Single) {
                    attachUnary(unary);
                    // A unary operator must be followed by an operand: "- -a" fails, though "--5"
                    // is the negation of the literal -5.
                    expect = ExpectOperand;
                    continue;
                }
            }

            const char* p = cursor;
            Operator op = parseBinaryOperator(p);
            // No operator here ends the expression, which is how statements follow one another
            // without ";".
            if (op == Operator::Single) break;
            if (op == Operator::Assign && !(expect & ExpectAssign)) {
                fail(cursor, "Unexpected '='");
                break;
            }
            // This also catches a binary operator at the very start, e.g. "* a".
            if (!(expect & ExpectOperator) || !root) {
                fail(cursor, "Unexpected operator");
                break;
            }
            cursor = p;
            push(new Expression(op), int(op));
            // After "=" the right side may be anything a statement may be, plus a function, and
            // may assign again, as in "a = b = 1"; after "+" and "*" an array literal may follow
            // for joining and repeating.
            if (op == Operator::Assign)
                expect =
                    ExpectUnary | ExpectOperand | ExpectBlock | ExpectFunction | ExpectArray | ExpectAssign;
            else if (op == Operator::Add || op == Operator::Multiply)
                expect = ExpectUnary | ExpectOperand | ExpectArray;
            else
                expect = ExpectUnary | ExpectOperand;
        }
        if (failed || !root) return nullptr;
        // An upper bound on the tree's height: every operator node counted once on top of the
        // tallest operand.
        root->height = nodes + tallestOperand + 1;
        Expression* result = root;
        // Released so the parser's destructor does not delete it.
        root = nullptr;
        return result;
    }
};

} // namespace

Expression* parseExpression(const char* start, const char*& cursor, bool allowAssignment, bool allowArrays) {
    ParseCall call;
    const char* begin = cursor;
    NestingGuard guard;
    // Nesting that is too deep is refused before anything is read; the guard still unwinds the
    // count.
    if (!guard.ok) {
        reportError(start, cursor, "Nesting too deep");
        return nullptr;
    }
    ExpressionParser parser(start, cursor, allowAssignment);
    Expression* result = parser.run(allowArrays);
    // On failure the caller's cursor goes back to where this expression began.
    if (!result) cursor = begin;
    return result;
}

// ---- blocks and functions ----

Block* parseBlock(const char* start, const char*& cursor, bool allowAssignment, bool allowExit, bool braces) {
    ParseCall call;
    // skipSpace lets comments stand before a block.
    const char* p = cursor + skipSpace(cursor);
    const char* open = p;
    if (braces) {
        if (*p != '{') return nullptr;
        auto failed = failedBlocks.find(open);
        // The same "{" failed before under the same nesting and flags: its error is repeated at
        // the place first found, without reading the block again.
        if (failed != failedBlocks.end() && failed->second.nesting == parseNesting &&
            failed->second.allowAssignment == allowAssignment && failed->second.allowExit == allowExit) {
            reportError(start, failed->second.missingBrace, "Missing '}'");
            return nullptr;
        }
        ++p;
    }
    Block* block = new Block;
    ExitMode mode = ExitMode::None;
    int keep = -1; // statements still kept after an exit word; -1 for all
    int tallest = 0;
    for (;;) {
        for (;;) {
            p += skipSpace(p);
            // Empty statements and the ";" between statements are skipped.
            if (*p != ';') break;
            ++p;
        }
        // Without braces, a "}" also stops the block, as does the end of the text.
        if (!*p || *p == '}') break;
        // Only the first exit word counts; after one, those words are read as names.
        if (allowExit && mode == ExitMode::None) {
            if (matchKeyword(p, "continue"))
                mode = ExitMode::Continue;
            else if (matchKeyword(p, "return"))
                mode = ExitMode::Return;
            else if (matchKeyword(p, "break"))
                mode = ExitMode::Break;
            else if (matchKeyword(p, "halt"))
                mode = ExitMode::Halt;
            if (mode != ExitMode::None) {
                // "return" keeps the one statement after it as its value; the other words keep
                // none.
                keep = mode == ExitMode::Return ? 1 : 0;
                continue;
            }
        }
        Expression* statement = parseExpression(start, p, allowAssignment, false);
        // A statement that fails ends the block where it stands; with braces that is then reported
        // as a missing "}" unless a "}" is there.
        if (!statement) break;
        if (keep != 0) {
            block->statements.push_back(statement);
            tallest = std::max(tallest, statement->height);
            if (keep > 0) --keep;
        } else {
            // Statements past what the exit word keeps are still parsed, so their errors are
            // found, but then dropped.
            delete statement;
        }
    }
    p += skipSpace(p);
    if (braces) {
        if (*p != '}') {
            delete block;
            reportError(start, p, "Missing '}'");
            // Remembered so that the second reading of this "{" as the next statement fails at
            // once.
            failedBlocks[open] = {p, parseNesting, allowAssignment, allowExit};
            return nullptr;
        }
        ++p;
    }
    block->exitMode = mode;
    block->height = tallest + 1;
    cursor = p;
    return block;
}

Function* parseFunction(const char* start, const char*& cursor) {
    const char* p = cursor;
    // Not the keyword: nullptr with the cursor unchanged, so the caller can try other readings.
    if (!matchKeyword(p, "function")) return nullptr;
    // From here on the word "function" stays consumed even on failure, which run uses to go on
    // after it.
    cursor = p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '(') {
        std::printf("Error: Function expects parameter list\n");
        return nullptr;
    }
    ++p;
    std::vector<int> parameters;
    for (;;) {
        p = skipWhite(p);
        if (*p == ')') {
            ++p;
            break;
        }
        int length = identifierLength(p);
        if (!length) {
            std::printf("Error: Expected parameter name\n");
            return nullptr;
        }
        // At most 19 parameters are accepted.
        if (parameters.size() == 19) {
            std::printf("Error: unction has too many arguments");
            return nullptr;
        }
        parameters.push_back(VariableName::intern(std::string_view(p, size_t(length))));
        p = skipWhite(p + length);
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == ')') {
            ++p;
            break;
        }
        std::printf("Error: Expected ')'\n");
        return nullptr;
    }
    p = skipWhite(p);
    // The body must be a braced block and may use exit words; its statements, exit mode and height
    // move into the Function.
    Block* body = parseBlock(start, p, true, true, true);
    if (!body) {
        std::printf("Error: Expected block\n");
        return nullptr;
    }
    Function* function = new Function;
    function->statements.swap(body->statements);
    function->exitMode = body->exitMode;
    function->height = body->height;
    function->parameters.swap(parameters);
    delete body;
    cursor = p;
    return function;
}

// ---- entry points ----

bool parseScript(Block*& holder, const char* text, int* errorLine) {
    // The old script in holder is deleted first, even when text is null.
    delete holder;
    holder = nullptr;
    // Stays -1 unless an error or unread text is found.
    if (errorLine) *errorLine = -1;
    if (!text) return false;
    const char* cursor = text;
    firstError = nullptr;
    // Without braces parseBlock never returns null, so the block used below is always there.
    Block* block = parseBlock(text, cursor, true, false, false);
    if (errorLine) {
        const char* rest = cursor + skipSpace(cursor);
        // The first reported error wins, otherwise the first text left unread; this line is
        // 1-based, unlike the printed ones.
        if (const char* at = firstError ? firstError : *rest ? rest : nullptr)
            *errorLine = 1 + int(std::count(text, at, '\n'));
    }
    // ownScope is cleared on the script's top block.
    block->ownScope = false;
    holder = block;
    return true;
}

// The holder is cleared too, so a later parseScript into it cannot delete the block twice.
void deleteScript(Block*& holder) {
    delete holder;
    holder = nullptr;
}

Expression* parseExpressionText(const char* text, bool allowAssignment) {
    if (!text) return nullptr;
    const char* cursor = text;
    // The whole text is the base for line numbers; the expression may not be an array literal at
    // its top.
    return parseExpression(text, cursor, allowAssignment, false);
}

Function* parseFunctionText(const char* text) {
    if (!text) return nullptr;
    const char* cursor = text;
    return parseFunction(text, cursor);
}

Function* makeFunction(const char* body, int parameterCount, const char* const* parameterNames) {
    // A null or empty body gives no function at all.
    if (!body || !*body) return nullptr;
    const char* cursor = body;
    // Parsed without braces and without exit words; text after the point where parsing stopped is
    // not reported here.
    Block* block = parseBlock(body, cursor, true, false, false);
    // The parameter count and names go to the Function constructor as given.
    Function* function = new Function(nullptr, parameterCount, parameterNames);
    function->statements.swap(block->statements);
    function->height = block->height;
    delete block;
    return function;
}

} // namespace script
