// The slideshow theme and background panels: the slot duration held back until editing
// ends, the border written at once and kept while switched off; the background's
// mode, kind and colours held back too while the swatch previews them in the right
// direction, the picture and back colour written at once, and a file that is no picture
// refused with the old path kept.
#include "Fenmoor/Timeline/Edit/GradientDisplayView.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/PanelControls.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGViewController.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowViewController.h"
#include "panel_test_support.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/widget_test_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of QString and not in the unnamed one below. Failed comparisons then print the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Replaces the field's whole text through key events, as a user would. The closing Return makes
// the line edit finish its editing, and only after that do the tests look at what the panel made
// of the text.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Each test starts with a default block already loaded into a shown panel: 5.0 seconds long and
// with its border off.
class Slideshow : public ::testing::Test {
protected:
    Slideshow()
    {
        // The slots are the asker, the file chooser and the colour chooser, as the Background
        // fixture fills them. The first two stay null because these tests only ever ask for a
        // colour.
        panel.setServices({nullptr, nullptr, &colors});
        panel.resize(260, 230);
        panel.show();
        panel.startEdittingSlideshowItem(item);
    }

    // Declared before the panel, which is handed its address: members are destroyed in reverse
    // order, so the fake outlives the panel.
    fmtest::FakeColorChooser colors;
    SlideshowViewController panel;
    std::shared_ptr<SlideshowItem> item = std::make_shared<SlideshowItem>();
};

TEST_F(Slideshow, TheSlotDurationReachesTheItemOnlyWhenEditingEnds)
{
    EXPECT_DOUBLE_EQ(panel.sldDuration()->maximumF(), 20.0);
    EXPECT_EQ(panel.edtDuration()->text(), QStringLiteral("5.0S"));
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The rows build on each other, so their order matters. 25 is cut to the maximum of 20.0 and
    // "7.5S" is taken with its suffix. "4s" and "-1" are refused, so the field falls back to the
    // 7.5S of the row before. 0.2 is raised to 1.0.
    const Case cases[] = {{"25", "20.0S"}, {"7.5S", "7.5S"}, {"4s", "7.5S"}, {"-1", "7.5S"}, {"0.2", "1.0S"}};
    for (const Case& c : cases) {
        type(panel.edtDuration(), QString::fromLatin1(c.typed));
        EXPECT_EQ(panel.edtDuration()->text(), QString::fromLatin1(c.shown)) << c.typed;
        // Chopping the last character drops the S, so "7.5S" is compared with the slider as 7.5.
        EXPECT_DOUBLE_EQ(panel.sldDuration()->valueF(), panel.edtDuration()->text().chopped(1).toDouble());
        EXPECT_DOUBLE_EQ(item->dDuration(), 5.0) << "held back while editing";
    }
    // The other way round: moving the slider rewrites the field, and the item still keeps its 5.0.
    panel.sldDuration()->setValueF(12.3);
    EXPECT_EQ(panel.edtDuration()->text(), QStringLiteral("12.3S"));
    EXPECT_DOUBLE_EQ(item->dDuration(), 5.0);
    // Ending the edit is the step that writes: the item goes from 5.0 straight to 12.3, with none
    // of the values in between.
    panel.endEditting();
    EXPECT_DOUBLE_EQ(item->dDuration(), 12.3);

    // A block with a shorter maximum caps the slider there.
    item->setDMaxDuration(8.0);
    // The duration last written was 12.3, above the new maximum of 8.0, so both the slider's range
    // and its value come out at 8.0.
    panel.startEdittingSlideshowItem(item);
    EXPECT_DOUBLE_EQ(panel.sldDuration()->maximumF(), 8.0);
    EXPECT_DOUBLE_EQ(panel.sldDuration()->valueF(), 8.0);
}

// Unlike the duration, the switch, colour and ratio are checked on the item right after each
// control is used, with no endEditting in between.
TEST_F(Slideshow, TheBorderIsWrittenAtOnceAndKeptWhileOff)
{
    EXPECT_FALSE(panel.clwlBorder()->isEnabled()) << "a new block has no border";
    panel.btnBorder()->click();
    EXPECT_TRUE(item->bBorderEnable());
    ASSERT_TRUE(panel.clwlBorder()->isEnabled());
    // The reply the fake chooser gives to the next request, here the click on the colour well.
    colors.answers = {QColor(Qt::red)};
    panel.clwlBorder()->click();
    EXPECT_EQ(item->clBorderColor(), QColor(Qt::red));
    panel.sldBorder()->setValueF(0.8);
    EXPECT_DOUBLE_EQ(item->dBorderRatio(), 0.8);

    // Switching off disables both controls but must leave the colour and the ratio on the item, so
    // the red and the 0.8 set above are still there.
    panel.btnBorder()->click();
    EXPECT_FALSE(item->bBorderEnable());
    EXPECT_FALSE(panel.clwlBorder()->isEnabled());
    EXPECT_FALSE(panel.sldBorder()->isEnabled());
    EXPECT_EQ(item->clBorderColor(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(item->dBorderRatio(), 0.8);

    // Without its item the panel writes nothing.
    panel.endEditting();
    // If the panel still held the item, this click would turn the border on again and the slider
    // would replace 0.8 with 0.1.
    panel.btnBorder()->click();
    panel.sldBorder()->setValueF(0.1);
    EXPECT_FALSE(item->bBorderEnable());
    EXPECT_DOUBLE_EQ(item->dBorderRatio(), 0.8);
}

// The panel is shown but has no item yet; each test opens it itself, after preparing the item. Red
// to blue gives the gradient two ends that pixel checks can tell apart.
class Background : public fmtest::ScratchSettings {
protected:
    Background()
    {
        panel.setServices({&asker, &files, &colors});
        panel.resize(260, 200);
        panel.show();
        item->setClGradientColorFrom(Qt::red);
        item->setClGradientColorTo(Qt::blue);
    }
    QComboBox* kinds() const { return panel.ppBtnColorMode(); }
    // Changing the index in code does not make a combo box emit activated, which Qt keeps for a
    // choice by the user, so the signal is emitted by hand to stand for that choice.
    void chooseKind(int index)
    {
        kinds()->setCurrentIndex(index);
        emit kinds()->activated(index);
    }
    // Writes a small real PNG into the scratch directory, which is removed with the fixture. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    QString imageFile(const char* name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }

    QTemporaryDir dir;
    // The three fakes come before the panel that is given their addresses, so they are destroyed
    // after it.
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser files;
    fmtest::FakeColorChooser colors;
    SlideshowBGViewController panel;
    std::shared_ptr<SlideshowBGItem> item = std::make_shared<SlideshowBGItem>();
};

// Whether a pixel is the colour, within a gradient step or two.
bool near(QRgb pixel, const QColor& c)
{
    // Each channel may be off by up to 19, because a pixel near the edge is already slightly
    // blended: (245, 0, 10) still counts as red, while blue is far outside.
    return std::abs(qRed(pixel) - c.red()) < 20 && std::abs(qGreen(pixel) - c.green()) < 20
        && std::abs(qBlue(pixel) - c.blue()) < 20;
}

TEST_F(Background, TheSwatchRunsInTheDirectionOfItsKind)
{
    struct Case {
        int kind;
        bool gradient;
        bool horizontal;
    };
    // Kind 3 has to run from left to right and kind 2 from top to bottom, both from red to blue.
    for (const Case c : {Case {3, true, true}, Case {2, true, false}}) {
        item->setEnumColorType(c.kind);
        panel.startEdittingSlideshowBGItem(item);
        EXPECT_EQ(kinds()->currentIndex(), c.kind);
        EXPECT_TRUE(panel.vGradientColorView()->isVisibleTo(&panel));
        EXPECT_FALSE(panel.vSingleColorView()->isVisibleTo(&panel));
        GradientDisplayView* swatch = panel.vColorDisplayView();
        const QImage img = fmtest::grabImage(*swatch);
        const int w = img.width(), h = img.height();
        // Samples are taken one pixel inside the edges: for kind 3 at x = 1 and x = w - 2 on the
        // middle row, for kind 2 at the same distances down the middle column.
        const QRgb start = c.horizontal ? img.pixel(1, h / 2) : img.pixel(w / 2, 1);
        const QRgb end = c.horizontal ? img.pixel(w - 2, h / 2) : img.pixel(w / 2, h - 2);
        // Two points halfway along the run but on opposite sides of it. They must match exactly; a
        // slanted gradient would give them different colours.
        const QRgb across = c.horizontal ? img.pixel(w / 2, 1) : img.pixel(1, h / 2);
        const QRgb across2 = c.horizontal ? img.pixel(w / 2, h - 2) : img.pixel(w - 2, h / 2);
        EXPECT_TRUE(near(start, Qt::red)) << "kind " << c.kind << ": " << QColor(start).name().toStdString();
        EXPECT_TRUE(near(end, Qt::blue)) << "kind " << c.kind << ": " << QColor(end).name().toStdString();
        EXPECT_EQ(across, across2) << "kind " << c.kind << " is even across its direction";
        panel.endEditting();
    }
}

// Tests the view without a panel. Directions 0 to 3 run rightwards, leftwards, downwards and
// upwards; 7, which is none of these, has to draw like 0.
TEST(GradientDisplayView, EachDirectionRunsFromItsEdge)
{
    struct Case {
        int direction;
        QPoint from; // where clColorFrom shows, in a 40 x 20 view
        QPoint to;
    };
    const Case cases[] = {{0, {0, 10}, {39, 10}}, {1, {39, 10}, {0, 10}}, {2, {20, 0}, {20, 19}},
        {3, {20, 19}, {20, 0}}, {7, {0, 10}, {39, 10}}};
    for (const Case& c : cases) {
        GradientDisplayView view;
        view.resize(40, 20);
        view.clColorFrom = Qt::red;
        view.clColorTo = Qt::blue;
        view.enumGradientDirection = c.direction;
        const QImage img = fmtest::grabImage(view);
        EXPECT_TRUE(near(img.pixel(c.from), Qt::red)) << "direction " << c.direction;
        EXPECT_TRUE(near(img.pixel(c.to), Qt::blue)) << "direction " << c.direction;
    }
}

TEST_F(Background, EveryChangeReachesTheItemAtOnce)
{
    panel.startEdittingSlideshowBGItem(item);
    chooseKind(1);
    EXPECT_TRUE(panel.vSingleColorView()->isVisibleTo(&panel));
    EXPECT_EQ(item->enumColorType(), 1) << "at once";
    // The answers are used up in order, so they must match the clicks below: magenta for the
    // single colour, white for the gradient's end, gray for the back colour.
    colors.answers = {QColor(Qt::magenta), QColor(Qt::white), QColor(Qt::gray)};
    panel.clwlSingleColor()->click();
    EXPECT_EQ(item->clSingleColor(), QColor(Qt::magenta)) << "at once";
    const QImage single = fmtest::grabImage(*panel.vColorDisplayView());
    EXPECT_TRUE(near(single.pixel(1, 1), Qt::magenta));
    chooseKind(3);
    EXPECT_EQ(item->enumColorType(), 3) << "at once";
    panel.clwlGradientColorTo()->click();
    EXPECT_EQ(item->clGradientColorTo(), QColor(Qt::white)) << "at once";
    // The back colour starts switched on, so this click turns it off and disables its well. The
    // second click is needed to enable the well again before a colour can be chosen from it.
    panel.btnBackEnable()->click();
    EXPECT_FALSE(item->bBackEnable()) << "at once";
    EXPECT_FALSE(panel.clwlBackColor()->isEnabled());
    panel.btnBackEnable()->click();
    panel.clwlBackColor()->click();
    EXPECT_EQ(item->clBackColor(), QColor(Qt::gray)) << "at once";

    // Button 1 of the mode group selects the picture mode, which swaps the colour settings for the
    // image settings.
    panel.mtxDisplayMode()->button(1)->click();
    EXPECT_EQ(item->enumBackgroundType(), 1) << "at once";
    EXPECT_TRUE(panel.vImageSettingView()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.vColorSettingView()->isVisibleTo(&panel));
    const QString picture = imageFile("sky.png");
    // The outer list holds one entry for each time the chooser opens, the inner one the files
    // picked that time.
    files.openAnswers = {{picture}};
    panel.btnSelect()->click();
    EXPECT_EQ(item->strImagePath(), picture) << "at once";
    EXPECT_FALSE(panel.vImageDisplayView()->imgDisplayImage.isNull());
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].prompt, QStringLiteral("Select"));
    // No picture has been chosen yet, but the chooser must still be given a starting directory,
    // and not merely the process's working directory.
    EXPECT_FALSE(files.requests[0].directory.isEmpty());
    EXPECT_NE(files.requests[0].directory, QDir::currentPath());
    EXPECT_FALSE(files.requests[0].multiple);
    EXPECT_TRUE(files.requests[0].nameFilters.join(' ').contains(QStringLiteral("*.png")));

    // Everything is on the item already, so closing must leave these values as they are; only the
    // panel's own copy of the picture is dropped.
    panel.endEditting();
    EXPECT_EQ(item->enumBackgroundType(), 1);
    EXPECT_EQ(item->enumColorType(), 3);
    EXPECT_EQ(item->clSingleColor(), QColor(Qt::magenta));
    EXPECT_EQ(item->clGradientColorTo(), QColor(Qt::white));
    EXPECT_TRUE(panel.vImageDisplayView()->imgDisplayImage.isNull()) << "let go at the end";

    // Reopened in image mode: the picture is shown again; Clear empties the path at once.
    panel.startEdittingSlideshowBGItem(item);
    EXPECT_TRUE(panel.vImageSettingView()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.vImageDisplayView()->imgDisplayImage.isNull());
    panel.btnClear()->click();
    EXPECT_TRUE(item->strImagePath().isEmpty());
    // The chooser opens where the picture was chosen.
    panel.btnSelect()->click();
    // The path was cleared just before, so the directory cannot come from the item: the panel has
    // to remember it from the earlier choice.
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_EQ(files.requests[1].directory, QDir::cleanPath(dir.path()));
}

TEST_F(Background, ASingleColourChangeLeavesAGradientSwatchAlone)
{
    item->setEnumColorType(2);
    panel.startEdittingSlideshowBGItem(item);
    const QImage before = fmtest::grabImage(*panel.vColorDisplayView());
    colors.answers = {QColor(Qt::green)};
    // Asserting that the choice went through matters: without a real colour change the comparison
    // below would pass without showing anything.
    ASSERT_TRUE(panel.clwlSingleColor()->chooseColor());
    EXPECT_EQ(fmtest::grabImage(*panel.vColorDisplayView()), before);
}

TEST_F(Background, AFileThatIsNoPictureIsRefusedAndTheOldPathStays)
{
    const QString picture = imageFile("old.png");
    item->setEnumBackgroundType(1);
    item->setStrImagePath(picture);
    panel.startEdittingSlideshowBGItem(item);
    QFile notes(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture at all\n");
    notes.close();
    // Two ways to fail: a file that exists and is named like a PNG but holds text, and a path
    // where there is no file. Both must keep the old path and bring up one message naming the
    // chosen file.
    for (const QString& chosen : {notes.fileName(), dir.filePath(QStringLiteral("missing.png"))}) {
        // Emptied in each round so that the count of one below covers this file alone.
        asker.asked.clear();
        files.openAnswers = {{chosen}};
        panel.btnSelect()->click();
        EXPECT_EQ(item->strImagePath(), picture) << chosen.toStdString();
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_TRUE(asker.asked[0].informative.contains(QFileInfo(chosen).fileName()));
    }
    // Cancelling the chooser changes nothing and asks nothing.
    asker.asked.clear();
    // Both answers are used up by now, so the fake returns no file, which stands for a cancelled
    // chooser.
    panel.btnSelect()->click();
    EXPECT_EQ(item->strImagePath(), picture);
    EXPECT_TRUE(asker.asked.empty());
}

// Opening and closing the panel without a change writes nothing, whatever the mode and
// whatever the previous background left in the pop-up.
TEST_F(Background, OpeningAndClosingWritesNothingInEitherMode)
{
    auto previous = std::make_shared<SlideshowBGItem>();
    previous->setEnumColorType(3);
    const QString picture = imageFile("p.png");
    // Each pair is mode, then kind. None uses kind 3, which the previous background leaves in the
    // pop-up, so a pop-up that was not reloaded would show up at once.
    for (const auto& [mode, kind] :
        {std::pair {1, 2}, std::pair {1, 0}, std::pair {0, 1}, std::pair {0, 2}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode << ", kind " << kind);
        panel.startEdittingSlideshowBGItem(previous);
        panel.endEditting();
        item->setEnumBackgroundType(mode);
        item->setEnumColorType(kind);
        // Picture mode gets a file that loads; colour mode gets an empty path, which has to be
        // still empty after closing.
        item->setStrImagePath(mode == 1 ? picture : QString());
        panel.startEdittingSlideshowBGItem(item);
        EXPECT_EQ(kinds()->currentIndex(), kind);
        panel.endEditting();
        EXPECT_EQ(item->enumBackgroundType(), mode);
        EXPECT_EQ(item->enumColorType(), kind);
        EXPECT_EQ(item->strImagePath(), mode == 1 ? picture : QString());
        EXPECT_EQ(item->clGradientColorFrom(), QColor(Qt::red));
    }
}

// The controls are moved away from their defaults before an item is given. No chooser may open,
// and opening the item must load its own mode 0 and kind 0 over those leftovers, or closing could
// carry them into it.
TEST_F(Background, APanelWithoutItsItemDoesNothing)
{
    panel.mtxDisplayMode()->button(1)->click();
    chooseKind(2);
    panel.btnSelect()->click();
    panel.btnBackEnable()->click();
    EXPECT_TRUE(files.requests.empty());
    EXPECT_TRUE(item->bBackEnable());
    panel.startEdittingSlideshowBGItem(item);
    panel.endEditting();
    EXPECT_EQ(item->enumBackgroundType(), 0);
    EXPECT_EQ(item->enumColorType(), 0);
}

} // namespace
