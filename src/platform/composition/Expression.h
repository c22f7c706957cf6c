#pragma once
// Expression: a small arithmetic language for animated template properties, compiled once
// when a composition loads and evaluated per frame.
//
//   "mix(0.2, 0.8, easeInOut(range(Time, 0, MoveIn)))"
//
// Numbers, variables (names from a VariableTable: input ports and the renderer's
// built-ins), + - * / % ^, comparisons (1 or 0), && || !, the ternary a ? b : c, and the
// functions listed in docs/compositions.md (min, max, clamp, mix, range, smoothstep, the
// easing curves, rand, ...). Everything is a double; both sides of ?: && || are
// evaluated (there are no side effects), and a result that is not finite reads as 0.
//
// Threads: a compiled expression is immutable; any number of threads may evaluate it at
// once, each with its own variable values. Failure: compile() returns an empty optional
// and an error text that quotes the expression and the column.

#include "platform/composition/Easing.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fm::composition {

// Names of the variables an expression may use; the index of a name is its slot in the
// value array handed to evaluate().
class VariableTable {
public:
    int indexOf(const QString& name) const { return names_.indexOf(name); }
    // The index of the name, added when new.
    int add(const QString& name);
    int size() const { return static_cast<int>(names_.size()); }
    const QStringList& names() const { return names_; }

private:
    QStringList names_;
};

class Expression {
public:
    static Expression constant(double value);
    static std::optional<Expression> compile(
        const QString& text, const VariableTable& variables, QString* error);

    double evaluate(const double* variables) const;
    bool isConstant() const { return ops_.size() == 1 && ops_[0].code == Op::Constant; }

private:
    enum class Op : unsigned char {
        Constant,
        Variable,
        Negate,
        Not,
        Add,
        Subtract,
        Multiply,
        Divide,
        Modulo,
        Power,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        Equal,
        NotEqual,
        And,
        Or,
        Select,
        Function
    };
    struct Instruction {
        Op code;
        unsigned char arity = 0; // functions only
        int index = 0; // variable slot or function id
        double value = 0; // constants only
        EasingFunction easing = nullptr; // easing calls only
    };
    friend class ExpressionParser;

    std::vector<Instruction> ops_; // postfix order
    int maxDepth_ = 1;
};

} // namespace fm::composition
