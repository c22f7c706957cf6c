// The expression language of compositions: compiled against a few variables and
// evaluated with ordinary and extreme values.
#include "platform/composition/Expression.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    using fm::composition::Expression;
    using fm::composition::VariableTable;
    static const VariableTable variables = [] {
        VariableTable t;
        for (const char* name : {"time", "progress", "index", "count", "width", "height", "x"}) {
            t.add(QString::fromLatin1(name));
        }
        return t;
    }();
    QString error;
    const std::optional<Expression> expression
        = Expression::compile(fuzz::text(data, size), variables, &error);
    if (!expression) {
        return 0;
    }
    const double ordinary[] = {0.5, 0.25, 3, 10, 1280, 720, -1};
    const double extreme[] = {0, -0.0, std::numeric_limits<double>::max(), -1e308,
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e-310};
    for (const double* values : {ordinary, extreme}) {
        if (!std::isfinite(expression->evaluate(values))) {
            std::abort(); // a result that is not finite reads as 0
        }
    }
    return 0;
}
