// The motion and transition panels from the main window, as a person uses them: photo 2
// is chosen and edited; its transition becomes "Circle Close.qtz" at 2.0 S through the
// panel's chooser and field; a motion of its own is saved as "Mine". The exported movie's
// length changes by exactly the transition's change (ffprobe), and after a save, a quit
// and a new start the transition is still there and "Mine" is in the motion pop-up. The
// settings live in the scratch home like everything else.
#include "support/widgets/show_window.h"

#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ExportController/ProgressWndController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTrackWidgets.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Edit/MotionNameWindowController.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "Fenmoor/Timeline/Edit/TransitionViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using fm::editors::PanelKind;

// Returns the container's length in seconds as ffprobe reports it. The output options strip the
// wrapper and the key, so the text is a bare number. Text that is empty or no number becomes 0.0,
// so a failed probe shows up as a length mismatch in the caller's EXPECT_NEAR.
double probeDuration(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

// Answers the motion panel's question for a name with a fixed text, so that saving a motion needs
// no dialog.
class NameIs : public MotionNameAsker {
public:
    explicit NameIs(QString name)
        : name_(std::move(name))
    { }
    std::optional<QString> askMotionName(QWidget*) override { return name_; }

private:
    QString name_;
};

class PanelsScenario : public ::testing::Test {
protected:
    // Runs before the test body launches the window, which matters because QSettings::setPath
    // affects only QSettings objects made after the call.
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        const QString config = scratch.filePath(".config");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        photos = fmtest::makePhotos(scratch.filePath("media"), 3, QSize(640, 480));
        ASSERT_EQ(photos.size(), 3);
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    MainWndController& window() const { return show.window(); }
    ItemEditViewController& host() const { return *window().itemEditViewController(); }
    // The dynamic_cast checks that the panel registered for the kind really is the class asked
    // for. EXPECT is used since gtest's ASSERT macros return without a value and so compile only
    // in void functions.
    template <class Panel> Panel& panel(PanelKind kind) const
    {
        auto* p = dynamic_cast<Panel*>(host().panel(kind));
        EXPECT_NE(p, nullptr) << "the panel of kind " << static_cast<int>(kind) << " is not its own class";
        return *p;
    }

    // The clips of the photo track from the left.
    std::vector<PhotoCellWidget*> cellsFromTheLeft() const
    {
        // findChildren returns the cells in object tree order, which says nothing about their
        // place on the track, hence the sort.
        auto cells = window().findChildren<PhotoCellWidget*>();
        std::vector<PhotoCellWidget*> out(cells.begin(), cells.end());
        // Positions are mapped to the window so that cells with different parents are compared in
        // one coordinate system.
        std::sort(out.begin(), out.end(), [this](PhotoCellWidget* a, PhotoCellWidget* b) {
            return a->mapTo(&window(), QPoint()).x() < b->mapTo(&window(), QPoint()).x();
        });
        return out;
    }

    // Chooses the clip on the track and presses Edit.
    void editClip(PhotoCellWidget* cell)
    {
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(20, 30));
        // The click's choice may take effect later, so type 1 is waited for before editing starts.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window().chooseItemType_() == 1; }, 5000));
        // editItem() is a toggle: this call opens the editors, and the tests call it again to
        // close them. An ASSERT that fails in this helper ends only the helper, not the test that
        // called it.
        window().editCoordinator().editItem();
        ASSERT_TRUE(window().editCoordinator().isEditing());
        ASSERT_EQ(host().enumEditType(), ItemEditTypePhoto);
    }

    QString exportMovie() { return show.exportMovie(scratch.filePath("Exports"), QStringLiteral("Panels")); }

    // Declared before the window because show is built from its path. Members are destroyed in
    // reverse order, so the window goes before its folder is removed.
    QTemporaryDir scratch;
    // Mutable so that the const helpers can still hand out a non-const window.
    mutable fmtest::ShowWindow show {scratch.path()};
    QStringList photos;
};

} // namespace

TEST_F(PanelsScenario, TransitionAndUserMotionFromTheMainWindowSurviveAQuit)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    std::vector<PhotoCellWidget*> cells = cellsFromTheLeft();
    ASSERT_EQ(cells.size(), 3u);
    // The panels edit this same item, so the checks below read their results through it.
    const std::shared_ptr<PhotoLineItem> second = cells[1]->cell()->photoLineItem();
    ASSERT_TRUE(second);

    // The import gives each clip a transition of its own choosing; photo 2's is switched
    // off first, so that the change to 2.0 S is the same in every run.
    editClip(cells[1]);
    auto& transition = panel<TransitionViewController>(PanelKind::Transition);
    ASSERT_TRUE(transition.isEditting());
    // A click flips the button, so it is pressed only when the transition is on.
    if (transition.btnUsingTransition()->isChecked()) {
        transition.btnUsingTransition()->click();
    }
    ASSERT_FALSE(second->oTransitionItem()->bBeUsed());
    // The length is read only once no change is pending; before that it could still be the old
    // one.
    window().changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().pendingChanges() == 0; }, 5000));
    const double lengthBefore = window().getVideoLength();
    const double transitionBefore = second->transitionDuration();
    EXPECT_EQ(transitionBefore, 0.0);

    QComboBox* templates = transition.vCtrlSinglePreviewController()->ppBtnQuartzItems();
    // The chooser lists the template without its suffix, while the clip stores "Circle Close.qtz".
    const int circle = templates->findText(QStringLiteral("Circle Close"));
    ASSERT_GE(circle, 0) << "no Circle Close in the transition chooser";
    // Setting the index from code does not emit activated, which QComboBox sends only for a
    // person's choice, so the signal is emitted by hand.
    templates->setCurrentIndex(circle);
    emit templates->activated(circle);
    EXPECT_EQ(second->oTransitionItem()->strTransitionName(), "Circle Close.qtz");
    ASSERT_TRUE(transition.isEditting()) << "the panel restarts on the same clip";
    QLineEdit* duration = transition.edtDuration();
    // Selecting the old text makes the typed 2 replace it instead of being added to it; Return
    // then commits the value.
    duration->selectAll();
    QTest::keyClicks(duration, QStringLiteral("2"));
    QTest::keyClick(duration, Qt::Key_Return);
    EXPECT_EQ(duration->text(), "2.0S");
    EXPECT_DOUBLE_EQ(second->oTransitionItem()->dDuration(), 2.0);
    EXPECT_TRUE(second->oTransitionItem()->bBeUsed()) << "a chosen template switches the transition on";
    // With the transition off the starting value is 0.0, so the change is 2.0 - 0.0 = 2.0, and the
    // show has to grow by the same 2 s.
    const double transitionChange = second->transitionDuration() - transitionBefore;
    EXPECT_DOUBLE_EQ(transitionChange, 2.0);

    auto& motion = panel<PhotoMotionViewController>(PanelKind::Motion);
    NameIs mine(QStringLiteral("Mine"));
    // Set before saveMotion(), which gets the name from it. It is passed by pointer to a local, so
    // it has to outlive that call.
    motion.setMotionNameAsker(&mine);
    motion.becomeCustomMotion();
    motion.saveMotion();
    EXPECT_EQ(motion.ppBtnMotion()->currentText(), "Mine");
    EXPECT_EQ(second->oMotionItem()->strMotionName(), "Mine") << "the main window applied the saved motion";
    window().editCoordinator().editItem(); // closes the editors
    ASSERT_FALSE(window().editCoordinator().isEditing());
    window().changeTheProject();

    ASSERT_TRUE(QTest::qWaitFor([this] { return window().pendingChanges() == 0; }, 5000));
    // A show of 12 s before the edit would have to be 14 s now. The application's own figure is
    // held to 0.01 s, the movie file's to 0.1 s, as an encoded file ends on whole frames.
    EXPECT_NEAR(window().getVideoLength(), lengthBefore + transitionChange, 0.01);
    const QString movie = exportMovie();
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(probeDuration(movie), lengthBefore + transitionChange, 0.1);

    ASSERT_TRUE(show.save());
    // The spy and the answer are in place before the quit is requested, so neither the signal nor
    // a question can come too early.
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    show.asker.answers = {QStringLiteral("Save")};
    window().requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));

    ASSERT_TRUE(show.launch());
    // Cells, items and panels are all fetched anew after the start, so the checks see what was
    // read from the project and not the objects edited before.
    cells = cellsFromTheLeft();
    ASSERT_EQ(cells.size(), 3u);
    const std::shared_ptr<PhotoLineItem> again = cells[1]->cell()->photoLineItem();
    EXPECT_EQ(again->oTransitionItem()->strTransitionName(), "Circle Close.qtz");
    EXPECT_DOUBLE_EQ(again->oTransitionItem()->dDuration(), 2.0);
    // The panels show the settings of the clip being edited, so photo 2 is opened again before
    // their fields are read.
    editClip(cells[1]);
    auto& motionAgain = panel<PhotoMotionViewController>(PanelKind::Motion);
    // findText returns -1 for a missing entry, so any index from 0 up means the saved motion is
    // listed.
    EXPECT_GE(motionAgain.ppBtnMotion()->findText(QStringLiteral("Mine")), 0);
    EXPECT_EQ(motionAgain.ppBtnMotion()->currentText(), "Mine");
    EXPECT_EQ(panel<TransitionViewController>(PanelKind::Transition).edtDuration()->text(), "2.0S");
}

// A transition as long as its panel makes one (a longer number typed is brought to the
// slider's end) is exported at that length, and a project keeps it as it is.
TEST_F(PanelsScenario, TheLongestTransitionThePanelMakesIsExportedAndKept)
{
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos.mid(0, 2)));
    std::vector<PhotoCellWidget*> cells = cellsFromTheLeft();
    ASSERT_EQ(cells.size(), 2u);
    const std::shared_ptr<PhotoLineItem> second = cells[1]->cell()->photoLineItem();
    ASSERT_TRUE(second);
    editClip(cells[1]);
    auto& transition = panel<TransitionViewController>(PanelKind::Transition);
    // The reverse of the test above: here the transition has to be on, or its duration would not
    // count in the show.
    if (!transition.btnUsingTransition()->isChecked()) {
        transition.btnUsingTransition()->click();
    }
    QLineEdit* duration = transition.edtDuration();
    duration->selectAll();
    // Far beyond the slider's end, so the field must come back as 10.0S, not as typed.
    QTest::keyClicks(duration, QStringLiteral("1000000000"));
    QTest::keyClick(duration, Qt::Key_Return);
    EXPECT_EQ(duration->text(), "10.0S");
    EXPECT_DOUBLE_EQ(second->oTransitionItem()->dDuration(), TransitionViewController::kMaxDuration);
    EXPECT_DOUBLE_EQ(second->transitionDuration(), 10.0);
    window().editCoordinator().editItem(); // closes the editors
    window().changeTheProject();
    ASSERT_TRUE(QTest::qWaitFor([this] { return window().pendingChanges() == 0; }, 5000));

    const double length = window().getVideoLength();
    // The transition accounts for 10 s of this; the remaining 5 s or more come from the rest of
    // the show.
    EXPECT_GE(length, 15.0);
    const QString movie = exportMovie();
    ASSERT_FALSE(movie.isEmpty()) << show.asker.lastMessage().toStdString();
    EXPECT_NEAR(probeDuration(movie), length, 0.1);

    ASSERT_TRUE(show.save());
    // Earlier questions are dropped so that the last check counts only those raised by reading the
    // project again.
    show.asker.asked.clear();
    ASSERT_TRUE(show.launch());
    cells = cellsFromTheLeft();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_DOUBLE_EQ(cells[1]->cell()->photoLineItem()->oTransitionItem()->dDuration(), 10.0);
    EXPECT_NEAR(window().getVideoLength(), length, 0.01);
    EXPECT_TRUE(show.asker.asked.empty())
        << "the project was read with changes: " << show.asker.lastMessage().toStdString();
}
