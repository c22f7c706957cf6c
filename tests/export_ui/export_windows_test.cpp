// The export menu, the export window, the progress window and the custom size sheet,
// offscreen, with a fake burner and the shipped DVD menu templates.

#include "export_fakes.h"

#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/ExportController/CustomExportSizeWndController.h"
#include "Fenmoor/Source/ExportController/ExportBackViews.h"
#include "Fenmoor/Source/ExportController/ExportMenuViewController.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/View/ElidedPathLabel.h"
#include "Fenmoor/Source/View/Input/WheelFocusGuard.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/wheel.h"
#include "support/widgets/widget_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using exporttest::FakeBurner;
using fm::exporting::ExportWndLogic;

namespace {

// Puts the calls into one list instead of setting flags, so a test can check which action a tile
// sent and also that the close came after it.
class MenuSpy : public ExportMenuDelegate {
public:
    QStringList calls;
    void ExportBurnDVD() override { calls << QStringLiteral("DVD"); }
    void ExportiTunes() override { calls << QStringLiteral("iTunes"); }
    void ExportMovie() override { calls << QStringLiteral("Movie"); }
    void ExportFacebook() override { calls << QStringLiteral("Facebook"); }
    void ExportYouTube() override { calls << QStringLiteral("YouTube"); }
    void closeExportMenu() override { calls << QStringLiteral("close"); }
};

} // namespace

// The titles, the actions and the tiles share one index, counted from the bottom of the menu.
// Reordering the tiles means reordering both arrays.
TEST(ExportMenu, FiveTilesFromTheBottomEachSendingItsActionThenClose)
{
    ExportMenuViewController menu;
    MenuSpy spy;
    menu.setDelegate(&spy);
    const char* titles[] = {"YouTube...", "Facebook...", "Movie...", "iTunes...", "DVD..."};
    // Stops the test here if the count is wrong, since the loops below index five tiles without
    // another check.
    ASSERT_EQ(menu.tiles().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SingleExportItemView* tile = menu.tiles()[i];
        EXPECT_EQ(tile->title(), QString::fromLatin1(titles[i]));
        // The tiles are as high as their step of 40, so they touch. QRect::bottom() is the last
        // row inside the rectangle, hence the extra 1 taken off below: the lowest tile has 2
        // points under it, the fifth 4 * 40 + 2 = 162.
        EXPECT_EQ(tile->size(), QSize(180, 40));
        // Tile i at y-up 40 * i + 2: the first is the lowest.
        EXPECT_EQ(menu.height() - tile->geometry().bottom() - 1, 40 * static_cast<int>(i) + 2);
    }
    const char* actions[] = {"YouTube", "Facebook", "Movie", "iTunes", "DVD"};
    for (size_t i = 0; i < 5; ++i) {
        // Cleared before the click so that the comparison covers one click alone: two entries, the
        // action first and "close" second. A repeated or missing call fails it.
        spy.calls.clear();
        QTest::mouseClick(menu.tiles()[i], Qt::LeftButton);
        EXPECT_EQ(spy.calls, (QStringList {QString::fromLatin1(actions[i]), QStringLiteral("close")}));
    }
    EXPECT_EQ(menu.tiles()[2]->imageRect(), QRect(6, 9, 28, 28));
}

TEST(ExportMenu, HoverLightsTheTileAndLongTitlesAreCutInTheMiddle)
{
    ExportMenuViewController menu;
    menu.resize(menu.size());
    SingleExportItemView* tile = menu.tileWithTitle(QStringLiteral("Movie..."));
    ASSERT_TRUE(tile);
    // Has to be grabbed before the enter event, as the check below compares the two pictures. The
    // point read, x 176, lies near the right edge of the 180 wide tile, and it has to gain more
    // than 40 grey levels.
    const QImage idle = fmtest::grabImage(*tile);
    // The event is made by hand and sent straight to the tile, so the test needs no real pointer.
    // sendEvent returns after delivery, and the hover state can be read on the next line.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->isMouseEntered());
    const QImage lit = fmtest::grabImage(*tile);
    // The ground lights up beside the title, where nothing else is drawn.
    EXPECT_GT(fmtest::greyAt(lit, 176, 3), fmtest::greyAt(idle, 176, 3) + 40);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(tile->isMouseEntered());

    tile->setTitle(QStringLiteral("A title far too long for one tile of the export menu..."));
    const QString shown = tile->shownTitle();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A title"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("menu..."))) << shown.toStdString();
    // U+2026 is the single ellipsis character. The three full stops that end the title cannot
    // satisfy this, so it proves that something was cut out between the two ends.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST(ProgressWindow, TicksShowsAndEndsOnce)
{
    ProgressWndController progress;
    QSignalSpy ended(&progress, &ProgressWndController::ended);
    // Starting comes before opening, so the window already shows its first values when it appears:
    // 1%, not 0%, and no time used.
    progress.startExport();
    progress.open();
    EXPECT_EQ(progress.percentText(), QStringLiteral("1%"));
    EXPECT_EQ(progress.elapsedText(), QStringLiteral("00:00"));
    EXPECT_TRUE(progress.timer().isActive());
    EXPECT_EQ(progress.timer().interval(), 1000);
    // Calls the tick directly instead of waiting 75 seconds. The test does not go back to the
    // event loop here, so the real timer adds no ticks of its own: 75 ticks are 60 + 15 seconds,
    // shown as 01:15.
    for (int i = 0; i < 75; ++i) {
        progress.hadUsedTime();
    }
    EXPECT_EQ(progress.elapsedText(), QStringLiteral("01:15"));
    progress.showConverteredProgress(0.5);
    EXPECT_EQ(progress.percentText(), QStringLiteral("50%"));
    // A finished conversion reads 98%, not 100%, although one half reads 50%. Code that waits for
    // the text to say 100% would not get it from this call.
    progress.showConverteredProgress(1.0);
    EXPECT_EQ(progress.percentText(), QStringLiteral("98%"));

    // Cancelling does three things together: it emits ended, hides the window and stops the timer.
    // The count of the signal is checked again after the second close below.
    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.timer().isActive());
    progress.cancelExport(); // the coordinator's close after the person's: nothing more
    EXPECT_EQ(ended.count(), 1);

    // Reused: a new run starts from nothing.
    progress.startExport();
    // The same object has just shown 01:15 and 98%. Without the reset in startExport, a second
    // export would go on from the numbers of the first.
    EXPECT_EQ(progress.elapsedText(), QStringLiteral("00:00"));
    EXPECT_EQ(progress.percentText(), QStringLiteral("1%"));
}

TEST(CustomSizeSheet, BadEntriesAreSaidAndPutBackApplyOnlyWhenGood)
{
    fmtest::FakeAsker asker;
    CustomExportSizeWndController sheet(asker);
    // The fractions are dropped, not rounded: 1280.6 becomes 1280, where rounding would give 1281.
    sheet.initExportInterface(QSizeF(1280.6, 720.2));
    EXPECT_EQ(sheet.edtWidth_()->text(), QStringLiteral("1280"));
    EXPECT_EQ(sheet.edtHeight_()->text(), QStringLiteral("720"));
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.open();

    // The order of the rows matters. The refused entries expect 1280 to come back, so the accepted
    // 640 has to be last, and its value is used again by the final size check. 34 is refused
    // because 34 = 4 * 8 + 2, while 640 = 4 * 160 passes. The alerts hold curly quotes, which is
    // why they are read as UTF-8.
    const struct {
        const char* typed;
        const char* alert; // empty: accepted
    } cases[] = {
        {"12a", "The value \u201c12a\u201d is invalid."},
        {"", "The value \u201c\u201d is invalid."},
        {"99999999999", "The value \u201c99999999999\u201d is too large or small."},
        {"34", "Both values should be multiples of 4 ."},
        {"640", ""},
    };
    for (const auto& c : cases) {
        asker.asked.clear();
        // setText moves no focus, so the test reports the start and the end of the edit itself.
        // The start has to come before the new text, because the text present at that moment is
        // what a refused entry is put back to.
        sheet.controlTextDidBeginEditing(sheet.edtWidth_());
        sheet.edtWidth_()->setText(QString::fromUtf8(c.typed));
        sheet.controlTextDidEndEditing(sheet.edtWidth_());
        if (*c.alert) {
            ASSERT_EQ(asker.asked.size(), 1u) << c.typed;
            EXPECT_EQ(asker.lastMessage(), QString::fromUtf8(c.alert));
            EXPECT_EQ(asker.asked.back().informative, QStringLiteral("Please provide a valid value."));
            EXPECT_EQ(sheet.edtWidth_()->text(), QStringLiteral("1280"))
                << "the text before editing comes back";
            EXPECT_TRUE(sheet.isInPutSizeError_());
        } else {
            EXPECT_TRUE(asker.asked.empty());
        }
    }
    // Apply checks the field still being edited: a bad height keeps the sheet open.
    asker.asked.clear();
    sheet.controlTextDidBeginEditing(sheet.edtHeight_());
    sheet.edtHeight_()->setText(QStringLiteral("3001"));
    // No end of editing is reported for the height, so Apply has to check it on its own. 3001
    // leaves 1 when divided by 4 and cannot pass: one message, no finished signal, and 720 back in
    // the field.
    sheet.exportSizeSetApply();
    EXPECT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(sheet.edtHeight_()->text(), QStringLiteral("720"));
    // The second Apply finds the restored 720 and closes the sheet. An earlier refusal must not
    // block it once the fields are good again.
    sheet.exportSizeSetApply();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), CustomExportSizeWndController::kApplied);
    // The width is the 640 accepted in the last row of the table, and the height is the value put
    // back after the refused 3001.
    EXPECT_EQ(sheet.getExportSize(), QSizeF(640, 720));

    // The closed sheet is opened again, so Escape gives the second finished signal, read at index
    // 1, with the cancelled code instead of the applied one.
    sheet.open();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(1).at(0).toInt(), CustomExportSizeWndController::kCancelled);
}

namespace {

// Holds an export window and the fakes it works with. The window gets plain pointers to the fakes,
// so it is declared last: members are destroyed in reverse order, and the window goes before
// anything it points to.
struct WindowFixture {
    fmtest::TempDir dir;
    FakeBurner burner;
    fmtest::FakeAsker asker;
    fmtest::FakeFileChooser chooser;
    fmtest::SpyDesktopServices desktop;
    std::unique_ptr<ExportWndController> window;

    // The territory is passed in so that the results do not depend on the locale of the machine
    // running the tests. It selects the TV system: France gives type 1.
    explicit WindowFixture(QLocale::Territory territory = QLocale::France)
    {
        ExportWndController::Services s;
        s.burner = &burner;
        s.asker = &asker;
        s.chooser = &chooser;
        s.desktop = &desktop;
        // Both folders are the fixture's own temporary directory. It is also the folder that the
        // movie and the DVD start with, which the test of the Show buttons relies on.
        s.dataFolder = dir.path();
        s.tempFolder = dir.path();
        s.territory = territory;
        s.menuPages = [] { return DVDLibraryResource::share().menus(); };
        window = std::make_unique<ExportWndController>(std::move(s));
    }
};

} // namespace

TEST(ExportWindow, EachTargetHasItsTextsAndHeights)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    // The numbers are the window's target codes. 0, the DVD, is left out of the table and checked
    // further down, because its window has another height.
    const struct {
        int type;
        const char* title;
        const char* label;
        int formats;
    } cases[] = {{1, "iTunes", "iTunes:", 1}, {2, "Movie", "Movie:", 4}, {3, "Facebook", "Facebook:", 1},
        {4, "YouTube", "YouTube:", 1}};
    // One window goes through all the rows, so a title, label or format list left over from the
    // target before would be noticed.
    for (const auto& c : cases) {
        w.shareVideoFormat(c.type, 30, QSizeF(1280, 720));
        EXPECT_EQ(w.windowTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(w.lblExportType()->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(w.popVideoFormat()->count(), c.formats);
        EXPECT_EQ(w.height(), 468);
        EXPECT_TRUE(w.btnShare()->isEnabled());
    }
    // The format list only changes the hint.
    w.shareVideoFormat(2, 30, QSizeF(960, 540));
    // 3 is the last index of the movie's four formats. The hint starts with the size passed in,
    // 960*540, and names the format's best sizes after it.
    w.chooseVideoFormat(3);
    EXPECT_EQ(w.lblResolution()->text(),
        QStringLiteral("960*540 , the best resolution for Apple TV is 960*540 or 640*360 ."));

    w.shareVideoFormat(0, 30, QSizeF(1280, 720));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("DVD"));
    EXPECT_EQ(w.height(), 560);
    // The button works as a toggle: without the menu templates the window loses 100 points, from
    // 560 to 460, and a second click brings them back.
    w.btnAddMenu()->click();
    EXPECT_EQ(w.height(), 460);
    // The window is not shown in this test, so isVisible would be false in any case. isVisibleTo
    // tells whether the view would appear if the window did.
    EXPECT_FALSE(w.menuShowBackView()->isVisibleTo(&w));
    w.btnAddMenu()->click();
    EXPECT_EQ(w.height(), 560);
    EXPECT_TRUE(w.logic().exportDVDHaveMenu_);
}

TEST(ExportWindow, TheSettingsAndTheButtonsStandOnTheirBackgrounds)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    for (const int type : {2, 0}) {
        SCOPED_TRACE(type);
        w.shareVideoFormat(type, 30, QSizeF(1280, 720));
        w.show();
        // The positions and the grabbed pictures below need a window that is really laid out and
        // shown, so the test waits for it first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(w.middleBackView()->isAncestorOf(type == 0 ? w.exportDVDView() : w.exportVideoView()));
        EXPECT_TRUE(w.bottomBackView()->isAncestorOf(w.btnShare()));
        EXPECT_GE(w.bottomBackView()->height(), ExportBottomBackBiew::kBorder);
        EXPECT_EQ(w.bottomBackView()->geometry().bottom(), w.rect().bottom());
        // height() is one past the last row, so the lower edge of the middle view, mapped to the
        // window, equals the top of the bottom view: no gap and no overlap.
        EXPECT_EQ(w.middleBackView()->mapTo(&w, QPoint(0, w.middleBackView()->height())).y(),
            w.bottomBackView()->y());
        // Each draws its image over its bounds, stretched: its colour a few points in
        // from the left edge, half way down, is the image's own colour there.
        for (ExportImageBackView* view :
            std::initializer_list<ExportImageBackView*> {w.middleBackView(), w.bottomBackView()}) {
            SCOPED_TRACE(view->imageName().toStdString());
            // Both pictures are brought to the same format before their colours are compared. The
            // row is taken as half of each picture's own height, because the view stretches the
            // image, and a difference of 3 per channel is allowed for the scaling.
            const QImage image = fm::look::image(view->imageName()).convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(image.isNull());
            const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor want = image.pixelColor(3, image.height() / 2);
            const QColor got = shown.pixelColor(3, shown.height() / 2);
            EXPECT_NEAR(got.red(), want.red(), 3);
            EXPECT_NEAR(got.green(), want.green(), 3);
            EXPECT_NEAR(got.blue(), want.blue(), 3);
        }
        w.hide();
    }
}

TEST(ExportWindow, TheLocaleChoosesTheTVSystem)
{
    // The territory is given when the window is built, so two windows are needed. The button
    // checked and the stored type have to agree: 0 for the United States, 1 for France.
    WindowFixture us(QLocale::UnitedStates);
    EXPECT_TRUE(us.window->tvButton(0)->isChecked());
    EXPECT_EQ(us.window->logic().tvStandardType_, 0);
    WindowFixture fr(QLocale::France);
    EXPECT_TRUE(fr.window->tvButton(1)->isChecked());
    EXPECT_EQ(fr.window->logic().tvStandardType_, 1);
}

TEST(ExportWindow, DiscStatesThroughTheBurner)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    const QColor red(Qt::red);
    const QColor blue = QColor::fromRgbF(75 / 255.0f, 139 / 255.0f, 1.0f);

    // No burner: "NO Device." and no Share; an image needs none.
    w.shareVideoFormat(0, 600, QSizeF(1280, 720));
    EXPECT_EQ(w.lblBurnStart()->text(), QStringLiteral("NO Device."));
    EXPECT_FALSE(w.btnShare()->isEnabled());
    // Type 3 writes a disc image, so the missing burner no longer matters and the view with the
    // disc settings gives way to the image's. The test goes back to type 0 afterwards, since the
    // disc states below apply to that type.
    w.burnTypeChanged(3);
    EXPECT_EQ(w.lblBurnStart()->text(), QStringLiteral("Ready to burn"));
    EXPECT_TRUE(w.btnShare()->isEnabled());
    EXPECT_TRUE(w.burnISOView()->isVisibleTo(&w));
    EXPECT_FALSE(w.burnDVDView()->isVisibleTo(&w));
    w.burnTypeChanged(0);

    // A writer appears; then discs come and go as the notifier reports them.
    f.burner.names = {QStringLiteral("Writer A"), QStringLiteral("Writer B")};
    // The names are set before this call, which makes the window read the list again. The first
    // writer is then given to the burner without a choice by the person.
    w.devicesDidChanged();
    EXPECT_EQ(w.popDeviceName()->count(), 2);
    EXPECT_EQ(f.burner.selected, 0);
    // Uses the same 600 as the length passed to shareVideoFormat above. The two must stay equal,
    // or the limit tested in the table is not the window's.
    const int64_t needed = ExportWndLogic::discEstimate(600);
    // Read from the rows, the flags tell whether a disc is in, whether it can be written, and
    // whether it holds data to be erased; the number is its space. The limit is inclusive: one
    // byte less than needed is refused, exactly the needed size is enough.
    const struct {
        ExportBurner::Disc disc;
        const char* text;
        bool share;
    } states[] = {
        {{false, false, false, 0}, "No disc, please insert a blank disc.", false},
        {{true, false, false, 4'700'000'000}, "Disc not blank, please insert a blank disc.", false},
        {{true, true, false, needed - 1}, "Disc space is not enough.", false},
        {{true, true, false, needed}, "Ready to burn", true},
        {{true, true, true, 4'700'000'000}, "Ready to burn", true}, // rewritable with data
    };
    for (const auto& s : states) {
        // The burner's own notification drives the update, so the text, its colour, the Share
        // button and canBurn have to follow together without another call to the window.
        f.burner.discChanged(s.disc);
        EXPECT_EQ(w.lblBurnStart()->text(), QString::fromLatin1(s.text));
        EXPECT_EQ(w.btnShare()->isEnabled(), s.share) << s.text;
        EXPECT_EQ(w.canBurn(), s.share);
        EXPECT_EQ(w.lblBurnStart()->palette().color(QPalette::WindowText), s.share ? blue : red) << s.text;
    }
    // Choosing the other writer gives it to the burner.
    w.dvdDeviceChanged(1);
    EXPECT_EQ(f.burner.selected, 1);
}

TEST(ExportWindow, ADiscWithDataIsErasedOnlyWhenThePersonAgrees)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    f.burner.names = {QStringLiteral("Writer")};
    // The disc is in place before the target is chosen, so the window finds it while switching to
    // DVD and no change has to be reported.
    f.burner.current = {true, true, true, 4'700'000'000};
    w.shareVideoFormat(0, 60, QSizeF(1280, 720));
    QSignalSpy accepted(&w, &QDialog::accepted);
    w.open();

    // Cancel must leave the dialog unaccepted and the burner without consent. The window stays
    // usable, and the next share asks again.
    f.asker.answers = {QStringLiteral("Cancel")};
    w.share();
    ASSERT_EQ(f.asker.asked.size(), 1u);
    EXPECT_EQ(f.asker.lastMessage(), ExportWndLogic::kEraseQuestion);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_FALSE(f.burner.eraseConfirmed);

    f.asker.answers = {ExportWndLogic::kEraseButton};
    w.share();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(f.burner.eraseConfirmed);

    // A blank disc asks nothing.
    f.asker.asked.clear();
    // The burner still has the consent given for the disc before. Sharing with a blank disc has to
    // take it back, as the last check shows, or it would carry over to a disc nobody was asked
    // about.
    f.burner.discChanged({true, true, false, 4'700'000'000});
    w.open();
    w.share();
    EXPECT_TRUE(f.asker.asked.empty());
    EXPECT_EQ(accepted.count(), 2);
    EXPECT_FALSE(f.burner.eraseConfirmed);
}

// A person who turns the wheel over the export window, its name typed, changes none of
// its pop-ups (the format, the rates, the DVD's choices): only one clicked takes it.
TEST(ExportWindow, TheWheelOverItsPopUpsChangesNoSetting)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    for (const int target : {2, 0}) {
        SCOPED_TRACE(target);
        w.shareVideoFormat(target, 60, QSizeF(1280, 720));
        w.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // A widget reports focus only in an active window. Without this wait, the check that the
        // pop-ups have no focus would pass whatever the wheel did.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QLineEdit* name = target == 0 ? w.edtDVDName() : w.edtVideoName();
        name->setFocus(Qt::MouseFocusReason);
        int tried = 0;
        // Walks through the whole window instead of a fixed list, so a control added later is
        // tested too. Hidden ones are skipped, such as the settings of the other target.
        for (QWidget* control : w.findChildren<QWidget*>()) {
            if (!WheelFocusGuard::takesTheWheel(control) || !control->isVisible() || !control->isEnabled()) {
                continue;
            }
            SCOPED_TRACE(control->accessibleName().toStdString());
            auto* box = qobject_cast<QComboBox*>(control);
            // A combo box is read by its index. Other controls that take the wheel are read
            // through Qt's "value" property.
            const auto state = [&] { return box ? box->currentIndex() : control->property("value").toInt(); };
            const int before = state();
            for (const int notches : {-1, 1}) {
                fmtest::turnWheel(control, notches);
            }
            EXPECT_EQ(state(), before);
            EXPECT_FALSE(control->hasFocus());
            ++tried;
        }
        // Keeps the test from passing on nothing: if the filter above skipped every control, no
        // check in the loop would have run.
        EXPECT_GE(tried, target == 0 ? 1 : 3);
        w.cancel();
    }
}

TEST(ExportWindow, ShareSaysTheFirstProblemAndStaysOpen)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    w.shareVideoFormat(2, 60, QSizeF(1280, 720));
    QSignalSpy accepted(&w, &QDialog::accepted);
    w.open();
    // The name would lead out of the chosen folder, so it is refused by name, and the window stays
    // open for another try.
    w.edtVideoName()->setText(QStringLiteral("../outside"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    EXPECT_EQ(f.asker.lastMessage(), ExportWndLogic::kBadName.arg(QStringLiteral("../outside")));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(accepted.count(), 0);

    // The folder chooser's answer becomes the folder. One that cannot be made is named as
    // missing; one that is gone is made again.
    QFile file(f.dir.file(QStringLiteral("notes.txt")));
    // A real file is made so that the path below it, notes.txt/Movies, can't be created as a
    // folder by anyone, whatever their rights.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString impossible = f.dir.file(QStringLiteral("notes.txt/Movies"));
    f.chooser.directoryAnswers = {impossible};
    w.changePath();
    EXPECT_EQ(f.chooser.requests.back().prompt, QStringLiteral("Select"));
    // The name has to be good from here on, because share reports the first problem it finds and
    // the bad name would hide the one with the folder.
    w.edtVideoName()->setText(QStringLiteral("Trip"));
    w.share();
    EXPECT_EQ(f.asker.lastMessage(), ExportWndLogic::kNoFolder.arg(impossible));
    EXPECT_TRUE(w.isVisible());
    const QString gone = f.dir.file(QStringLiteral("gone"));
    f.chooser.directoryAnswers = {gone};
    w.changePath();
    w.share();
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_TRUE(QFileInfo(gone).isDir());
    // The person typed "Trip" without an ending; the path gets .mov from the chosen format and
    // lies in the folder just made.
    EXPECT_EQ(w.logic().getVideoPath(), QDir(gone).filePath(QStringLiteral("Trip.mov")));
    w.openPath();
    EXPECT_EQ(f.desktop.openedUrls.back(), QUrl::fromLocalFile(gone));
}

// The Show buttons of the movie's and the DVD's folders on a desktop with no file
// manager, refused at once or failing later: the folder's path is said.
TEST(ExportWindow, AFolderTheDesktopCannotShowIsNamed)
{
    for (const bool dvd : {false, true}) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE(std::string(dvd ? "DVD" : "movie") + (later ? ", later" : ", at once"));
            WindowFixture f;
            ExportWndController& w = *f.window;
            w.shareVideoFormat(dvd ? 0 : 2, 60, QSizeF(1280, 720));
            // With both flags set, the desktop accepts the request and fails afterwards. With both
            // clear, it refuses at once. The message has to be the same in both cases.
            f.desktop.succeed = later;
            f.desktop.failLater = later;
            if (dvd) {
                w.openDVDOutputDir();
            } else {
                w.openPath();
            }
            ASSERT_EQ(f.desktop.openedUrls.size(), 1u);
            EXPECT_EQ(f.desktop.openedUrls[0], QUrl::fromLocalFile(f.dir.path()));
            // A late failure arrives after the call has returned, so the test keeps the event loop
            // running for up to 2000 ms. The check that follows makes sure the failure is told
            // once, not twice.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f.asker.asked.empty(); }, 2000));
            ASSERT_EQ(f.asker.asked.size(), 1u);
            EXPECT_EQ(f.asker.asked[0].message, fm::kFolderNotOpened);
            EXPECT_EQ(
                f.asker.asked[0].informative, fm::kOpenFolder.arg(QDir::toNativeSeparators(f.dir.path())));
        }
    }
}

TEST(ExportWindow, ExactlyOneMenuTemplateChosenAndKeptByNameAcrossAspects)
{
    WindowFixture f;
    ExportWndController& w = *f.window;
    w.shareVideoFormat(0, 60, QSizeF(1280, 720));
    const auto& all = DVDLibraryResource::share().menus();
    ASSERT_GE(all.size(), 4u) << "the shipped menu templates";
    ASSERT_FALSE(w.tiles().empty());
    EXPECT_TRUE(w.aspectButton(1)->isChecked());
    for (size_t i = 0; i < w.tiles().size(); ++i) {
        // The tiles are 120 wide at steps of 125, which leaves 5 points before the first and
        // between neighbours: the third starts at 5 + 2 * 125 = 255.
        EXPECT_EQ(w.tiles()[i]->geometry(), QRect(5 + 125 * static_cast<int>(i), 0, 120, 90));
        EXPECT_EQ(w.tiles()[i]->dvdMenu()->aspectType(), 1);
    }
    // The list of pages holds both aspects, so half of it is the number of tiles expected for one.
    // The strip takes the larger of that width and the one its tiles need: 8 pages with 4 tiles
    // give 4 * 125 + 5 = 505 both ways.
    EXPECT_EQ(w.menuBackView()->width(),
        std::max(static_cast<int>(all.size() / 2) * 125 + 5, 5 + 125 * static_cast<int>(w.tiles().size())));
    auto chosen = [&w] {
        int n = 0;
        for (SingleMenuView* t : w.tiles()) {
            n += t->isChoose_() ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(chosen(), 1);
    EXPECT_TRUE(w.tiles()[0]->isChoose_());
    ASSERT_GE(w.tiles().size(), 2u);
    QTest::mouseClick(w.tiles()[1], Qt::LeftButton);
    EXPECT_EQ(chosen(), 1);
    EXPECT_TRUE(w.tiles()[1]->isChoose_());
    EXPECT_EQ(w.logic().chooseDVDMenu_(), w.tiles()[1]->dvdMenu());
    // Kept before the aspect changes, because the tiles then stand for other pages. The name is
    // what links the wide page to its 4:3 counterpart.
    const QString name = w.tiles()[1]->dvdMenu()->name();

    // The 4:3 page of the same template is chosen after the aspect changes.
    w.aspectButton(0)->click();
    EXPECT_EQ(w.logic().dvdZoomType_, 0);
    ASSERT_TRUE(w.logic().chooseDVDMenu_());
    EXPECT_EQ(w.logic().chooseDVDMenu_()->name(), name);
    EXPECT_EQ(w.logic().chooseDVDMenu_()->aspectType(), 0);
    EXPECT_EQ(chosen(), 1);
    for (SingleMenuView* t : w.tiles()) {
        EXPECT_EQ(t->dvdMenu()->aspectType(), 0);
    }
    // A chosen tile wears its yellow frame.
    ASSERT_GE(w.logic().chosenTile(), 0);
    // The tile is looked up by the logic's index, as its place may differ after the aspect change.
    // The point read is half way along the 120 wide tile, 5 from the top; high red and green with
    // low blue make yellow.
    const QImage tile = fmtest::grabImage(*w.tiles()[static_cast<size_t>(w.logic().chosenTile())]);
    const QColor edge = tile.pixelColor(60, 5);
    EXPECT_GT(edge.red(), 150);
    EXPECT_GT(edge.green(), 150);
    EXPECT_LT(edge.blue(), 100);
}

TEST(ExportWindowPath, ALongFolderShowsBothEndsAndIsWholeInItsTip)
{
    WindowFixture f;
    ExportWndController& window = *f.window;
    QString folder = QStringLiteral("/home/person/first-part-of-the-path");
    // The start has 35 characters and each step adds 20, so the loop ends at 195. The last folder
    // adds 15 more, 210 in all, which meets the check for 200.
    while (folder.size() < 190) {
        folder += QStringLiteral("/a-folder-in-between");
    }
    folder += QStringLiteral("/Holiday Movies");
    ASSERT_GE(folder.size(), 200);
    // Set before the target is chosen, so that the label gets this path and not the fixture's
    // folder.
    window.logic().savePath = folder;
    window.shareVideoFormat(2, 10.0, QSizeF(1280, 720));
    window.show();
    // Lets the pending layout and resize events run, since the cut depends on the label's final
    // width.
    QCoreApplication::processEvents();
    ElidedPathLabel* label = window.lblSavePath();
    EXPECT_EQ(label->toolTip(), folder);
    EXPECT_EQ(label->path(), folder);
    const QString shown = label->text();
    EXPECT_LT(shown.size(), folder.size());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/person"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Holiday Movies"))) << shown.toStdString();
    // Measured with the label's own font: the shortened text has to fit into the width it really
    // has, not just be shorter than the path.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
}
