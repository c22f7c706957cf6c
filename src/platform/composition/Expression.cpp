/*
 * Compiles expression text into a list of postfix instructions and runs that list on a small stack
 * of doubles. ExpressionParser walks the text by recursive descent, one method per precedence
 * level, and emits an instruction as soon as its operands have been emitted. While emitting, it
 * tracks how deep the stack will get, and evaluate() relies on that figure instead of checking
 * bounds. Names are resolved to slots, function ids or curve pointers during parsing, so
 * evaluation does no lookups.
 */
#include "platform/composition/Expression.h"

#include "platform/composition/Easing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fm::composition {

// A name already present keeps its index, and new names go at the end, so slots compiled into
// earlier expressions stay valid as the table grows.
int VariableTable::add(const QString& name)
{
    const int existing = indexOf(name);
    if (existing >= 0) {
        return existing;
    }
    names_.push_back(name);
    return static_cast<int>(names_.size()) - 1;
}

namespace {

// The id travels as a plain int in Instruction::index and is cast back in evaluate(). Ease has no
// row in kFunctions: parseCall() picks it when the name is a timing curve.
enum class Fn {
    Min,
    Max,
    Clamp,
    Mix,
    Range,
    Step,
    Smoothstep,
    Abs,
    Floor,
    Ceil,
    Fract,
    Sqrt,
    Sin,
    Cos,
    Tan,
    Exp,
    Log,
    Sign,
    Atan2,
    Pow,
    Mod,
    Rand,
    Ease
};

// Both argument limits are inclusive. callFunction() reads its arguments without checking, so
// minArgs must cover every argument it reads unconditionally.
struct FunctionInfo {
    const char* name;
    Fn id;
    int minArgs;
    int maxArgs;
};

constexpr std::array<FunctionInfo, 22> kFunctions {{
    {"min", Fn::Min, 2, 8},
    {"max", Fn::Max, 2, 8},
    {"clamp", Fn::Clamp, 3, 3},
    {"mix", Fn::Mix, 3, 3},
    {"range", Fn::Range, 3, 3},
    {"step", Fn::Step, 2, 2},
    {"smoothstep", Fn::Smoothstep, 3, 3},
    {"abs", Fn::Abs, 1, 1},
    {"floor", Fn::Floor, 1, 1},
    {"ceil", Fn::Ceil, 1, 1},
    {"fract", Fn::Fract, 1, 1},
    {"sqrt", Fn::Sqrt, 1, 1},
    {"sin", Fn::Sin, 1, 1},
    {"cos", Fn::Cos, 1, 1},
    {"tan", Fn::Tan, 1, 1},
    {"exp", Fn::Exp, 1, 1},
    {"log", Fn::Log, 1, 1},
    {"sign", Fn::Sign, 1, 1},
    {"atan2", Fn::Atan2, 2, 2},
    {"pow", Fn::Pow, 2, 2},
    {"mod", Fn::Mod, 2, 2},
    {"rand", Fn::Rand, 1, 2},
}};

// A well-mixed hash of the arguments into 0..1, so "rand(i)" gives every slot its own
// stable value and templates stay deterministic.
double hashToUnit(double a, double b)
{
    // Arguments are rounded to steps of 1/4096 before hashing, so tiny floating-point differences
    // usually do not change the result: 0.0001 rounds to step 0 and hashes like 0.
    auto bits = [](double v) {
        const auto q = static_cast<int64_t>(std::llround(v * 4096.0));
        return static_cast<uint64_t>(q);
    };
    uint64_t h = bits(a) * 0x9E3779B97F4A7C15ull ^ (bits(b) + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    // The top 53 bits fit a double exactly, so the result can be 0 but stays below 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// An empty or reversed interval turns into a step at a, which avoids dividing by zero: range(3, 5,
// 5) is 0 and range(5, 5, 5) is 1. A template whose duration is 0 thus jumps straight to its end.
double rangeOf(double x, double a, double b)
{
    if (b <= a) {
        return x >= a ? 1.0 : 0.0;
    }
    return std::clamp((x - a) / (b - a), 0.0, 1.0);
}

} // namespace

// Each successful parse method leaves code that adds exactly one value to the stack; the operand
// counts given to pushOp() depend on that. The parser keeps references to the text and the table,
// so both must outlive it, and parse() moves the result out, so an instance serves one call.
class ExpressionParser {
public:
    ExpressionParser(const QString& text, const VariableTable& variables)
        : text_(text)
        , variables_(variables)
    { }

    std::optional<Expression> parse(QString* error)
    {
        parseTernary();
        skipSpace();
        // The grammar stops at the first character it cannot use, so leftovers are caught here: "1
        // 2" fails with "unexpected '2'" at column 3.
        if (error_.isEmpty() && pos_ < text_.size()) {
            fail(QStringLiteral("unexpected '%1'").arg(text_[pos_]));
        }
        if (!error_.isEmpty()) {
            if (error) {
                *error
                    = QStringLiteral("%1 at column %2 of \"%3\"").arg(error_).arg(errorPos_ + 1).arg(text_);
            }
            return std::nullopt;
        }
        out_.maxDepth_ = maxDepth_;
        return std::move(out_);
    }

private:
    using Op = Expression::Op;

    void skipSpace()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace()) {
            ++pos_;
        }
    }
    // Skips spaces even when the token does not match. Near the end of the text mid() returns a
    // shorter string, which simply compares unequal. The match is a bare prefix test, so callers
    // must try a longer token before a shorter one that begins it.
    bool accept(const char* token)
    {
        skipSpace();
        const QLatin1String t(token);
        if (text_.mid(pos_, t.size()) == t) {
            pos_ += t.size();
            return true;
        }
        return false;
    }
    void fail(const QString& message)
    {
        // The first error wins. Callers may carry on for a few steps after a nested failure, and
        // their follow-up messages would hide the real cause and its column.
        if (error_.isEmpty()) {
            error_ = message;
            errorPos_ = pos_;
        }
    }
    // Besides emitting the instruction, this replays its effect on the stack depth. For "1 + 2 *
    // 3" the depth runs 1, 2, 3, 2, 1, so maxDepth_ becomes 3. A wrong popped count here would
    // make evaluate() size its stack wrongly.
    void pushOp(Op code, int popped, int pushed = 1, int index = 0, double value = 0, int arity = 0)
    {
        Expression::Instruction ins;
        ins.code = code;
        ins.index = index;
        ins.value = value;
        ins.arity = static_cast<unsigned char>(arity);
        out_.ops_.push_back(ins);
        depth_ += pushed - popped;
        maxDepth_ = std::max(maxDepth_, depth_);
    }

    void parseTernary()
    {
        // Template files may come from anywhere: bound the recursion, not the stack.
        if (++nesting_ > kMaxNesting) {
            fail(QStringLiteral("nested too deeply"));
            --nesting_;
            return;
        }
        parseTernaryBody();
        --nesting_;
    }
    // Both branches go back through parseTernary(), so "a ? b : c ? d : e" groups as a ? b : (c ?
    // d : e). There are no jumps: condition and both branches are emitted in order, and Select
    // reduces the three values to one.
    void parseTernaryBody()
    {
        parseOr();
        if (accept("?")) {
            parseTernary();
            if (!accept(":")) {
                fail(QStringLiteral("expected ':'"));
                return;
            }
            parseTernary();
            pushOp(Op::Select, 3);
        }
    }
    void parseOr()
    {
        parseAnd();
        while (error_.isEmpty() && accept("||")) {
            parseAnd();
            pushOp(Op::Or, 2);
        }
    }
    void parseAnd()
    {
        parseComparison();
        while (error_.isEmpty() && accept("&&")) {
            parseComparison();
            pushOp(Op::And, 2);
        }
    }
    void parseComparison()
    {
        parseSum();
        // Two-character operators come first. With "<" ahead of "<=", the text "a <= b" would
        // match "<" and then fail on "=".
        static const std::array<std::pair<const char*, Op>, 6> ops {{
            {"<=", Op::LessEqual},
            {">=", Op::GreaterEqual},
            {"==", Op::Equal},
            {"!=", Op::NotEqual},
            {"<", Op::Less},
            {">", Op::Greater},
        }};
        for (const auto& [token, op] : ops) {
            if (accept(token)) {
                parseSum();
                pushOp(op, 2);
                // One comparison per level: in "a < b < c" the second "<" stays unread and is
                // reported as unexpected. Brackets are needed to compare a comparison.
                return;
            }
        }
    }
    // The operator is emitted right after its right operand, inside the loop, which makes it
    // left-associative: "10 - 4 - 3" becomes 10 4 - 3 - and gives 3.
    void parseSum()
    {
        parseProduct();
        while (error_.isEmpty()) {
            if (accept("+")) {
                parseProduct();
                pushOp(Op::Add, 2);
            } else if (accept("-")) {
                parseProduct();
                pushOp(Op::Subtract, 2);
            } else {
                return;
            }
        }
    }
    void parseProduct()
    {
        parseUnary();
        while (error_.isEmpty()) {
            if (accept("*")) {
                parseUnary();
                pushOp(Op::Multiply, 2);
            } else if (accept("/")) {
                parseUnary();
                pushOp(Op::Divide, 2);
            } else if (accept("%")) {
                parseUnary();
                pushOp(Op::Modulo, 2);
            } else {
                return;
            }
        }
    }
    void parseUnary()
    {
        // Signs recurse without passing through parseTernary(), so a long run such as "----1"
        // needs its own check against the same counter.
        if (++nesting_ > kMaxNesting) {
            fail(QStringLiteral("nested too deeply"));
            --nesting_;
            return;
        }
        parseUnaryBody();
        --nesting_;
    }
    void parseUnaryBody()
    {
        if (accept("-")) {
            // The operand includes any power that follows, so -2^2 is -(2^2), which is -4.
            parseUnary();
            pushOp(Op::Negate, 1);
        } else if (accept("!")) {
            parseUnary();
            pushOp(Op::Not, 1);
        } else if (accept("+")) {
            parseUnary();
        } else {
            parsePower();
        }
    }
    void parsePower()
    {
        parsePrimary();
        if (error_.isEmpty() && accept("^")) {
            // Going through parseUnary() also admits a signed exponent, as in 2^-1.
            parseUnary(); // right-associative: 2^3^2 is 2^9
            pushOp(Op::Power, 2);
        }
    }
    void parsePrimary()
    {
        skipSpace();
        if (pos_ >= text_.size()) {
            fail(QStringLiteral("unexpected end"));
            return;
        }
        const QChar c = text_[pos_];
        if (accept("(")) {
            parseTernary();
            if (!accept(")")) {
                fail(QStringLiteral("expected ')'"));
            }
        } else if (c.isDigit() || c == u'.') {
            parseNumber();
        } else if (c.isLetter() || c == u'_') {
            parseName();
        } else {
            fail(QStringLiteral("unexpected '%1'").arg(c));
        }
    }
    void parseNumber()
    {
        const int start = pos_;
        while (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == u'.')) {
            ++pos_;
        }
        // The exponent is taken only if a digit follows. For "2e" the number ends at 2 and the "e"
        // is left over, to be reported as unexpected.
        if (pos_ < text_.size() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
            int p = pos_ + 1;
            if (p < text_.size() && (text_[p] == u'-' || text_[p] == u'+')) {
                ++p;
            }
            if (p < text_.size() && text_[p].isDigit()) {
                pos_ = p;
                while (pos_ < text_.size() && text_[pos_].isDigit()) {
                    ++pos_;
                }
            }
        }
        bool ok = false;
        const double v = text_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok) {
            // Moves back so that the reported column is where the number starts. The name and
            // argument errors below do the same.
            pos_ = start;
            fail(QStringLiteral("bad number"));
            return;
        }
        pushOp(Op::Constant, 0, 1, 0, v);
    }
    void parseName()
    {
        const int start = pos_;
        while (pos_ < text_.size() && (text_[pos_].isLetterOrNumber() || text_[pos_] == u'_')) {
            ++pos_;
        }
        const QString name = text_.mid(start, pos_ - start);
        skipSpace();
        // A bracket after the name, even with spaces between, makes it a call, so a variable and a
        // function may share a name.
        if (pos_ < text_.size() && text_[pos_] == u'(') {
            parseCall(name, start);
            return;
        }
        // Tested before the table, so a variable called "pi" cannot be reached.
        if (name == QLatin1String("pi")) {
            pushOp(Op::Constant, 0, 1, 0, std::numbers::pi);
            return;
        }
        const int slot = variables_.indexOf(name);
        if (slot < 0) {
            pos_ = start;
            fail(QStringLiteral("unknown name '%1'").arg(name));
            return;
        }
        // Only the slot is stored. The array given to evaluate() must therefore follow the order
        // of the table used here.
        pushOp(Op::Variable, 0, 1, slot);
    }
    // Built-in functions are looked up before timing curves. The preset limits of one argument are
    // the ones a curve uses, since it has no row in kFunctions.
    void parseCall(const QString& name, int start)
    {
        int id = -1;
        int minArgs = 1;
        int maxArgs = 1;
        for (const auto& f : kFunctions) {
            if (name == QLatin1String(f.name)) {
                id = static_cast<int>(f.id);
                minArgs = f.minArgs;
                maxArgs = f.maxArgs;
            }
        }
        EasingFunction easing = nullptr;
        if (id < 0) {
            easing = easingNamed(name);
            if (!easing) {
                pos_ = start;
                fail(QStringLiteral("unknown function '%1'").arg(name));
                return;
            }
        }
        accept("(");
        int args = 0;
        // An empty list is accepted here and left to the count check, so "rand()" reports that it
        // takes 1 to 2 arguments, not 0.
        if (!accept(")")) {
            do {
                parseTernary();
                ++args;
            } while (error_.isEmpty() && accept(","));
            if (error_.isEmpty() && !accept(")")) {
                fail(QStringLiteral("expected ')' or ','"));
                return;
            }
        }
        if (!error_.isEmpty()) {
            return;
        }
        if (args < minArgs || args > maxArgs) {
            pos_ = start;
            fail(QStringLiteral("'%1' takes %2 argument(s), not %3")
                     .arg(name,
                         minArgs == maxArgs ? QString::number(minArgs)
                                            : QStringLiteral("%1 to %2").arg(minArgs).arg(maxArgs))
                     .arg(args));
            return;
        }
        if (easing) {
            pushOp(Op::Function, 1, 1, static_cast<int>(Fn::Ease), 0, 1);
            out_.ops_.back().easing = easing;
            return;
        }
        // All arguments are popped and one result is pushed; the count is also stored as the
        // arity, because min, max and rand vary.
        pushOp(Op::Function, args, 1, id, 0, args);
    }

    const QString& text_;
    const VariableTable& variables_;
    Expression out_;
    int pos_ = 0;
    int depth_ = 0;
    int maxDepth_ = 1;
    int nesting_ = 0;
    // Shared by parseTernary() and parseUnary(). Each bracket level passes through both and costs
    // two, so 99 nested brackets still compile and 100 do not.
    static constexpr int kMaxNesting = 200;
    QString error_;
    int errorPos_ = 0;
};

// Skips the parser: a single instruction needs one stack place, which is the default maxDepth_.
Expression Expression::constant(double value)
{
    Expression e;
    e.ops_.push_back({Op::Constant, 0, 0, value, nullptr});
    return e;
}

std::optional<Expression> Expression::compile(
    const QString& text, const VariableTable& variables, QString* error)
{
    return ExpressionParser(text, variables).parse(error);
}

namespace {

// The arguments lie in written order from a[0]. Their number was checked in parseCall(), so n
// matters only where it can vary.
double callFunction(Fn id, const double* a, int n, EasingFunction easing)
{
    switch (id) {
    case Fn::Min:
        return *std::min_element(a, a + n);
    case Fn::Max:
        return *std::max_element(a, a + n);
    case Fn::Clamp:
        // Unlike std::clamp, this is defined for limits in the wrong order, where the lower limit
        // wins: clamp(5, 10, 0) is 10.
        return std::max(a[1], std::min(a[2], a[0]));
    case Fn::Mix:
        return a[0] + (a[1] - a[0]) * a[2];
    case Fn::Range:
        return rangeOf(a[0], a[1], a[2]);
    case Fn::Step:
        // The edge comes first and the value second.
        return a[1] >= a[0] ? 1.0 : 0.0;
    case Fn::Smoothstep: {
        // The edges come first here, while range takes the value first: smoothstep(0, 10, 5) gives
        // t = 0.5 and returns 0.5.
        const double t = rangeOf(a[2], a[0], a[1]);
        return t * t * (3.0 - 2.0 * t);
    }
    case Fn::Abs:
        return std::fabs(a[0]);
    case Fn::Floor:
        return std::floor(a[0]);
    case Fn::Ceil:
        return std::ceil(a[0]);
    case Fn::Fract:
        return a[0] - std::floor(a[0]);
    case Fn::Sqrt:
        return std::sqrt(a[0]);
    case Fn::Sin:
        return std::sin(a[0]);
    case Fn::Cos:
        return std::cos(a[0]);
    case Fn::Tan:
        return std::tan(a[0]);
    case Fn::Exp:
        return std::exp(a[0]);
    case Fn::Log:
        return std::log(a[0]);
    case Fn::Sign:
        return a[0] > 0 ? 1.0 : (a[0] < 0 ? -1.0 : 0.0);
    case Fn::Atan2:
        return std::atan2(a[0], a[1]);
    case Fn::Pow:
        return std::pow(a[0], a[1]);
    case Fn::Mod:
        // The result takes the sign of the divisor: mod(-1, 3) is 2. The % operator uses fmod and
        // keeps the sign of the left side, so -1 % 3 is -1.
        return a[0] - a[1] * std::floor(a[0] / a[1]);
    case Fn::Rand:
        return hashToUnit(a[0], n > 1 ? a[1] : 0.0);
    case Fn::Ease:
        return easing(a[0]);
    }
    return 0.0;
}

} // namespace

// The caller must supply a value for each slot the expression uses; slots are not checked. All
// working storage is local, which is what lets threads share one expression.
double Expression::evaluate(const double* variables) const
{
    constexpr int kInlineStack = 32;
    double inlineStack[kInlineStack];
    std::vector<double> heapStack;
    double* stack = inlineStack;
    // Only an expression deeper than 32 values allocates memory. maxDepth_ comes from the parser
    // and bounds sp for the whole run.
    if (maxDepth_ > kInlineStack) {
        heapStack.resize(static_cast<size_t>(maxDepth_));
        stack = heapStack.data();
    }
    int sp = 0;
    for (const Instruction& ins : ops_) {
        switch (ins.code) {
        case Op::Constant:
            stack[sp++] = ins.value;
            break;
        case Op::Variable:
            stack[sp++] = variables[ins.index];
            break;
        case Op::Negate:
            stack[sp - 1] = -stack[sp - 1];
            break;
        case Op::Not:
            stack[sp - 1] = stack[sp - 1] == 0.0 ? 1.0 : 0.0;
            break;
        case Op::Select: {
            // From the bottom up the three places hold the condition, the value for true and the
            // value for false. The choice overwrites the condition and the other two are dropped.
            const double cond = stack[sp - 3];
            stack[sp - 3] = cond != 0.0 ? stack[sp - 2] : stack[sp - 1];
            sp -= 2;
            break;
        }
        case Op::Function: {
            const int n = ins.arity;
            const double r = callFunction(static_cast<Fn>(ins.index), stack + sp - n, n, ins.easing);
            sp -= n;
            stack[sp++] = r;
            break;
        }
        // The remaining codes take two operands: the right one is popped and the left one is
        // overwritten in place with the result.
        default: {
            const double b = stack[--sp];
            double& a = stack[sp - 1];
            switch (ins.code) {
            case Op::Add:
                a = a + b;
                break;
            case Op::Subtract:
                a = a - b;
                break;
            case Op::Multiply:
                a = a * b;
                break;
            case Op::Divide:
                a = a / b;
                break;
            case Op::Modulo:
                a = std::fmod(a, b);
                break;
            case Op::Power:
                a = std::pow(a, b);
                break;
            case Op::Less:
                a = a < b;
                break;
            case Op::Greater:
                a = a > b;
                break;
            case Op::LessEqual:
                a = a <= b;
                break;
            case Op::GreaterEqual:
                a = a >= b;
                break;
            case Op::Equal:
                // Exact comparison with no tolerance: 0.1 + 0.2 == 0.3 gives 0.
                a = a == b;
                break;
            case Op::NotEqual:
                a = a != b;
                break;
            case Op::And:
                a = (a != 0.0 && b != 0.0);
                break;
            case Op::Or:
                a = (a != 0.0 || b != 0.0);
                break;
            default:
                break;
            }
        }
        }
    }
    const double result = sp > 0 ? stack[sp - 1] : 0.0;
    // Only the final value is replaced. Infinities inside the expression carry on as usual, so 1/0
    // reads as 0 but min(1/0, 5) is 5.
    return std::isfinite(result) ? result : 0.0;
}

} // namespace fm::composition
