// The GUI thread edits settings while the work thread renders from them. These run a
// writer against a reader; under ThreadSanitizer (FENMOOR_SANITIZE=thread) they must be
// free of races, and in any build a reader must never see half of a write.

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Block : public IPhotoTemplateView {
public:
    bool isSinglePhotoTemplate_() const override { return false; }
    fm::ArchivablePtr playData_() const override { return nullptr; }
    float fSlideDuration_() const override { return 1.0f; }
};

constexpr int kRounds = 20000;

} // namespace

TEST(ModelThreads, WorkThreadReadsWholeValuesWhileTheGuiThreadWrites)
{
    MotionItem motion;
    MotionStatusItem status;
    TransitionItem transition;
    SlideshowBGItem background;
    background.setEnumColorType(SlideshowBGItem::kColorSingle);
    PhotoTrackBlocks track;
    // The reader may run before the first write. A new status is {0, 0, 1}, whose unequal fields
    // would look torn, so it starts with three equal ones.
    status.setSMotionStatusStart({0, 0, 0});
    background.setClSingleColor(Qt::red);

    std::atomic<bool> done {false};
    std::thread writer([&] {
        for (int i = 1; i <= kRounds; ++i) {
            const double v = i;
            // All three fields carry the same number, so a mix of two writes shows up as unequal
            // fields.
            status.setSMotionStatusStart({v, v, v});
            status.setBSmall(i % 2 == 0);
            motion.setDUIDuration(v);
            motion.setDUIMotionEndAt(v / 2);
            motion.checkMotionInfo();
            motion.setStrMotionName(QString("Motion %1").arg(i));
            transition.setStrTransitionName(QString(i % 2 ? "Dissolve.qtz" : "Page Curl Mid.qtz"));
            background.setClSingleColor(i % 2 ? QColor(Qt::red) : QColor(Qt::blue));
            if (i % 64 == 0) {
                // The track changes between 1 and 5 blocks: round 64 publishes 5, round 128
                // publishes 4.
                std::vector<PhotoTrackBlocks::Block> blocks(static_cast<size_t>(i % 5 + 1));
                for (auto& b : blocks) {
                    b = {std::make_shared<Block>(), 1.0f};
                }
                track.publish(std::move(blocks));
            }
        }
        done = true;
    });

    // Returns the first inconsistency seen, or an empty text.
    auto readOnce = [&](int reads) -> QString {
        const _MotionStatus_ s = status.sMotionStatusStart();
        if (s.dXRatio != s.dYRatio || s.dXRatio != s.dZoomRatio) {
            return "torn motion status";
        }
        const QString motionName = motion.strMotionName();
        // The name is null until the writer's first round.
        if (!motionName.isNull() && !motionName.startsWith("Motion ")) {
            return "torn motion name";
        }
        const double endAt = motion.dMotionEndAt();
        // Written as a negated range so that NaN fails too. The largest end written is 20000 / 2 =
        // 10000.
        if (!(endAt >= 0 && endAt <= kRounds / 2.0)) {
            return "motion end out of range";
        }
        const QString name = transition.strTransitionName();
        if (!(name.isNull() || name == "Dissolve.qtz" || name == "Page Curl Mid.qtz")) {
            return "torn transition name";
        }
        if (reads % 50 == 0) {
            const QRgb px = background.backgroundImageOfSize(8, 8).pixel(0, 0);
            if (px != QColor(Qt::red).rgba() && px != QColor(Qt::blue).rgba()) {
                return "background colour neither old nor new";
            }
        }
        // Blocks of 1 s: 2.5 s is half-way into the third block, or beyond a shorter track.
        const float inBlock = track.getTimeForTemplateTime(2.5f);
        // With three or more blocks, 2.5 - 2 * 1 = 0.5; a track that ends earlier, or is still
        // empty, gives 0.
        if (inBlock != 0.0f && inBlock != 0.5f) {
            return "block lookup on a changing list";
        }
        return {};
    };

    QString fault;
    int reads = 0;
    // At least 100 reads happen even if the writer finishes first, and the first fault ends the
    // loop.
    while ((!done || reads < 100) && fault.isEmpty()) {
        fault = readOnce(reads++);
    }
    // The fault is kept as text and checked after the join, because destroying a thread that is
    // still joinable would terminate the program.
    writer.join();
    EXPECT_TRUE(fault.isEmpty()) << fault.toStdString() << " after " << reads << " reads";
    // After the join the last round's write must be visible.
    EXPECT_EQ(status.sMotionStatusStart().dZoomRatio, kRounds);
}
