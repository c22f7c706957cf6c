// A block's background changed in its panel marks the project at once: on a saved
// project whose second block is a slideshow theme, the block is chosen and edited from
// the main window, one value of the background panel is changed as a person changes it
// (the colour-kind pop-up, a colour picked in its dialog, the Color and Image buttons),
// and with the panel still open the window's title takes its "*" once the change has had
// its quiet time. Saved and started again, the block holds the value.
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowPanelLogic.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fm::editors::PanelKind;

enum class Action { Kind, SingleColour, FromColour, ToColour, ColorButton, ImageButton };

// The background the block has before the edit, the edit, and what the block holds after.
struct Case {
    const char* name;
    int startMode;
    int startKind;
    Action action;
    int kind; // for Action::Kind: the pop-up's entry chosen
    int mode; // expected afterwards
    int expectedKind;
    QColor single, from, to; // expected afterwards
};

const QColor kPicked(200, 30, 30);
const QColor kBlack(Qt::black), kYellow(Qt::yellow), kGreen(Qt::green);

const Case kCases[] = {
    {"SingleColorChosen", 0, 0, Action::Kind, fm::panel::kKindSingle, 0, 1, kBlack, kYellow, kGreen},
    {"VerticalGradientChosen", 0, 0, Action::Kind, fm::panel::kKindVertical, 0, 2, kBlack, kYellow, kGreen},
    {"HorizontalGradientChosen", 0, 1, Action::Kind, fm::panel::kKindHorizontal, 0, 3, kBlack, kYellow,
        kGreen},
    {"NoneChosen", 0, 2, Action::Kind, fm::panel::kKindNone, 0, 0, kBlack, kYellow, kGreen},
    {"SingleColourPicked", 0, 1, Action::SingleColour, 0, 0, 1, kPicked, kYellow, kGreen},
    {"GradientFromPicked", 0, 2, Action::FromColour, 0, 0, 2, kBlack, kPicked, kGreen},
    {"GradientToPicked", 0, 3, Action::ToColour, 0, 0, 3, kBlack, kYellow, kPicked},
    {"ImageBackToColor", 1, 1, Action::ColorButton, 0, 0, 1, kBlack, kYellow, kGreen},
    {"ColorToImage", 0, 1, Action::ImageButton, 0, 1, 1, kBlack, kYellow, kGreen},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class BackgroundMarks : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    MainWndController& window() const { return show.window(); }

    PhotoBlockWidget* secondBlock() const
    {
        auto found = window().tracks().photo->view()->findChildren<PhotoBlockWidget*>();
        std::vector<PhotoBlockWidget*> blocks;
        std::copy_if(
            found.begin(), found.end(), std::back_inserter(blocks), [](auto* b) { return b->isVisible(); });
        std::sort(blocks.begin(), blocks.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        return blocks.size() >= 2 ? blocks[1] : nullptr;
    }
    std::shared_ptr<SlideLineItem> slideshowBlock() const
    {
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        return blocks && blocks->size() >= 2
            ? std::dynamic_pointer_cast<SlideLineItem>((*blocks)[1].view->playData_())
            : nullptr;
    }
    std::shared_ptr<SlideshowBGItem> background() const
    {
        const auto block = slideshowBlock();
        return block ? block->oSlideshowBGItem() : nullptr;
    }

    // Three photos, the second made a slideshow block with the case's background, saved.
    void prepare(const Case& c)
    {
        const QString media = scratch.filePath(QStringLiteral("media"));
        const QStringList photos = fmtest::makePhotos(media, 3, QSize(320, 240));
        ASSERT_EQ(photos.size(), 3);
        ASSERT_TRUE(show.launch());
        ASSERT_TRUE(show.importPhotos(photos));
        ASSERT_TRUE(secondBlock());
        ASSERT_TRUE(fmtest::dropTheme(secondBlock(), QStringLiteral("Carousel.qtz")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return slideshowBlock() != nullptr; }, 10000))
            << "the theme made no slideshow block";
        const auto start = background();
        start->setEnumBackgroundType(c.startMode);
        start->setEnumColorType(c.startKind);
        if (c.startMode == SlideshowBGItem::kBackgroundPicture) {
            start->setStrImagePath(photos[0]);
        }
        ASSERT_TRUE(show.save());
        fmtest::spinFor(MainWndController::kChangeQuietMs + 100);
        ASSERT_FALSE(window().isWindowModified());
    }

    // The block chosen on its own band and Edit pressed: its background panel.
    SlideshowBGViewController* open()
    {
        PhotoBlockWidget* block = secondBlock();
        QPoint at(2, 2);
        for (int y = 1; y < block->height() && block->childAt(at); ++y) {
            at = QPoint(2, y);
        }
        EXPECT_EQ(block->childAt(at), nullptr) << "no free point on the block";
        QTest::mouseClick(block, Qt::LeftButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window().chooseItemType_() == 0; }, 5000));
        QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
        EXPECT_TRUE(window().editCoordinator().isEditing());
        EXPECT_TRUE(fmtest::drainWorkThread());
        auto* panel = show.editPanel<SlideshowBGViewController>(PanelKind::Background);
        return panel && panel->isEditting() ? panel : nullptr;
    }

    void act(SlideshowBGViewController& panel, const Case& c)
    {
        show.colors.answers = {kPicked};
        switch (c.action) {
        case Action::Kind:
            panel.ppBtnColorMode()->setCurrentIndex(c.kind);
            emit panel.ppBtnColorMode()->activated(c.kind);
            break;
        case Action::SingleColour:
            QTest::mouseClick(panel.clwlSingleColor(), Qt::LeftButton);
            break;
        case Action::FromColour:
            QTest::mouseClick(panel.clwlGradientColorFrom(), Qt::LeftButton);
            break;
        case Action::ToColour:
            QTest::mouseClick(panel.clwlGradientColorTo(), Qt::LeftButton);
            break;
        case Action::ColorButton:
            QTest::mouseClick(panel.mtxDisplayMode()->button(0), Qt::LeftButton);
            break;
        case Action::ImageButton:
            QTest::mouseClick(panel.mtxDisplayMode()->button(1), Qt::LeftButton);
            break;
        }
    }

    void expectHeld(const Case& c, const char* when) const
    {
        const auto held = background();
        ASSERT_TRUE(held) << when;
        EXPECT_EQ(held->enumBackgroundType(), c.mode) << when;
        EXPECT_EQ(held->enumColorType(), c.expectedKind) << when;
        EXPECT_EQ(held->clSingleColor(), c.single) << when;
        EXPECT_EQ(held->clGradientColorFrom(), c.from) << when;
        EXPECT_EQ(held->clGradientColorTo(), c.to) << when;
    }
};

TEST_P(BackgroundMarks, TheChangeMarksTheProjectAtOnceAndIsKept)
{
    const Case c = GetParam();
    prepare(c);
    if (HasFatalFailure()) {
        return;
    }
    SlideshowBGViewController* panel = open();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(window().isWindowModified());

    act(*panel, c);
    ASSERT_TRUE(panel->isEditting());
    // Marked once the change has had its quiet time, the panel still open.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return window().isWindowModified(); }, MainWndController::kChangeQuietMs + 1000))
        << "the change did not mark the project";
    EXPECT_TRUE(window().editCoordinator().isEditing());
    expectHeld(c, "with the panel open");

    ASSERT_TRUE(show.save());
    ASSERT_TRUE(show.launch());
    expectHeld(c, "after a new start");
}

INSTANTIATE_TEST_SUITE_P(EveryBackgroundControl, BackgroundMarks, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
