// The photo motion panel: the person's motions in the settings (converted once, written
// at once on save and delete so that no window close is needed), unique names, the pop-up
// states, the motion end's cap for videos, the Max switch, the three apply-to-all
// actions, and the timing written into the motion only when editing ends.
#include "panel_test_support.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Edit/CustomKenBurns.h"
#include "Fenmoor/Timeline/Edit/MaxHelpViewController.h"
#include "Fenmoor/Timeline/Edit/MotionNameWindowController.h"
#include "Fenmoor/Timeline/Edit/MotionTimingControls.h"
#include "Fenmoor/Timeline/Edit/Panel/SecondsSlider.h"
#include "Fenmoor/Timeline/Edit/PhotoMotionViewController.h"
#include "platform/foundation/PropertyList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <deque>
#include <limits>
#include <memory>

namespace {

// Answers for the name sheet in the order they were queued. A nullopt means a cancelled sheet, and
// an empty queue answers the same way. Each call counts in asked, whatever the answer, so a test
// can prove that no name was asked for.
class ScriptedNames : public MotionNameAsker {
public:
    std::deque<std::optional<QString>> answers;
    int asked = 0;
    std::optional<QString> askMotionName(QWidget*) override
    {
        ++asked;
        if (answers.empty()) {
            return std::nullopt;
        }
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// One end of a motion as the settings hold it. Without a zoom the key is left out altogether,
// which is not the same as a zoom of 0 when maps are compared.
QVariantMap side(double x, double y, std::optional<double> zoom)
{
    QVariantMap m {{"X", x}, {"Y", y}};
    if (zoom) {
        m.insert("Zoom", *zoom);
    }
    return m;
}

// Reads through a QSettings of its own, so a check sees what was stored and not the panel's list.
// A missing key gives an empty list.
QVariantList storedMotions()
{
    return QSettings().value(kCustomKenBurnsKey).toList();
}

QStringList namesIn(const QVariantList& records)
{
    QStringList names;
    for (const QVariant& r : records) {
        names << r.toMap().value("Name").toString();
    }
    return names;
}

// Gives each test fresh fakes, one photo clip and one video clip with empty paths. The panel gets
// plain pointers to asker, spy and names; the tests hold their panels in local variables, which go
// before the fixture's members do.
class MotionPanel : public fmtest::ScratchSettings {
protected:
    std::unique_ptr<PhotoMotionViewController> makePanel()
    {
        auto panel = std::make_unique<PhotoMotionViewController>();
        panel->setODelegate(&spy);
        // The services arrive after construction, so a message prompted by reading the settings
        // has to wait until the asker is there.
        panel->setServices(EditorUiServices {&asker, nullptr, nullptr});
        panel->setMotionNameAsker(&names);
        panel->resize(270, 200);
        panel->show();
        return panel;
    }
    // Puts the motion's end at the full duration. A test that needs an earlier end must set it
    // after this call, or it is overwritten.
    static void setTiming(PhotoLineItem& clip, double maximum, double duration)
    {
        MotionItem& m = *clip.oMotionItem();
        m.setDMaxDuration(maximum);
        m.setDUIDuration(duration);
        m.setDUIMotionEndAt(duration);
        m.checkMotionInfo();
    }
    // Acts as a person picking from the pop-up: setCurrentIndex does not emit activated, so the
    // signal is emitted by hand. When the title is missing the assertion leaves just this
    // function, and the calling test runs on.
    void choose(PhotoMotionViewController& panel, const QString& title)
    {
        const int at = panel.ppBtnMotion()->findText(title);
        ASSERT_GE(at, 0) << title.toStdString();
        panel.ppBtnMotion()->setCurrentIndex(at);
        emit panel.ppBtnMotion()->activated(at);
    }

    fmtest::FakeAsker asker;
    fmtest::SpyPanelDelegate spy;
    ScriptedNames names;
    std::shared_ptr<PhotoLineItemImage> photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    std::shared_ptr<PhotoLineItemVideo> video = PhotoLineItem::itemWithVideoPath({});
};

TEST_F(MotionPanel, EarlierRecordsAreConvertedOnceAndWrittenBack)
{
    // Without CustomVersion the two zooms change places while X and Y stay: 0.9 and 0.6 become 0.6
    // and 0.9.
    const QVariantMap plain {{"Name", "Plain"}, {"QuartzType", "QuartzType_Motion"},
        {"FromInfo", side(0.1, 0.2, 0.9)}, {"ToInfo", side(-0.1, 0, 0.6)}};
    // The one zoom, 0.7, crosses from ToInfo to FromInfo, and ToInfo is left with no Zoom key.
    const QVariantMap oneSided {
        {"Name", "One Sided"}, {"FromInfo", side(0, 0, std::nullopt)}, {"ToInfo", side(0.3, 0.3, 0.7)}};
    const QVariantMap current {{"Name", "Current"}, {"CustomVersion", 1}, {"FromInfo", side(0, 0, 0.9)},
        {"ToInfo", side(0, 0, 0.5)}};
    {
        QSettings s;
        s.setValue(kCustomKenBurnsKey, QVariantList {plain, oneSided, current});
        // Stored so that its removal can be seen below; an empty list still counts as a key.
        s.setValue(kStandardKenBurnsKey, QVariantList {});
    }

    const QVariantList expected {
        QVariantMap {{"Name", "Plain"}, {"QuartzType", "QuartzType_Motion"}, {"CustomVersion", 1},
            {"FromInfo", side(0.1, 0.2, 0.6)}, {"ToInfo", side(-0.1, 0, 0.9)}},
        QVariantMap {{"Name", "One Sided"}, {"CustomVersion", 1}, {"FromInfo", side(0, 0, 0.7)},
            {"ToInfo", side(0.3, 0.3, std::nullopt)}},
        current};
    // The second pass is the real check on converting once: a record converted again would have
    // its zooms swapped back to 0.9 and 0.6.
    for (int start = 0; start < 2; ++start) {
        const CustomKenBurns lists; // each start reads the settings afresh
        EXPECT_EQ(lists.userRecords(), expected) << "start " << start;
        EXPECT_EQ(storedMotions(), expected) << "start " << start;
        EXPECT_FALSE(QSettings().contains(kStandardKenBurnsKey));
    }
    EXPECT_EQ(namesIn(CustomKenBurns().userRecords()), (QStringList {"Plain", "One Sided", "Current"}));
}

TEST_F(MotionPanel, AFirstStartTakesTheStarterMotionsAndStoresThem)
{
    const QVariantList starters
        = fm::PropertyList::readFile(QStringLiteral(FENMOOR_SOURCE_DIR "/resources/CustomKenBurns.plist"))
              .toMap()
              .value("KenBurns")
              .toList();
    // With no starters the comparisons below would match empty lists and prove nothing.
    ASSERT_FALSE(starters.isEmpty());
    const auto panel = makePanel();
    EXPECT_EQ(panel->kenBurns().userNames(), namesIn(starters));
    EXPECT_EQ(namesIn(storedMotions()), namesIn(starters));
    // The pop-up: the standard motions, a separator, the person's, "Custom".
    const QComboBox& pop = *panel->ppBtnMotion();
    const int standard = static_cast<int>(panel->kenBurns().standardNames().size());
    ASSERT_GT(standard, 0);
    // The two single entries are the separator and Custom. With 3 standard motions and 2 starters,
    // for example, there are 7 entries, the separator at index 3 and Custom at 6.
    EXPECT_EQ(pop.count(), standard + 1 + starters.size() + 1);
    EXPECT_TRUE(pop.itemText(standard).isEmpty());
    EXPECT_EQ(pop.itemText(pop.count() - 1), "Custom");
}

TEST_F(MotionPanel, SavesAndDeletesReachTheSettingsWithNoWindowClosed)
{
    photo->oMotionStatusItem()->setSMotionStatusStart({0.25, -0.1, 0.8});
    {
        const auto panel = makePanel();
        panel->startEdittingPhotoLineItem(photo);
        ASSERT_EQ(panel->ppBtnMotion()->currentText(), "Custom");
        EXPECT_TRUE(panel->btnSave()->isEnabled());
        EXPECT_FALSE(panel->btnDelete()->isEnabled());

        // One cancel, then four names. ZoomIn belongs to a standard motion, so the first save gets
        // ZoomIn_1 and the second, finding that taken, ZoomIn_2.
        names.answers
            = {std::nullopt, QString("ZoomIn"), QString("ZoomIn"), QString("Mine"), QString("Gone")};
        panel->saveMotion(); // cancelled
        EXPECT_TRUE(spy.motions.empty());
        for (int i = 0; i < 4; ++i) {
            // A save leaves the new motion chosen and Save disabled, so the clip has to go back to
            // Custom before the next one.
            panel->becomeCustomMotion();
            panel->saveMotion();
        }
        ASSERT_EQ(spy.motions.size(), 4u);
        EXPECT_EQ(panel->ppBtnMotion()->currentText(), "Gone");
        EXPECT_FALSE(panel->btnSave()->isEnabled());
        EXPECT_TRUE(panel->btnDelete()->isEnabled());
        // The report for Mine is the third, after the two ZoomIn saves. It carries what the clip
        // itself renders with, plus the name and the version that keeps a later start from
        // converting it.
        QVariantMap mine = photo->motionRenderInfoDic();
        mine.insert("Name", "Mine");
        mine.insert("CustomVersion", 1);
        EXPECT_EQ(spy.motions[2], mine);

        // Gone was saved last and is still the chosen motion, so it is the one deleted. The clip
        // falls back to a Custom report with no FromInfo or ToInfo.
        panel->deleteMotion();
        EXPECT_EQ(
            spy.motions.back(), (QVariantMap {{"QuartzType", "QuartzType_Motion"}, {"Name", "Custom"}}));
        EXPECT_EQ(panel->ppBtnMotion()->currentText(), "Custom");
        EXPECT_TRUE(panel->btnSave()->isEnabled());
        EXPECT_FALSE(panel->btnDelete()->isEnabled());
        EXPECT_EQ(panel->ppBtnMotion()->findText("Gone"), -1);
        // The panel goes as at a Quit: no window closes.
    }
    const QVariantList stored = storedMotions();
    const QStringList storedNames = namesIn(stored);
    EXPECT_EQ(storedNames.mid(storedNames.size() - 3), (QStringList {"ZoomIn_1", "ZoomIn_2", "Mine"}));
    // Mine is the last record now that Gone is deleted. Its X is the 0.25 given to the clip at the
    // top, so the motion itself was stored and not just its name.
    EXPECT_EQ(stored.back().toMap().value("FromInfo").toMap().value("X").toDouble(), 0.25);
    // A new start offers them.
    const auto again = makePanel();
    EXPECT_GE(again->ppBtnMotion()->findText("Mine"), 0);
    EXPECT_EQ(again->ppBtnMotion()->findText("Gone"), -1);
}

TEST_F(MotionPanel, ThePopUpOpensOnTheMotionsOwnStateAndReportsChoices)
{
    const auto panel = makePanel();
    names.answers = {QString("Mine")};
    panel->startEdittingPhotoLineItem(photo);
    panel->saveMotion();
    panel->endEditting();
    spy.motions.clear();
    struct Case {
        const char* name;
        const char* shown;
        bool savable, deletable;
    };
    // Save is offered when the pop-up shows Custom, Delete when it shows one of the person's
    // motions, and neither for a standard one. A name found in no list shows as Custom.
    for (const Case& c : {Case {"ZoomIn", "ZoomIn", false, false}, Case {"Mine", "Mine", false, true},
             Case {"Custom", "Custom", true, false}, Case {"Somebody Else's", "Custom", true, false}}) {
        photo->oMotionItem()->setStrMotionName(QString::fromLatin1(c.name));
        panel->startEdittingPhotoLineItem(photo);
        EXPECT_EQ(panel->ppBtnMotion()->currentText(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(panel->btnSave()->isEnabled(), c.savable) << c.name;
        EXPECT_EQ(panel->btnDelete()->isEnabled(), c.deletable) << c.name;
        panel->endEditting();
    }
    panel->startEdittingPhotoLineItem(photo);
    choose(*panel, "ZoomOut");
    ASSERT_EQ(spy.motions.size(), 1u);
    EXPECT_EQ(spy.motions[0].value("Name"), "ZoomOut");
    EXPECT_EQ(spy.motions[0].value("QuartzType"), "QuartzType_Motion");
    EXPECT_TRUE(spy.motions[0].contains("FromInfo"));
    choose(*panel, "Custom");
    // Custom is reported by name and type alone; the exact comparison shows that no FromInfo or
    // ToInfo comes with it.
    EXPECT_EQ(spy.motions[1], (QVariantMap {{"Name", "Custom"}, {"QuartzType", "QuartzType_Motion"}}));
    panel->endEditting();

    // Without a clip nothing is asked, saved, deleted or reported.
    choose(*panel, "ZoomIn");
    panel->saveMotion();
    panel->deleteMotion();
    panel->btnMax()->click();
    panel->applyMotionToAll();
    panel->applyMotionDurationToAll();
    panel->applyMaxToAll();
    // The two reports are the choices made while the clip was open, and the one name asked for is
    // the save of Mine at the top.
    EXPECT_EQ(spy.motions.size(), 2u);
    EXPECT_EQ(spy.maxReports, 0);
    EXPECT_EQ(names.asked, 1);
    EXPECT_TRUE(asker.asked.empty());
}

TEST_F(MotionPanel, TheMotionEndIsCappedForVideosAndFollowsTheDuration)
{
    const auto panel = makePanel();
    MotionTimingControls& t = *panel->timing();
    // At 12 s the photo's motion may last the full time, while the video's stops at 5. After a
    // duration of 8 s the end goes to 8 for the photo and min(8, 5) = 5 for the video, so it also
    // moves up from the 4 it started at.
    struct Case {
        const char* what;
        std::shared_ptr<PhotoLineItem> clip;
        double cap; // the motion end's maximum at 12 s
        double afterEight; // after a duration of 8 s
    };
    for (const Case& c : {Case {"photo", photo, 12, 8}, Case {"video", video, 5, 5}}) {
        // The slider and the text field must lead to the same result. Timing is set again inside
        // the loop because the previous pass has written 8 into the motion.
        for (const bool bySlider : {true, false}) {
            setTiming(*c.clip, 12, 12);
            c.clip->oMotionItem()->setDUIMotionEndAt(4);
            panel->startEdittingPhotoLineItem(c.clip);
            EXPECT_DOUBLE_EQ(t.sldMotionEndAt()->maximumSeconds(), c.cap) << c.what;
            EXPECT_DOUBLE_EQ(t.sldDuration()->maximumSeconds(), 12) << c.what;
            EXPECT_EQ(t.edtMotionEndAt()->text(), "4.0S") << c.what;
            if (bySlider) {
                t.sldDuration()->setValue(SecondsSlider::stepsOf(8));
            } else {
                fmtest::typeInto(t.edtDuraion(), QStringLiteral("8S"));
            }
            EXPECT_DOUBLE_EQ(t.sldMotionEndAt()->seconds(), c.afterEight) << c.what << bySlider;
            EXPECT_EQ(t.edtMotionEndAt()->text(), MotionTimingLogic::timeText(c.afterEight)) << c.what;
            EXPECT_DOUBLE_EQ(c.clip->oMotionItem()->dUIDuration(), 12) << "the motion waits for the end";
            panel->endEditting();
            EXPECT_DOUBLE_EQ(c.clip->oMotionItem()->dUIDuration(), 8) << c.what;
            EXPECT_DOUBLE_EQ(c.clip->oMotionItem()->dMotionEndAt(), c.afterEight) << c.what;
        }
    }
    // A refused text comes back as it was and moves nothing.
    setTiming(*photo, 12, 6);
    panel->startEdittingPhotoLineItem(photo);
    fmtest::typeInto(t.edtDuraion(), QStringLiteral("5..0"));
    EXPECT_EQ(t.edtDuraion()->text(), "6.0S");
    EXPECT_EQ(t.edtMotionEndAt()->text(), "6.0S");
    fmtest::typeInto(t.edtFadeOutDuration(), QStringLiteral("abc"));
    EXPECT_EQ(t.edtFadeOutDuration()->text(), "1.0S");
    panel->endEditting();
}

TEST_F(MotionPanel, MaxIsOnExactlyWhenTheMotionIsNotSmall)
{
    const auto panel = makePanel();
    for (const bool small : {true, false}) {
        photo->oMotionStatusItem()->setBSmall(small);
        panel->startEdittingPhotoLineItem(photo);
        EXPECT_EQ(panel->btnMax()->isChecked(), !small);
        // The click flips the flag from whichever state it opened in: a small motion starts
        // unchecked and ends with bSmall false.
        panel->btnMax()->click();
        EXPECT_EQ(photo->oMotionStatusItem()->bSmall(), !small);
        panel->endEditting();
    }
    EXPECT_EQ(spy.maxReports, 2);
    panel->startEdittingPhotoLineItem(photo);
    panel->maxHelp();
    EXPECT_TRUE(panel->vCtrlMaxHelper()->isVisible());
    EXPECT_TRUE(panel->vCtrlMaxHelper()->windowFlags().testFlag(Qt::Popup));
}

TEST_F(MotionPanel, EachApplyToAllChangesTheOtherClipsOnOkOnly)
{
    const auto panel = makePanel();
    auto other = PhotoLineItem::itemWithSourceImagePath({}, {});
    // Ties each action to its question and to a check on the other clip, so a change to the edited
    // clip cannot pass for an applied one.
    struct Case {
        const char* what;
        std::function<void()> act;
        QString question;
        std::function<bool()> applied;
    };
    const Case cases[] = {
        {"motion", [&] { panel->applyMotionToAll(); }, "Would you like to apply the motion to all?",
            [&] { return other->oMotionItem()->strMotionName() == "ZoomIn"; }},
        {"duration", [&] { panel->btnApplyMotionDurationToAll()->click(); },
            "Would you like to apply the motion duration to all photos?",
            [&] { return other->oMotionItem()->dUIDuration() == 7.0; }},
        {"max", [&] { panel->applyMaxToAll(); }, "Would you like to apply the motion max to all?",
            [&] { return !other->oMotionStatusItem()->bSmall(); }},
    };
    // Both clips are set again for each answer so that they differ in what the actions copy:
    // ZoomIn against ZoomOut, the typed 7 s against 5 s, not small against small. Without that, a
    // check could hold before its action ran.
    for (const char* answer : {"Cancel", "OK"}) {
        setTiming(*photo, 12, 5);
        setTiming(*other, 12, 5);
        photo->oMotionItem()->setStrMotionName("ZoomIn");
        other->oMotionItem()->setStrMotionName("ZoomOut");
        photo->oMotionStatusItem()->setBSmall(false);
        other->oMotionStatusItem()->setBSmall(true);
        panel->startEdittingPhotoLineItem(photo);
        // The duration is typed and not confirmed: the apply-to-all takes it.
        fmtest::typeInto(panel->timing()->edtDuraion(), QStringLiteral("7"), false);
        for (const Case& c : cases) {
            asker.answers = {QString::fromLatin1(answer)};
            c.act();
            EXPECT_EQ(asker.lastMessage(), c.question) << c.what;
            EXPECT_EQ(c.applied(), QByteArray(answer) == "OK") << c.what << " " << answer;
        }
        panel->endEditting();
    }
    // A video asks about videos.
    setTiming(*video, 12, 5);
    panel->startEdittingPhotoLineItem(video);
    asker.answers = {"Cancel"};
    panel->applyMotionDurationToAll();
    EXPECT_EQ(asker.lastMessage(), "Would you like to apply the motion duration to all videos?");
}

// Motions in the settings that the motion editor never makes: zooms it cannot make are
// brought within its range, records that are no motion go, the list is stored mended, and
// the person is told once, after the window is up.
TEST_F(MotionPanel, DamagedSavedMotionsAreMendedOrRemovedWithAWord)
{
    // Takes QVariants and not maps so that a frame can be something else, such as a string.
    // Version 1 keeps the zoom swap out of these records.
    const auto motion = [](const char* name, QVariant from, QVariant to) {
        return QVariantMap {{"Name", name}, {"QuartzType", "QuartzType_Motion"}, {"CustomVersion", 1},
            {"FromInfo", from}, {"ToInfo", to}};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    {
        QSettings s;
        // Three records stay, mended where needed, and three go: the bare string, the one with an
        // empty name and the one whose FromInfo is a string.
        s.setValue(kCustomKenBurnsKey,
            QVariantList {motion("Fine", side(0.1, 0.2, 0.9), side(0, 0, 0.5)),
                motion("Zero", side(0, 0, 0), side(0, 0, -5)),
                motion("Huge", side(1e12, 0, 1e12), side(0, 0, nan)),
                QVariant(QStringLiteral("not a record")), motion("", side(0, 0, 1), side(0, 0, 1)),
                motion("No Frame", QStringLiteral("12.5"), side(0, 0, 1))});
    }
    // Fine stays as it was. Zooms of 0 and -5 rise to 0.01, the X and zoom of 1e12 come down to
    // 100, and nan, which has no nearest limit, becomes 1.
    const QVariantList expected {motion("Fine", side(0.1, 0.2, 0.9), side(0, 0, 0.5)),
        motion("Zero", side(0, 0, 0.01), side(0, 0, 0.01)), motion("Huge", side(100, 0, 100), side(0, 0, 1))};
    const auto panel = makePanel();
    EXPECT_EQ(panel->kenBurns().userRecords(), expected);
    EXPECT_EQ(panel->kenBurns().userNames(), (QStringList {"Fine", "Zero", "Huge"}));
    EXPECT_EQ(storedMotions(), expected) << "the mended list is stored, so the word is said once";
    EXPECT_TRUE(asker.asked.empty()) << "not while the window is being built";
    // Runs the event loop, which lets the message put off during construction appear.
    QTest::qWait(10);
    ASSERT_EQ(asker.asked.size(), 1u);
    EXPECT_EQ(asker.lastMessage(), "Some of your saved motions were changed.");
    for (const char* said :
        {"\u201cZero\u201d: FromInfo Zoom 0 \u2192 0.01", "\u201cHuge\u201d: ToInfo Zoom nan \u2192 1",
            "without a name", "\u201cNo Frame\u201d was removed", "no motion record"}) {
        EXPECT_TRUE(asker.asked[0].informative.contains(QString::fromUtf8(said)))
            << said << " in " << asker.asked[0].informative.toStdString();
    }
    // A start after that reads a clean list and says nothing.
    asker.asked.clear();
    const auto again = makePanel();
    QTest::qWait(10);
    EXPECT_TRUE(again->kenBurns().readNotes().isEmpty());
    EXPECT_TRUE(asker.asked.empty());
}

// The settings cannot be written (their folder is a file here, which even a superuser
// cannot write into): a save or delete says so and is not shown as done.
TEST_F(MotionPanel, ASaveTheSettingsRefuseIsSaidAndNotShownAsSaved)
{
    const auto panel = makePanel();
    photo->oMotionStatusItem()->setSMotionStatusStart({0.25, -0.1, 0.8});
    panel->startEdittingPhotoLineItem(photo);
    names.answers = {QString("Kept"), QString("Lost")};
    panel->saveMotion();
    ASSERT_GE(panel->ppBtnMotion()->findText("Kept"), 0);
    const QStringList before = panel->kenBurns().userNames();
    const size_t reports = spy.motions.size();

    QFile blocker(configFolder() + "-blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The config folder would have to be made beneath a plain file, so the write fails. setPath
    // affects QSettings objects made afterwards and not existing ones, so the panel has to open a
    // new one for its save to meet the failure.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker.fileName() + "/config");
    panel->becomeCustomMotion();
    panel->saveMotion();
    EXPECT_EQ(asker.lastMessage(), "The motion \u201cLost\u201d could not be saved.");
    EXPECT_TRUE(asker.asked.back().informative.contains("cannot be written"))
        << asker.asked.back().informative.toStdString();
    // The failed save leaves nothing half done: no pop-up entry, no name in the list and no
    // report, and the clip stays on Custom so that the person can try again.
    EXPECT_EQ(panel->ppBtnMotion()->findText("Lost"), -1);
    EXPECT_EQ(panel->kenBurns().userNames(), before);
    EXPECT_EQ(panel->ppBtnMotion()->currentText(), "Custom");
    EXPECT_TRUE(panel->btnSave()->isEnabled()) << "still to be saved";
    EXPECT_EQ(spy.motions.size(), reports) << "nothing reported as chosen";

    // Kept has to be chosen first, since deleteMotion works on the chosen motion.
    choose(*panel, "Kept");
    asker.asked.clear();
    panel->deleteMotion();
    EXPECT_EQ(asker.lastMessage(), "The motion \u201cKept\u201d could not be deleted.");
    EXPECT_GE(panel->ppBtnMotion()->findText("Kept"), 0);
    EXPECT_EQ(panel->kenBurns().userNames(), before);

    // Writable again: the next start finds what was stored, and only that.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configFolder());
    // Neither failed step reached the settings: Lost was not added and Kept was not removed.
    EXPECT_EQ(namesIn(storedMotions()), before);
}

TEST_F(MotionPanel, TheNameSheetIsDoneOnlyWithAName)
{
    MotionNameWindowController sheet;
    EXPECT_FALSE(sheet.btnDone()->isEnabled());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    // setText emits textChanged but not textEdited, so Done has to follow text set by code as well
    // as typing.
    sheet.edtName()->setText("Mine");
    EXPECT_TRUE(sheet.btnDone()->isEnabled());
    EXPECT_EQ(sheet.strName(), "Mine");
    sheet.edtName()->clear();
    EXPECT_FALSE(sheet.btnDone()->isEnabled());
}

} // namespace
