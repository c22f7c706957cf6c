// The expression language of composition files: arithmetic, precedence, functions,
// easing, and the errors a template author sees.

#include "platform/composition/Easing.h"
#include "platform/composition/Expression.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using fm::composition::Expression;
using fm::composition::VariableTable;

// Compiles expression texts against a table of variable names and checks either the number they
// evaluate to or the message that explains a refusal. Values reach an expression by position: the
// order in which names were added to the table is the order of the array given to evaluate. A
// refused text gives a false result and fills the error string, so the tests check the result
// before they evaluate anything. The last test takes easing curves by name, without compiling an
// expression.
struct Case {
    const char* text;
    double expected;
};

class Expressions : public ::testing::TestWithParam<Case> {
protected:
    // "Time" goes in first and "i" second; swapping them would silently swap the values that
    // Evaluate passes, since its array carries no names.
    static VariableTable table()
    {
        VariableTable t;
        t.add(QStringLiteral("Time"));
        t.add(QStringLiteral("i"));
        return t;
    }
};

TEST_P(Expressions, Evaluate)
{
    const VariableTable t = table();
    // With Time at 0.25, "mix(10, 20, Time)" is 10 + 10 * 0.25 = 12.5, and "range(Time, 0, 0.5)"
    // is 0.25 / 0.5 = 0.5.
    const double values[] = {0.25, 3.0}; // Time, i
    QString error;
    const auto e = Expression::compile(QString::fromUtf8(GetParam().text), t, &error);
    // Must stop the test here, because the next line dereferences the result.
    ASSERT_TRUE(e) << error.toStdString();
    EXPECT_NEAR(e->evaluate(values), GetParam().expected, 1e-9) << GetParam().text;
}

// Power binds tighter than the minus sign, so "-2 ^ 2" is -(2 ^ 2) = -4, and it groups from the
// right: 2 ^ (3 ^ 2) = 2 ^ 9 = 512. An empty range acts as a step: 2 lies past 0 and gives 1, -1
// lies before it and gives 0. "mod(-1, 4)" wraps to 3 instead of keeping the sign. Division by
// zero and the root of a negative number give 0, so no infinity or NaN reaches a layer.
INSTANTIATE_TEST_SUITE_P(Language, Expressions,
    ::testing::Values(Case {"1 + 2 * 3", 7}, Case {"(1 + 2) * 3", 9}, Case {"-2 ^ 2", -4},
        Case {"2 ^ 3 ^ 2", 512}, Case {"10 % 4", 2}, Case {"Time * 4", 1}, Case {"i > 2 ? 10 : 20", 10},
        Case {"i < 2 || Time == 0.25", 1}, Case {"!(i == 3) && 1", 0}, Case {"min(4, i, 7)", 3},
        Case {"max(1, 2)", 2}, Case {"clamp(5, 0, 1)", 1}, Case {"mix(10, 20, Time)", 12.5},
        Case {"range(Time, 0, 0.5)", 0.5}, Case {"range(2, 0, 0)", 1}, Case {"range(-1, 0, 0)", 0},
        Case {"smoothstep(0, 1, 0.5)", 0.5}, Case {"step(0.5, Time)", 0},
        Case {"floor(-1.5) + ceil(1.2) + fract(2.75)", -2 + 2 + 0.75}, Case {"abs(-3) + sqrt(16)", 7},
        Case {"mod(-1, 4)", 3}, Case {"sin(pi / 2)", 1}, Case {"atan2(1, 1) * 4", M_PI},
        Case {"pow(2, 10)", 1024}, Case {"easeInOut(0.5)", 0.5}, Case {"easeIn(0) + easeOut(1)", 1},
        Case {"linear(2)", 1}, Case {"1 / 0", 0}, Case {"sqrt(-1)", 0}, Case {"1e2 + .5", 100.5}));

TEST(ExpressionRand, IsStableAndSpread)
{
    VariableTable t;
    t.add(QStringLiteral("i"));
    QString error;
    const auto e = Expression::compile(QStringLiteral("rand(i)"), t, &error);
    ASSERT_TRUE(e);
    double a = 0;
    double b = 0;
    const double i0[] = {0}, i1[] = {1};
    a = e->evaluate(i0);
    b = e->evaluate(i1);
    EXPECT_EQ(a, e->evaluate(i0)); // the same slot always gets the same value
    EXPECT_NE(a, b);
    double sum = 0;
    for (int k = 0; k < 1000; ++k) {
        const double v[] = {static_cast<double>(k)};
        const double r = e->evaluate(v);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        sum += r;
    }
    // The mean of 1000 evenly spread values strays by about 0.29 / sqrt(1000) = 0.009, so 0.05
    // leaves ample room while still catching a lopsided spread.
    EXPECT_NEAR(sum / 1000, 0.5, 0.05);
}

TEST(ExpressionErrors, NameTheProblemAndTheColumn)
{
    VariableTable t;
    t.add(QStringLiteral("Time"));
    // Messages are fragments looked up inside the full error. Columns count from 1, so the '$' of
    // "2 $ 3" is at column 3.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Time +", "unexpected end"},
        {"Tme * 2", "unknown name 'Tme' at column 1"},
        {"foo(1)", "unknown function 'foo'"},
        {"clamp(1, 2)", "'clamp' takes 3 argument(s), not 2"},
        {"(1 + 2", "expected ')'"},
        {"1 ? 2", "expected ':'"},
        {"2 $ 3", "unexpected '$' at column 3"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by the previous one cannot satisfy the checks.
        QString error;
        EXPECT_FALSE(Expression::compile(QString::fromUtf8(c.text), t, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.text << ": " << error.toStdString();
        // The error also quotes the whole expression, which lets an author find it in a
        // composition.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.text))) << error.toStdString();
    }
}

TEST(ExpressionErrors, DeepNestingIsRefusedNotOverflowed)
{
    VariableTable t;
    QString error;
    const QString deep = QString(100000, u'(') + QStringLiteral("1") + QString(100000, u')');
    EXPECT_FALSE(Expression::compile(deep, t, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested too deeply")));
    // A chain of minus signs nests without a single parenthesis, so the depth limit has to count
    // unary operators too.
    EXPECT_FALSE(Expression::compile(QString(100000, u'-') + QStringLiteral("1"), t, &error));
    // Fifty levels must still compile: the limit may not be lowered so far that it refuses this.
    const QString fine = QString(50, u'(') + QStringLiteral("1") + QString(50, u')');
    EXPECT_TRUE(Expression::compile(fine, t, &error));
}

TEST(Easing, EveryCurveStartsAndLandsOnItsKeys)
{
    // Only the ends and the clamping beyond them are common to these curves; what happens between
    // the keys is left open, since back and elastic curves overshoot there.
    for (const char* name : {"linear", "easeIn", "easeOut", "easeInOut", "sineIn", "sineOut", "sineInOut",
             "backIn", "backOut", "backInOut", "expoIn", "expoOut", "elasticOut", "bounceOut", "hold"}) {
        const auto f = fm::composition::easingNamed(QString::fromUtf8(name));
        ASSERT_TRUE(f) << name;
        EXPECT_NEAR(f(0.0), 0.0, 1e-9) << name;
        EXPECT_NEAR(f(1.0), 1.0, 1e-9) << name;
        EXPECT_NEAR(f(-5.0), 0.0, 1e-9) << name; // clamped outside 0..1
        EXPECT_NEAR(f(5.0), 1.0, 1e-9) << name;
    }
    EXPECT_FALSE(fm::composition::easingNamed(QStringLiteral("wobble")));
}

} // namespace
