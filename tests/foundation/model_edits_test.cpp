// The model fields' road to the edited mark: a write that changes a value is heard by the
// watches of its thread, once; a write of the value a field holds (or holds but for
// rounding) is neither heard nor written; a quiet scope and another thread are not heard.
#include "platform/foundation/ModelEdits.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace {

using fm::ModelEdits;

TEST(ModelEdits, OnlyAChangedValueIsHeardAndWritten)
{
    struct Write {
        const char* what;
        double held;
        double written;
        bool heard;
        double kept;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Write writes[] = {
        {"another value", 0.5, 0.75, true, 0.75},
        {"the same value", 0.5, 0.5, false, 0.5},
        {"a rounding away", 0.93, 0.93 * (1 + 4 * std::numeric_limits<double>::epsilon()), false, 0.93},
        {"a rounding away from zero", 0.0, 1e-17, false, 0.0},
        {"a small edit", 0.5, 0.5 + 1e-9, true, 0.5 + 1e-9},
        {"a NaN over a value", 1.0, nan, true, nan},
        {"a NaN over a NaN", nan, nan, false, nan},
        {"an infinity over itself", inf, inf, false, inf},
        {"the other infinity", inf, -inf, true, -inf},
    };
    for (const Write& w : writes) {
        int heard = 0;
        fm::ModelValue<double> field {w.held};
        const ModelEdits::Watch watch([&heard] { ++heard; });
        field.store(w.written);
        EXPECT_EQ(heard, w.heard ? 1 : 0) << w.what;
        const double now = field;
        EXPECT_TRUE(now == w.kept || (std::isnan(now) && std::isnan(w.kept))) << w.what << ": " << now;
    }
}

TEST(ModelEdits, GuardedValuesAndPlainValuesOfTheirOwn)
{
    int heard = 0;
    const ModelEdits::Watch watch([&heard] { ++heard; });
    fm::ModelGuarded<QString> name {QStringLiteral("Dissolve")};
    name.set(QStringLiteral("Dissolve"));
    EXPECT_EQ(heard, 0);
    name.set(QStringLiteral("Float Up"));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(name.get(), QStringLiteral("Float Up"));

    fm::ModelGuarded<QColor> colour {QColor(Qt::white)};
    colour.set(QColor(Qt::white));
    colour.set(QColor(200, 30, 30));
    EXPECT_EQ(heard, 2);

    fm::ModelValue<bool> flag {false};
    flag = false;
    flag = true;
    EXPECT_EQ(heard, 3);
    EXPECT_TRUE(flag.load());
}

TEST(ModelEdits, QuietScopesOtherThreadsAndEndedWatchesHearNothing)
{
    int first = 0;
    int second = 0;
    fm::ModelValue<int> field {0};
    {
        const ModelEdits::Watch a([&first] { ++first; });
        const ModelEdits::Watch b([&second] { ++second; });
        field = 1;
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        {
            const ModelEdits::Quiet quiet;
            field = 2;
        }
        EXPECT_EQ(first, 1);
        std::thread worker([&field] { field = 3; });
        worker.join();
        EXPECT_EQ(first, 1) << "a write on another thread was heard here";
        EXPECT_EQ(field.load(), 3);
    }
    field = 4;
    EXPECT_EQ(first, 1);

    // On its own thread a watch is heard; one that ends a later watch while it is told
    // keeps that one from being told.
    std::thread elsewhere([] {
        int heard = 0;
        std::unique_ptr<ModelEdits::Watch> later;
        const ModelEdits::Watch ender([&] {
            ++heard;
            later.reset();
        });
        later = std::make_unique<ModelEdits::Watch>([&heard] { heard += 10; });
        fm::ModelValue<int> own {0};
        own = 1;
        own = 2;
        EXPECT_EQ(heard, 2);
    });
    elsewhere.join();
}

} // namespace
