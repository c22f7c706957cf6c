// The program's random choices come from the source its launch is given: photos
// imported into the launched application take the motion and transition that the
// source's numbers pick, in path order, so a test that seeds it sees the same show (the
// same length, the same frames) in every run.
#include "support/widgets/show_window.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Picked {
    QString motion, transition;
    bool operator==(const Picked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Picked& p)
{
    return out << qPrintable(p.motion) << "/" << qPrintable(p.transition);
}

// What the blocks on the window's photo track took.
std::vector<Picked> pickedOnTrack(fmtest::ShowWindow& show)
{
    std::vector<Picked> picked;
    for (const auto& block : *show.window().tracks().photo->trackBlocks()->snapshot()) {
        const auto clip = std::dynamic_pointer_cast<PhotoLineItemImage>(block.view->playData_());
        if (!clip) {
            return {};
        }
        picked.push_back(
            {clip->oMotionItem()->strMotionName(), clip->oTransitionItem()->strTransitionName()});
    }
    return picked;
}

// What a generator seeded with `seed` picks for `count` photos: a motion (odd: zoom in),
// then a transition (of the ten, the number mod 10), photo by photo.
std::vector<Picked> pickedBySeed(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Picked> picked;
    for (int i = 0; i < count; ++i) {
        const quint32 motion = random.generate();
        const quint32 transition = random.generate();
        picked.push_back({motion % 2 ? QStringLiteral("ZoomIn") : QStringLiteral("ZoomOut"),
            PhotoLineViewController::aryTransNames()[static_cast<int>(transition % 10)]});
    }
    return picked;
}

TEST(RandomChoices, ImportedPhotosTakeTheMotionAndTransitionTheLaunchesSourcePicks)
{
    // Two seeds whose picks differ at every photo (in its motion or its transition).
    for (const quint32 seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        QTemporaryDir scratch;
        const QStringList photos = fmtest::makePhotos(scratch.filePath("media"), 4, QSize(160, 120));
        ASSERT_EQ(photos.size(), 4);
        fmtest::ShowWindow show(scratch.path());
        show.randomSeed = seed;
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(show.importPhotos(photos));
        EXPECT_EQ(pickedOnTrack(show), pickedBySeed(seed, 4));
    }
}

} // namespace
