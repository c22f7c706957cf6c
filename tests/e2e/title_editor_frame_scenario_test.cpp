// The title editor shows, behind the title, the frame the preview shows at the play head:
// on a show of three photos with a title from the start, the play head is put in the
// middle of the second photo after its transition, or inside that transition; the title
// is chosen on its track and edited. The editor's still frame is the preview's picture
// at that time (compared beside the title, where the preview has no text laid over it);
// and so it is again after the play head is moved to the other place on the ruler.
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/WndController/MainWnd/PlayShowWidget.h"
#include "Fenmoor/Template/TextEditViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Case {
    const char* name;
    bool insideTransition;
};

const Case kCases[] = {{"MiddleOfAPhotoAfterItsTransition", false}, {"InsideTheTransition", true}};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The pixels of the left and right quarters of two frames of one size that differ by
// more than `slack` in a channel.
int differingBesideTheMiddle(const QImage& a, const QImage& b, int slack)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (x >= a.width() / 4 && x < a.width() * 3 / 4) {
                continue;
            }
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > slack || std::abs(qGreen(p) - qGreen(q)) > slack
                || std::abs(qBlue(p) - qBlue(q)) > slack) {
                ++differing;
            }
        }
    }
    return differing;
}

class TitleEditorFrame : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};

    MainWndController& window() const { return show.window(); }
};

TEST_P(TitleEditorFrame, TheEditorShowsThePreviewsFrameAtThePlayHead)
{
    const Case c = GetParam();
    const QStringList photos
        = fmtest::makePhotos(scratch.filePath(QStringLiteral("media")), 3, QSize(640, 480));
    ASSERT_EQ(photos.size(), 3);
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.addText());

    // The second photo comes in by a transition, whichever the import chose.
    const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
    ASSERT_TRUE(blocks && blocks->size() == 3);
    const auto second = std::dynamic_pointer_cast<PhotoLineItem>((*blocks)[1].view->playData_());
    ASSERT_TRUE(second);
    second->oTransitionItem()->setBBeUsed(true);
    window().changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().pendingChanges() == 0; }, 5000));
    const auto settled = window().tracks().photo->trackBlocks()->snapshot();
    const float start = (*settled)[0].fSlideDuration_;
    const auto transition = static_cast<float>(second->transitionDuration());
    ASSERT_GT(transition, 0.2f);
    const float length = (*settled)[1].fSlideDuration_;
    const float inTransition = start + transition / 2;
    const float inPhoto = start + transition + (length - transition) / 2;
    const float at = c.insideTransition ? inTransition : inPhoto;
    const float then = c.insideTransition ? inPhoto : inTransition;

    // The title chosen on its track.
    QWidget* track = window().tracks().text->view();
    QWidget* clipView = nullptr;
    for (int x = 10; x < track->width() && !clipView; x += 10) {
        if (QWidget* w = track->childAt(x, track->height() / 2); w && w != track) {
            clipView = w;
        }
    }
    ASSERT_TRUE(clipView) << "no clip on the text track";
    QTest::mouseClick(clipView, Qt::LeftButton, {}, clipView->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().chooseItemType_() == 3; }, 5000));

    ASSERT_TRUE(show.showFrameAt(at));
    ASSERT_TRUE(fmtest::drainWorkThread());
    ASSERT_NEAR(window().playControl().playTime(), at, 1e-3);
    const QImage preview = window().playShowView()->imageShow().copy();
    ASSERT_FALSE(preview.isNull());

    QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
    ASSERT_TRUE(window().editCoordinator().isEditing());
    auto* editor = window().findChild<TextEditViewController*>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fmtest::drainWorkThread();
            return !editor->vBackgroundView()->imgDisplayImage.isNull();
        },
        10000))
        << "no still frame behind the title";
    const auto expectSame = [&](const QImage& shown, float seconds) {
        const QImage still = editor->vBackgroundView()->imgDisplayImage.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(still.size(), shown.size());
        const int differing = differingBesideTheMiddle(still, shown.convertToFormat(QImage::Format_RGB32), 8);
        EXPECT_LE(differing, still.width() * still.height() / 200)
            << "the editor's frame is not the preview's at " << seconds << " s";
    };
    expectSame(preview, at);

    // The play head moved on the ruler with the editor open.
    const qint64 before = editor->vBackgroundView()->imgDisplayImage.cacheKey();
    window().playVideoOnPixel(window().getScalePixelForTime(then));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fmtest::drainWorkThread();
            return editor->vBackgroundView()->imgDisplayImage.cacheKey() != before;
        },
        10000))
        << "the editor kept its frame";
    ASSERT_TRUE(fmtest::drainWorkThread());
    ASSERT_NEAR(window().playControl().playTime(), then, 0.05);
    expectSame(window().playShowView()->imageShow().copy(), then);
}

INSTANTIATE_TEST_SUITE_P(PlayHeads, TitleEditorFrame, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
