// The audio clip editor: the trims and their minimum, what opening writes (nothing),
// files that cannot be played, the volume field, the repeat-count window, play and
// preview on a movie whose clock the test moves, the strip's pixels and drags, and
// closing. The player's files are fakes with a set length, except where the real
// engine opens files written here (SDL's dummy driver).
#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimEditView.h"
#include "clip_tracks/clip_tracks_support.h"
#include "preview/audio_fakes.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"
#include "support/widgets/wheel.h"
#include "support/widgets/widget_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <map>

namespace {

using previewtest::FakeAudioMovie;
using previewtest::kSecond;

const QString kSong = QStringLiteral("/music/song.mp3"); // 60 s
const QString kShort = QStringLiteral("/music/short.wav"); // 1.5 s

// Fake files by path with their lengths; a path not listed does not open.
struct FakeFiles {
    std::map<QString, double> lengths {{kSong, 60.0}, {kShort, 1.5}};
    // Keeps each movie handed out, in the order of opening, so the last one belongs to the clip
    // opened last. The shared pointers also let a test read a movie after the player has dropped
    // it.
    std::vector<std::shared_ptr<FakeAudioMovie>> opened;

    // The returned function captures this object by pointer, so the FakeFiles must outlive any
    // editor that was given its opener. It looks the path up at call time and returns null for an
    // unlisted path.
    AudioPlayMovie::Opener opener()
    {
        return [this](const QString& path) -> AudioPlayMovie::Ptr {
            const auto it = lengths.find(path);
            if (it == lengths.end()) {
                return nullptr;
            }
            // Seconds become the player's clock units here, rounded to a whole unit, so 1.5 gives
            // one and a half times kSecond.
            opened.push_back(std::make_shared<FakeAudioMovie>(
                path, static_cast<fftime>(std::llround(it->second * kSecond))));
            return opened.back();
        };
    }
};

// Counts the calls the editor makes to its delegate and does nothing else, so a test can tell a
// change report from a request to end editing.
class SpyDelegate : public ItemEditorDelegate {
public:
    int changes = 0;
    int dones = 0;
    void changeTheProject() override { ++changes; }
    void audioEdit() override { ++dones; }
};

class SpyClipHost : public ClipViewHost {
public:
    int redraws = 0;
    void setNeedsDisplay() override { ++redraws; }
};

// Every stored value of a clip, bit for bit.
struct ClipBits {
    // The order is fixed by bitsOf: trim start, trim end, fade in, fade out, volume, item start,
    // item end. A test that expects one changed value indexes into this, so a new value belongs at
    // the end.
    std::vector<uint32_t> numbers;
    QString path;
    friend bool operator==(const ClipBits&, const ClipBits&) = default;
};

// Comparing bit patterns instead of floats catches a value that was read, rounded and written back
// almost the same. It also tells 0.0 from -0.0 and lets a NaN equal itself, which a float
// comparison would not.
ClipBits bitsOf(const MusicItemView& c)
{
    return {{std::bit_cast<uint32_t>(c.trimStart_()), std::bit_cast<uint32_t>(c.trimEnd_()),
                std::bit_cast<uint32_t>(c.fadeInTime_()), std::bit_cast<uint32_t>(c.fadeOutTime_()),
                std::bit_cast<uint32_t>(c.volumeValue()), std::bit_cast<uint32_t>(c.itemStartTime_()),
                std::bit_cast<uint32_t>(c.itemEndTime_())},
        c.audioPath()};
}

// The clip starts at 4 s on the track and lasts as long as its trimmed part: trims of 10 and 20
// give item times of 4 and 14. Nothing here checks the trims against the file, so a test may pass
// ones that do not fit it.
std::shared_ptr<MusicItemView> makeClip(const QString& path, float trimStart, float trimEnd)
{
    auto clip = std::make_shared<MusicItemView>();
    clip->setAudioPath(path);
    clip->setTrimStart_(trimStart);
    clip->setTrimEnd_(trimEnd);
    clip->setItemStartTime_(4);
    clip->setItemEndTime_(4 + trimEnd - trimStart);
    return clip;
}

// The order of the members matters. The editor is built with the opener of `files` and is given
// pointers to the delegate and the asker, so it is declared last: it is built after them and
// destroyed before them.
class AudioEditor : public ::testing::Test {
protected:
    FakeFiles files;
    SpyDelegate delegate;
    fmtest::FakeAsker asker;
    AudioEditViewController editor {nullptr, files.opener()};

    void SetUp() override
    {
        editor.setDelegate(&delegate);
        editor.setAsker(&asker);
        editor.resize(470, 330);
    }

    AudioEditLogic& logic() { return editor.logic(); }
    // The movie opened last. At least one file must have opened before this is called, because
    // back() on an empty vector is undefined.
    FakeAudioMovie& movie() { return *files.opened.back(); }
    // With the fake opener the tests go on to use the player straight after this returns, without
    // the wait that the tests on real files need.
    std::shared_ptr<MusicItemView> open(const QString& path, float trimStart, float trimEnd)
    {
        auto clip = makeClip(path, trimStart, trimEnd);
        editor.startAudioEditWithItem(clip);
        return clip;
    }
    // The player's clock moves to `seconds` and its timer ticks once.
    void tickAt(double seconds)
    {
        // No real time passes: the clock is set first and the timer's method is then called by
        // hand, so the player sees exactly this position on its tick.
        movie().clock = static_cast<fftime>(std::llround(seconds * kSecond));
        logic().player().timerUpdateImageMethod();
    }
};

} // namespace

TEST_F(AudioEditor, TrimsKeepTheirMinimumLengthInsideTheFile)
{
    // `left` and `right` are the clip's trims in seconds before `act` runs, and the wanted values
    // are what the clip must hold afterwards.
    struct Case {
        const char* what;
        QString path;
        float left, right;
        std::function<void(AudioEditLogic&)> act;
        float wantLeft, wantRight;
    };
    // setLeftTrim and setRightTrim take a share of the file's length, so 11.0f / 60 stands for 11
    // s of the 60 s song. The trims must stay 2 s apart: with the left at 10, a right trim asked
    // for at 11 lands on 12. Where the file leaves no room for that, the other trim gives way, so
    // 59 and 60 become 58 and 60. A file shorter than 2 s keeps its whole length, 0 to 1.5.
    const std::vector<Case> cases {
        {"right dragged to 1 s after the left", kSong, 10, 30, [](auto& l) { l.setRightTrim(11.0f / 60); },
            10, 12},
        {"right at exactly 2 s after the left", kSong, 10, 30, [](auto& l) { l.setRightTrim(12.0f / 60); },
            10, 12},
        {"left dragged to 0.5 s before the right", kSong, 10, 20, [](auto& l) { l.setLeftTrim(19.5f / 60); },
            18, 20},
        {"left by its button, play head past the right", kSong, 10, 20,
            [](auto& l) {
                // Half of 60 s puts the play head at 30 s, beyond the right trim at 20. The left
                // trim cannot follow it there and stops at 20 - 2 = 18.
                l.seekPlay(0.5f);
                l.leftTrim();
            },
            18, 20},
        {"right by its button, play head before the left", kSong, 10, 20,
            [](auto& l) {
                // The play head stands at 5 s, before the left trim at 10, so the right trim stops
                // at 10 + 2 = 12.
                l.seekPlay(5.0f / 60);
                l.rightTrim();
            },
            10, 12},
        {"right pushed past the end brings the left back", kSong, 59, 60, [](auto& l) { l.setRightTrim(1); },
            58, 60},
        {"left pushed before the start brings the right out", kSong, 0, 1, [](auto& l) { l.setLeftTrim(0); },
            0, 2},
        {"1.5 s file, right dragged in", kShort, 0, 1.5f, [](auto& l) { l.setRightTrim(0.3f); }, 0, 1.5f},
        {"1.5 s file, left dragged in", kShort, 0, 1.5f, [](auto& l) { l.setLeftTrim(0.8f); }, 0, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a new clip on the same editor without closing the one before, so nothing
        // of the earlier clip's trims may linger in the strip or the labels.
        auto clip = open(c.path, c.left, c.right);
        c.act(logic());
        // The comparison is exact on purpose: a trim held at a limit must be that limit, not a
        // value close to it left over from multiplying a share by the length.
        EXPECT_EQ(clip->trimStart_(), c.wantLeft);
        EXPECT_EQ(clip->trimEnd_(), c.wantRight);
        const float length = logic().audioLength();
        // The strip keeps shares of the file while the clip keeps seconds, and both must describe
        // the same trims: 12 s of 60 is 0.2. A limit applied to one alone would show up here.
        EXPECT_FLOAT_EQ(logic().strip().leftTrimRate_(), c.wantLeft / length);
        EXPECT_FLOAT_EQ(logic().strip().rightTrimRate_(), c.wantRight / length);
        EXPECT_EQ(editor.lblLeftTrimTime_()->text(), AudioEditLogic::timeText(c.wantLeft));
        EXPECT_EQ(editor.lblTrimAudiolength_()->text(), AudioEditLogic::timeText(c.wantRight - c.wantLeft));
    }
}

TEST(AudioEditTexts, TimesDropTheHoursAndFieldsReadTheirLeadingNumber)
{
    // 3725 s is 1 h 2 min 5 s, and the hour is left out. Seconds are cut off and not rounded, so
    // 59.9 stays at 00:59, and a NaN reads as zero.
    EXPECT_EQ(AudioEditLogic::timeText(3725), QStringLiteral("02:05"));
    EXPECT_EQ(AudioEditLogic::timeText(59.9), QStringLiteral("00:59"));
    EXPECT_EQ(AudioEditLogic::timeText(std::nan("")), QStringLiteral("00:00"));
    // Reading skips leading blanks, takes a sign and stops at the first character that is not a
    // digit. A text without a leading number gives 0, and one too large for an int gives INT_MAX
    // instead of wrapping round.
    const std::vector<std::pair<QString, int>> ints {
        {"137%", 137}, {" 42", 42}, {"-5", -5}, {"abc", 0}, {"", 0}, {"3x", 3}, {"99999999999", INT_MAX}};
    for (const auto& [text, want] : ints) {
        EXPECT_EQ(AudioEditLogic::leadingInt(text), want) << text.toStdString();
    }
}

TEST_F(AudioEditor, OpeningWritesNothingAndAFadeChoiceWritesOnlyItself)
{
    // The values are chosen so that the controls cannot show them exactly: 2.5 s and 1.2 s fall
    // between the whole seconds of the fade pop-ups. If opening wrote a control's value back to
    // the clip, the bits would differ.
    auto clip = makeClip(kSong, 10, 20);
    clip->setFadeInTime_(2.5f);
    clip->setFadeOutTime_(1.2f);
    clip->setVolumeValue(1.37f);
    const ClipBits before = bitsOf(*clip);

    editor.startAudioEditWithItem(clip);
    EXPECT_EQ(bitsOf(*clip), before);
    // The pop-up's index is the fade in whole seconds with the fraction cut off, so 2.5 s selects
    // 2 and 1.2 s selects 1.
    EXPECT_EQ(editor.popFadeInTime_()->currentIndex(), 2);
    EXPECT_EQ(editor.popFadeOutTime_()->currentIndex(), 1);
    EXPECT_EQ(editor.editVolume_()->text(), QStringLiteral("137%"));
    // The slider counts in thousandths of the volume: 1.37 stands at 1370.
    EXPECT_EQ(editor.sldVolume_()->value(), 1370);
    EXPECT_EQ(editor.lblEditAudioName_()->text(), QStringLiteral("song.mp3"));
    EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:00/01:00"));
    // The player plays the clip as it is, fades included.
    EXPECT_EQ(logic().player().fadeIn(), AudioPlayControl::fftimeFromSeconds(2.5f));

    // Qt sends activated when a person picks an entry, not when the program sets the index, so
    // emitting it stands for a real choice. Index 3 means 3 s.
    emit editor.popFadeInTime_()->activated(3);
    ClipBits want = before;
    // Entry 2 is the fade in. The other six stay as they were, among them the fade out of 1.2 s,
    // which its pop-up shows as 1.
    want.numbers[2] = std::bit_cast<uint32_t>(3.0f);
    EXPECT_EQ(bitsOf(*clip), want);
    EXPECT_EQ(logic().player().fadeIn(), AudioPlayControl::fftimeFromSeconds(3.0f));

    // Closing writes nothing either.
    editor.endAudioEdit();
    EXPECT_EQ(bitsOf(*clip), want);
}

// The audio editor in the media area's scroll area, as the main window holds it, lower
// than the editor: the wheel turned over its volume slider and fade pop-ups scrolls the
// area and changes neither the clip nor what the player plays. The volume slider, once
// clicked, takes the wheel.
TEST(AudioEditorWheel, TheWheelOverItsControlsScrollsTheMediaAreaAndChangesNothing)
{
    // The files and the delegate are declared before the scroll area, so they are destroyed after
    // it. The area owns the stack and through it the editor, which refers to both of them.
    FakeFiles files;
    SpyDelegate delegate;
    QScrollArea area;
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    auto* editor = new AudioEditViewController(stack, files.opener());
    column->addWidget(editor);
    area.setWidget(stack);
    area.setWidgetResizable(true);
    area.resize(480, 180);
    editor->setDelegate(&delegate);
    auto clip = makeClip(kSong, 10, 20);
    // A fade of 1 s leaves the pop-up an entry on either side of its current one, so a wheel step
    // that reached it would change the clip whichever way it went.
    clip->setFadeInTime_(1.0f);
    editor->startAudioEditWithItem(clip);
    area.show();
    // Focus counts only in an active window, so without these two waits the hasFocus checks below
    // would pass whatever the controls did.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    QScrollBar* bar = area.verticalScrollBar();
    // If the editor fitted into the area there would be nothing to scroll, and the checks on the
    // scroll bar would say nothing about the wheel.
    ASSERT_GT(bar->maximum(), 0) << "the editor must be taller than its area";
    const ClipBits before = bitsOf(*clip);
    const float playing = editor->logic().player().volume();

    for (QWidget* control : std::initializer_list<QWidget*> {
             editor->sldVolume_(), editor->popFadeInTime_(), editor->popFadeOutTime_()}) {
        SCOPED_TRACE(control->accessibleName().toStdString());
        // The control must be in sight to be turned over. This may scroll the area itself, so the
        // position to compare with is read afterwards.
        area.ensureWidgetVisible(control, 0, 10);
        const int scrolled = bar->value();
        // The turn goes toward a side that still has room. With the bar already at its maximum a
        // further turn down could not move it, and the test would fail although the wheel had
        // reached the area.
        const int notch = scrolled < bar->maximum() ? -1 : 1;
        // A person scrolling turns it a few notches.
        for (int turn = 0; turn < 3; ++turn) {
            fmtest::turnWheel(control, notch);
        }
        EXPECT_NE(bar->value(), scrolled) << "the area did not scroll";
        EXPECT_EQ(bitsOf(*clip), before);
        EXPECT_FLOAT_EQ(editor->logic().player().volume(), playing);
        EXPECT_EQ(editor->editVolume_()->text(), QStringLiteral("100%"));
        EXPECT_EQ(delegate.changes, 0);
        // The wheel must not hand the control the focus either, because a focused slider takes the
        // wheel and the next turn would change the volume.
        EXPECT_FALSE(control->hasFocus());
    }

    QSlider* volume = editor->sldVolume_();
    area.ensureWidgetVisible(volume, 0, 10);
    // The mouse reason makes this count as focus gained by a click, without a real click that
    // could move the slider.
    volume->setFocus(Qt::MouseFocusReason);
    const int scrolled = bar->value();
    fmtest::turnWheel(volume, -1);
    EXPECT_LT(clip->volumeValue(), 1.0f);
    // One notch down lowered the volume from 1.0 and the area stayed put: the slider used up the
    // event instead of passing it on to the scroll area as well.
    EXPECT_EQ(bar->value(), scrolled);
}

// Files written here, opened by the engine: none of them can be edited, and editing
// them writes nothing; a real 3 s file beside them can.
TEST(AudioEditorFiles, AFileThatCannotBePlayedLeavesTheEditorOffAndTheClipAlone)
{
    phototest::SharedScope shared;
    const QString broken = shared.input("broken.mp3");
    {
        // The inner block closes the file, and so flushes the text to disk, before the editor
        // tries to open it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a sound file at all, just some words in it");
    }
    // A one-second test picture with its sound left out by -an. Unlike the broken file it is valid
    // media, so it has to be turned down for having no audio and not for failing to open.
    const QString silent = fmtest::cachedFixture(QStringLiteral("audio-editor-no-sound.mp4"),
        {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", "-an"});
    ASSERT_FALSE(silent.isEmpty());
    // A proper sound file, but with 0.05 s it is too short to be edited.
    const QString tiny = cliptest::writeWav(shared.input("tiny.wav"), 0.05);
    const QString good = cliptest::writeWav(shared.input("good.wav"), 3.0);

    AudioEditViewController editor;
    SpyDelegate delegate;
    editor.setDelegate(&delegate);
    for (const QString& path : {broken, silent, tiny}) {
        SCOPED_TRACE(path.toStdString());
        // The right trim at 8 s lies past the end of each of the three files. If the editor fitted
        // the trims to the file while opening, the clip's bits would change.
        auto clip = makeClip(path, 0.5f, 8);
        const ClipBits before = bitsOf(*clip);
        editor.startAudioEditWithItem(clip);
        // The wait is for the end of the opening, whichever way it turns out. canEdit stays false
        // for these files, so waiting for that would run into the 30 s limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.logic().isOpening(); }, 30000));
        EXPECT_FALSE(editor.logic().canEdit());
        EXPECT_FALSE(editor.audioTrimEditView_()->isEnabled());
        EXPECT_FALSE(editor.logic().strip().canBeEdit_());
        EXPECT_FALSE(editor.lblNoSound()->isHidden());
        EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:00/00:00"));
        EXPECT_EQ(editor.lblLeftTrimTime_()->text(), QStringLiteral("00:00"));
        // The clip's own trims are 7.5 s apart, which would read 00:07. The label must show zero,
        // because there is no sound to measure them against.
        EXPECT_EQ(editor.lblTrimAudiolength_()->text(), QStringLiteral("00:00"));
        // What the person might still reach changes nothing.
        editor.logic().setRightTrim(0.9f);
        editor.logic().setLeftTrim(0.1f);
        editor.logic().fadeIn(4);
        editor.logic().changeVolume(0.5f);
        editor.logic().previewAudio();
        editor.logic().okAudioLength(QStringLiteral("3"));
        // These calls went straight to the logic, past the disabled controls, so the logic itself
        // has to turn them down.
        EXPECT_EQ(bitsOf(*clip), before);
        // The strip's values are times divided by the file's length. With a length of zero, 0 / 0
        // would be NaN, and a NaN then spreads through whatever is computed from it.
        for (float v : {clip->trimStart_(), clip->trimEnd_(), editor.logic().strip().leftTrimRate_(),
                 editor.logic().strip().rightTrimRate_(), editor.logic().strip().playRate_()}) {
            EXPECT_FALSE(std::isnan(v));
        }
        editor.endAudioEdit();
    }

    // These trims are 2 s apart, just the minimum, and lie inside the 3 s file, so nothing about
    // them stands in the way of editing.
    auto playable = makeClip(good, 0.5f, 2.5f);
    editor.startAudioEditWithItem(playable);
    // The file opens off the window's thread: the editor waits for it with its strip off.
    EXPECT_FALSE(editor.audioTrimEditView_()->isEnabled());
    EXPECT_FALSE(editor.lblNoSound()->isHidden());
    // The same label serves for a file still opening and for one without sound, so being visible
    // is not enough: its text has to say which of the two it is.
    EXPECT_EQ(editor.lblNoSound()->text(), AudioEditViewController::openingText())
        << "a file still opening was said to have no sound";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.logic().isOpening(); }, 30000));
    EXPECT_TRUE(editor.logic().canEdit());
    EXPECT_TRUE(editor.audioTrimEditView_()->isEnabled());
    EXPECT_TRUE(editor.lblNoSound()->isHidden());
    EXPECT_NEAR(editor.logic().audioLength(), 3.0, 0.05);
    // The length above may be off by 0.05 s either way, but this text cuts the fraction off: 2.99
    // s would read 00:02, so the length must not come out below 3 s.
    EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:00/00:03"));
    editor.endAudioEdit();
}

// The engine's player on SDL's dummy driver, with its own clock: the preview starts past
// the trim start and ends by itself at the right trim, back at the start.
TEST(AudioEditorFiles, ARealPreviewEndsAtTheRightTrim)
{
    phototest::SharedScope shared;
    const QString path = cliptest::writeWav(shared.input("three.wav"), 3.0);
    AudioEditViewController editor;
    // The trims are 1 s apart, less than the 2 s that dragging enforces. Opening leaves them
    // alone, and the short part keeps this test, which runs in real time, brief.
    auto clip = makeClip(path, 0.5f, 1.5f);
    editor.startAudioEditWithItem(clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.logic().canEdit(); }, 30000));
    editor.previewAudio();
    ASSERT_TRUE(editor.logic().isPlaying());
    float furthest = 0;
    const bool ended = QTest::qWaitFor(
        [&] {
            // The play head jumps back to 0 when the preview ends, so its furthest point has to be
            // collected while it plays. qWaitFor calls this again and again until it returns true.
            furthest = std::max(furthest, editor.logic().strip().playRate_());
            return !editor.logic().isPlaying();
        },
        15000);
    ASSERT_TRUE(ended) << "the preview did not end";
    EXPECT_FALSE(editor.logic().isPreview());
    // The share times the 3 s length gives seconds. The preview begins 0.1 s after the left trim,
    // at 0.6 s, and must get beyond that. The upper bound allows 0.2 s past the right trim at 1.5
    // s, because the end is noticed on a timer tick and not at the exact moment.
    EXPECT_GT(furthest * 3.0f, 0.6f);
    EXPECT_LE(furthest * 3.0f, 1.5f + 0.2f);
    EXPECT_EQ(editor.logic().strip().playRate_(), 0.0f);
    EXPECT_EQ(editor.playButtonImage(), QStringLiteral("Play.png"));
    editor.endAudioEdit();
}

TEST_F(AudioEditor, TheVolumeFieldIsClampedToZeroToTwoHundredPercent)
{
    auto clip = open(kSong, 10, 20);
    // Each row holds the typed text, the text shown afterwards, the slider's position in
    // thousandths and the volume. 250 is held at 200 %, and a text without a number counts as 0
    // and so silences the clip instead of keeping the old volume.
    const std::vector<std::tuple<QString, QString, int, float>> cases {{"250", "200%", 2000, 2.0f},
        {"-5", "0%", 0, 0.0f}, {"75%", "75%", 750, 0.75f}, {"abc", "0%", 0, 0.0f}};
    for (const auto& [typed, shown, slider, volume] : cases) {
        SCOPED_TRACE(typed.toStdString());
        editor.editVolume_()->setText(typed);
        // setText alone does not count as finishing the entry, so the end of editing is reported
        // by hand.
        editor.controlTextDidEndEditing();
        EXPECT_EQ(editor.editVolume_()->text(), shown);
        EXPECT_EQ(editor.sldVolume_()->value(), slider);
        EXPECT_FLOAT_EQ(clip->volumeValue(), volume);
        // The clip and the player each hold a volume, and both have to follow, or the editor would
        // sound different from what is stored.
        EXPECT_FLOAT_EQ(logic().player().volume(), volume);
    }
    // The slider writes its own value and shows it in percent.
    editor.sldVolume_()->setValue(1234);
    EXPECT_FLOAT_EQ(clip->volumeValue(), 1.234f);
    // 1234 is 123.4 %, and the field shows whole percents. The clip still keeps 1.234, so the
    // shortened text must not be read back into it.
    EXPECT_EQ(editor.editVolume_()->text(), QStringLiteral("123%"));
}

// The window is answered by a timer while it runs modally.
TEST_F(AudioEditor, TheRepeatCountTakesOneToNineAndStopsAtTheNextClip)
{
    cliptest::MusicTrack t(60.0f);
    // A clip at 0.4 s trimmed 1 - 9 s of the song, the next clip 20 s after it.
    auto clip = cliptest::musicClip(4, 80);
    clip->setAudioPath(kSong);
    clip->setTrimStart_(1);
    clip->setTrimEnd_(9);
    // Positions and lengths are given in tenths of a second here: 204 and 50 put this clip at 20.4
    // s for 5 s. The first clip starts at 0.4 s, which leaves it exactly 20 s.
    auto last = cliptest::musicClip(204, 50);
    last->setAudioPath(kSong);
    last->setTrimStart_(30);
    last->setTrimEnd_(35);
    // Both clips have to be on the track, since the limit for the first one comes from where its
    // neighbour starts.
    cliptest::placeMusic(t.track, {clip, last});
    editor.startAudioEditWithItem(clip);
    const ClipBits before = bitsOf(*clip);

    AudioLengthWindow& window = *editor.wndSetLength_();
    // Only a whole number of its own: a text that merely starts with one is refused too.
    for (const QString& refused : {QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("abc"),
             QStringLiteral("1e9"), QStringLiteral("3x"), QStringLiteral("9.9"), QStringLiteral("-2"),
             QStringLiteral("+3"), QString()}) {
        SCOPED_TRACE(refused.toStdString());
        asker.asked.clear();
        bool stayed = false;
        // The timer has to be set before the window is shown, because setAudioLengthShow does not
        // return until the window closes. The window's own event loop then runs this function, and
        // the captured locals are still alive because the call has not returned.
        QTimer::singleShot(0, &window, [&] {
            window.edtLengthCount_()->setText(refused);
            QTest::mouseClick(window.okButton(), Qt::LeftButton);
            stayed = window.isVisible();
            // After a refused text the window stays open, so Cancel has to close it. Without this
            // click the modal loop would not end and the test would hang.
            QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
        });
        editor.setAudioLengthShow();
        EXPECT_TRUE(stayed);
        // One refusal asks exactly once. This is an ASSERT because the next lines index the first
        // entry.
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.asked[0].message, QStringLiteral("Please input 1 - 9 number ."));
        EXPECT_EQ(asker.asked[0].buttons, QStringList {QStringLiteral("OK")});
        EXPECT_TRUE(asker.asked[0].informative.isEmpty());
        EXPECT_EQ(bitsOf(*clip), before);
    }

    // Three 8 s passes would reach past the next clip: the clip stops there.
    const auto answer = [&](const QString& count) {
        // Unlike the refusals above, this needs no Cancel: an accepted count closes the window by
        // itself and ends the modal loop.
        QTimer::singleShot(0, &window, [&window, count] {
            window.edtLengthCount_()->setText(count);
            QTest::mouseClick(window.okButton(), Qt::LeftButton);
        });
        editor.setAudioLengthShow();
    };
    asker.asked.clear();
    answer(QStringLiteral("3"));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(asker.asked.empty());
    // Three passes of the 8 s part make 24 s, but the next clip begins after 20 s.
    EXPECT_FLOAT_EQ(clip->itemEndTime_() - clip->itemStartTime_(), 20.0f);
    answer(QStringLiteral("2"));
    // Two passes of 8 s make 16 s. The count works from the trimmed part, not from the 20 s the
    // clip had been given just before, so a second answer can also shorten it.
    EXPECT_FLOAT_EQ(clip->itemEndTime_() - clip->itemStartTime_(), 16.0f);

    // The last clip has room for all three passes.
    editor.startAudioEditWithItem(last);
    answer(QStringLiteral("3"));
    // 3 x 5 s = 15 s, from 20.4 to 35.4 s, which fits on the 60 s track with no clip behind it.
    EXPECT_FLOAT_EQ(last->itemEndTime_() - last->itemStartTime_(), 15.0f);
}

TEST_F(AudioEditor, PreviewPlaysTheTrimmedPartAndPlainPlayRunsToTheEnd)
{
    open(kSong, 10, 20);
    editor.previewAudio();
    // A preview starts 0.1 s after the left trim, at 10.1 s. The test converts the same float in
    // the same way as the fades, so the times can be compared exactly.
    EXPECT_EQ(movie().seeks.back(), AudioPlayControl::fftimeFromSeconds(10.1f));
    EXPECT_TRUE(movie().playing);
    EXPECT_EQ(editor.playButtonImage(), QStringLiteral("Pause.png"));

    tickAt(15);
    EXPECT_TRUE(movie().playing);
    // 15 s of the 60 s song is a share of 0.25: the strip measures the play head against the whole
    // file, even while only the trimmed part is being previewed.
    EXPECT_FLOAT_EQ(logic().strip().playRate_(), 0.25f);
    EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:15/01:00"));

    // Paused and played again with the play button, the preview goes on ...
    QTest::mouseClick(editor.btnPlay_(), Qt::LeftButton);
    EXPECT_FALSE(movie().playing);
    EXPECT_EQ(editor.playButtonImage(), QStringLiteral("Play.png"));
    QTest::mouseClick(editor.btnPlay_(), Qt::LeftButton);
    EXPECT_TRUE(movie().playing);
    tickAt(19.9);
    EXPECT_TRUE(movie().playing);
    // ... and still stops at the right trim, back at the start.
    tickAt(20);
    // The right trim itself already ends the preview: it still played at 19.9 s and stops at
    // exactly 20.
    EXPECT_FALSE(movie().playing);
    EXPECT_FALSE(logic().isPreview());
    // It goes back to the start of the file, not to the left trim at 10 s.
    EXPECT_EQ(movie().clock, 0);
    EXPECT_EQ(logic().strip().playRate_(), 0.0f);
    EXPECT_EQ(editor.playButtonImage(), QStringLiteral("Play.png"));
    EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:00/01:00"));

    // Plain play passes the right trim and runs until the player ends the file.
    QTest::mouseClick(editor.btnPlay_(), Qt::LeftButton);
    // The finished preview has cleared its mark, so the same button now starts plain play, and 30
    // s lies beyond the right trim without stopping it.
    tickAt(30);
    EXPECT_TRUE(movie().playing);
    tickAt(59.99);
    EXPECT_TRUE(movie().playing);
    // The fake clock is simply set past the 60 s length. The player finds the end on this tick,
    // stops and rewinds, as it does after a preview.
    tickAt(60.05);
    EXPECT_FALSE(movie().playing);
    EXPECT_EQ(movie().clock, 0);
    EXPECT_EQ(editor.playButtonImage(), QStringLiteral("Play.png"));
}

namespace {

// A mouse event at a y-down point of the strip with the left button held.
void sendMouse(QWidget& w, QEvent::Type type, QPointF at)
{
    // On release Qt no longer counts the button among those held, while a press and a drag report
    // it as held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

// Limits instead of one exact colour, so that the shading of the handle's image still passes: much
// red and green with little blue.
bool isHandleYellow(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) > 130 && qBlue(c) < 90;
}

// This compares the channels with each other, not with fixed levels, so the area counts as green
// whether it is drawn light or dark.
bool isAreaGreen(QRgb c)
{
    return qGreen(c) > qRed(c) && qGreen(c) > qBlue(c) + 60;
}

} // namespace

TEST_F(AudioEditor, TheStripDrawsHandlesBelowThePlayHeadAboveAndDragsBringThePlayHead)
{
    // The returned pointer is dropped, so from here on the clip lives by the editor's own
    // reference, and the test reaches it through the logic.
    open(kSong, 15, 45);
    logic().seekPlay(0.5f);
    AudioTrimEditView& strip = *editor.audioTrimEditView_();
    // At 400 wide and with an image 12 wide, a handle or the play head has 388 to travel. The
    // shares 0.25, 0.5 and 0.75 put them at 97, 194 and 291.
    strip.resize(400, AudioTrimEditView::kStripHeight);
    const double w = strip.width();
    const double h = strip.height();
    const QSizeF b = fm::look::imageSize(AudioTrimEditView::kPlayHeadImage);
    // The sample points below are worked out from this size. If the image changed, the test should
    // stop here and not fail on some pixel.
    ASSERT_EQ(b, QSizeF(12, 16));
    const QImage img = fmtest::grabImage(strip);
    // The drawing is measured upward from the bottom, while image rows count down from the top. A
    // yUp of 3 is therefore the third row from the bottom, and 0 would fall outside the image.
    const auto at = [&](double x, double yUp) { return img.pixel(int(x), int(h - yUp)); };

    // The handles sit along the bottom at (W - bw) * r, the trimmed area between them.
    const double left = (w - b.width()) * 0.25;
    const double right = (w - b.width()) * 0.75;
    EXPECT_TRUE(isHandleYellow(at(left + 2 + b.width() / 4, 3)));
    // The right handle is drawn half an image width further right than the left one would be at
    // the same share, which the extra b.width() / 2 accounts for: the sample is at 6 + 291 - 2 + 3
    // = 298.
    EXPECT_TRUE(isHandleYellow(at(b.width() / 2 + right - 2 + b.width() / 4, 3)));
    EXPECT_FALSE(isHandleYellow(at(w / 2, 3)));
    // 20 above the bottom clears the handle row, which is 16 high, so the handles cannot be
    // mistaken for the area. The next two samples lie just outside the trimmed part.
    EXPECT_TRUE(isAreaGreen(at(w / 2, b.height() + 4)));
    EXPECT_FALSE(isAreaGreen(at(left - 10, b.height() + 4)));
    EXPECT_FALSE(isAreaGreen(at(right + b.width() + 10, b.height() + 4)));
    // The play head along the top at (W - bw) * r.
    const double play = (w - b.width()) * 0.5;
    // The play head is on the top row and is looked up with y counting downward. It is light at
    // 197, and the strip is dark on both sides, at 218 and 182.
    EXPECT_GT(fmtest::greyAt(img, int(play + b.width() / 4), 3), 150);
    EXPECT_LT(fmtest::greyAt(img, int(play + b.width() * 2), 3), 100);
    EXPECT_LT(fmtest::greyAt(img, int(play - b.width()), 3), 100);

    // The right handle dragged to 0.9 of the file: the trim and the play head follow.
    const QPointF grip(b.width() / 2 + right + b.width() / 4, h - 4);
    // The press is at 300, on the right handle and near the bottom edge. Which handle is being
    // dragged is settled by the press and has to last until the release.
    sendMouse(strip, QEvent::MouseButtonPress, grip);
    EXPECT_EQ(logic().strip().dragType_(), AudioTrimStripLogic::kDragRight);
    // Half the image width is added because a share r lies at 6 + 388 * r under the pointer: 0.9
    // is at 355.2, which is 54 s. The grip was 3 to the right of the handle's point at 297, and
    // that distance is not carried along, or the trim would miss 54.
    const double target = b.width() / 2 + (w - b.width()) * 0.9;
    sendMouse(strip, QEvent::MouseMove, QPointF(target, h - 4));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(target, h - 4));
    EXPECT_EQ(logic().strip().dragType_(), AudioTrimStripLogic::kDragNone);
    EXPECT_NEAR(editor.logic().clip()->trimEnd_(), 54.0, 0.01);
    EXPECT_NEAR(logic().strip().playRate_(), 0.9, 1e-4);
    EXPECT_NEAR(movie().clock / double(kSecond), 54.0, 0.01);

    // A press above the handle row seeks at once.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(b.width() / 2 + (w - b.width()) * 0.1, 4));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(b.width() / 2 + (w - b.width()) * 0.1, 4));
    // The pointer was at 44.8, and (44.8 - 6) / 388 is 0.1, which is 6 s of the song. No move came
    // between press and release, so the press alone does the seeking.
    EXPECT_NEAR(logic().strip().playRate_(), 0.1, 1e-4);
    EXPECT_NEAR(movie().clock / double(kSecond), 6.0, 0.01);
}

TEST_F(AudioEditor, ClosingReportsOnceStopsThePlayerAndLetsTheClipGo)
{
    auto clip = open(kSong, 10, 20);
    SpyClipHost host;
    clip->setHost(&host);
    editor.playAudio();
    ASSERT_TRUE(movie().playing);
    // A weak pointer does not keep the clip alive, so it can show later whether the editor still
    // does.
    std::weak_ptr<MusicItemView> held = clip;
    const std::shared_ptr<FakeAudioMovie> played = files.opened.back();

    editor.endAudioEdit();
    // The second call must do nothing: the count of changes below stays at one.
    editor.endAudioEdit();
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_FALSE(played->playing);
    EXPECT_EQ(logic().player().audio(), nullptr);
    EXPECT_GE(host.redraws, 1);
    EXPECT_TRUE(editor.isHidden());
    // The host is a local that goes away before the clip pointer declared above it, so it is
    // detached while it still exists.
    clip->setHost(nullptr);
    clip.reset();
    // The test has just given up its own reference. A pointer left behind in the editor, its
    // logic, the strip or the player would keep the clip alive and fail this.
    EXPECT_TRUE(held.expired());

    // Done asks the main window to end editing.
    QTest::mouseClick(editor.btnDone(), Qt::LeftButton);
    EXPECT_EQ(delegate.dones, 1);
}

TEST_F(AudioEditor, WithoutAClipTheEditorIsEmptyNotThePreviousClips)
{
    auto clip = open(kSong, 10, 20);
    std::weak_ptr<MusicItemView> held = clip;
    // The null clip comes while another is still open and without a call to endAudioEdit, so
    // starting has to clear what the previous clip left behind.
    editor.startAudioEditWithItem(nullptr);
    EXPECT_FALSE(editor.isHidden());
    EXPECT_TRUE(editor.lblEditAudioName_()->text().isEmpty());
    EXPECT_EQ(editor.lblLeftTrimTime_()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(editor.lblRightTrimTime_()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(editor.lblPlayTime_()->text(), QStringLiteral("00:00/00:00"));
    for (QWidget* control : std::initializer_list<QWidget*> {editor.audioTrimEditView_(), editor.btnPlay_(),
             editor.btnPreview(), editor.popFadeInTime_(), editor.sldVolume_(), editor.btnSetLength()}) {
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    }
    clip.reset();
    // Opening nothing must also release the previous clip, not merely blank the labels.
    EXPECT_TRUE(held.expired());
}
