// The audio clip editor in the whole application: music whose level is steady and whose
// pitch steps up every second is brought in under photos and edited from the main
// window (trims 5 - 15 s, fade-in 2 s, volume 50 %, two passes). The editor's preview is
// captured by SDL's disk driver, the exported movie's sound is decoded by ffmpeg, and
// after save, quit and a new start the clip is as it was left. Pitches are told apart
// by the spacing of zero crossings in the samples; levels are RMS ratios in dB.
#include "support/widgets/show_window.h"

#include "Fenmoor/Shell/EditCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"

#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kAmplitude = 0.5;
constexpr int kMusicSeconds = 30;

// The pitch of second k of the music: far enough from its neighbours to be told apart.
double pitchOfSecond(int k)
{
    return 300.0 + 100.0 * k;
}

// A 16-bit stereo WAV: a sine at a steady level whose pitch steps up every second, with
// its phase kept across the steps (no clicks).
bool writeSteppedMusic(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto frames = static_cast<uint32_t>(kRate * kMusicSeconds);
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 4);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(kRate) << quint32(kRate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 4);
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<qint16>(std::lround(32767 * kAmplitude * std::sin(phase)));
        out << v << v;
        phase += 2 * std::numbers::pi * pitchOfSecond(static_cast<int>(i / kRate)) / kRate;
    }
    return file.error() == QFileDevice::NoError;
}

// One channel of interleaved stereo float samples.
std::vector<float> leftChannel(const QByteArray& bytes)
{
    std::vector<float> left(static_cast<size_t>(bytes.size()) / 8);
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = f[2 * i];
    }
    return left;
}

// The samples of [from, to) seconds.
std::vector<float> span(const std::vector<float>& s, double from, double to)
{
    const auto a = std::min(s.size(), static_cast<size_t>(std::max(0.0, from) * kRate));
    const auto b = std::min(s.size(), static_cast<size_t>(std::max(0.0, to) * kRate));
    return std::vector<float>(
        s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b));
}

double rms(const std::vector<float>& s)
{
    double sum = 0;
    for (float v : s) {
        sum += double(v) * v;
    }
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

// The pitch of a plain sine from the spacing of its upward zero crossings (placed between
// samples): the typical spacing, so that a gap of silence in a live capture (a late
// buffer on a busy machine) does not count as a lower pitch.
double pitchOf(const std::vector<float>& s)
{
    std::vector<double> crossings;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            crossings.push_back(double(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
        }
    }
    if (crossings.size() < 3) {
        return 0;
    }
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i) {
        periods.push_back(crossings[i] - crossings[i - 1]);
    }
    std::vector<double> sorted = periods;
    std::nth_element(
        sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double sum = 0;
    int count = 0;
    for (double p : periods) {
        if (p > 0.5 * median && p < 1.5 * median) {
            sum += p;
            ++count;
        }
    }
    return kRate * count / sum;
}

// Which second of the music a pitch is, or -1.
int secondOfPitch(double pitch)
{
    for (int k = 0; k < kMusicSeconds; ++k) {
        if (std::abs(pitch - pitchOfSecond(k)) < 25) {
            return k;
        }
    }
    return -1;
}

// What a live capture holds of each second of the music, told by its pitch wherever it
// was heard: a late buffer on a slow machine leaves a gap of silence and moves what
// follows later in the capture, but not into another second's pitch.
struct HeardSeconds {
    int first = -1; // the second heard first
    std::vector<double> level = std::vector<double>(kMusicSeconds, 0.0); // RMS; 0: not heard

    explicit HeardSeconds(const std::vector<float>& s)
    {
        constexpr size_t kBlock = kRate / 100;
        std::vector<double> squares(kMusicSeconds, 0.0);
        std::vector<int> blocks(kMusicSeconds, 0);
        for (size_t i = 0; i + kBlock <= s.size(); i += kBlock) {
            const std::vector<float> block(s.begin() + static_cast<std::ptrdiff_t>(i),
                s.begin() + static_cast<std::ptrdiff_t>(i + kBlock));
            const int k = secondOfPitch(pitchOf(block));
            if (k < 0) {
                continue;
            }
            if (first < 0) {
                first = k;
            }
            const double r = rms(block);
            squares[static_cast<size_t>(k)] += r * r;
            ++blocks[static_cast<size_t>(k)];
        }
        for (size_t k = 0; k < level.size(); ++k) {
            level[k] = blocks[k] ? std::sqrt(squares[k] / blocks[k]) : 0.0;
        }
    }
};

// The first sample that is not silence.
size_t firstSound(const std::vector<float>& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > 1e-4f) {
            return i;
        }
    }
    return s.size();
}

struct ClipState {
    float trimStart, trimEnd, fadeIn, fadeOut, volume, length;
};

ClipState stateOf(const MusicItemView& c)
{
    return {c.trimStart_(), c.trimEnd_(), c.fadeInTime_(), c.fadeOutTime_(), c.volumeValue(),
        c.itemEndTime_() - c.itemStartTime_()};
}

class AudioEditorScenario : public ::testing::Test {
protected:
    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    QString capture;

    void SetUp() override
    {
        // SDL reads these when its audio starts, which is when a player first plays.
        capture = scratch.filePath(QStringLiteral("preview.raw"));
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", capture.toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("SDL_AUDIODRIVER", "dummy");
        qunsetenv("SDL_DISKAUDIOFILE");
    }

    MainWndController& window() const { return show.window(); }
    std::shared_ptr<MusicItemView> musicClip() const
    {
        const auto clips = window().tracks().music->musicLine()->aryMusicItems();
        return clips.empty() ? nullptr : std::dynamic_pointer_cast<MusicItemView>(clips.front());
    }

    // The captured left channel from the first sound on.
    std::vector<float> captured() const
    {
        QFile file(capture);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        std::vector<float> left = leftChannel(file.readAll());
        left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(firstSound(left)));
        return left;
    }

    // Previews the trimmed part until the music's second `until` is heard (however late a
    // slow machine's sound comes), then pauses; what the capture holds.
    HeardSeconds previewUntil(AudioEditViewController& editor, int until)
    {
        QFile::remove(capture);
        QTest::mouseClick(editor.btnPreview(), Qt::LeftButton);
        const bool reached = QTest::qWaitFor(
            [&] { return HeardSeconds(captured()).level[static_cast<size_t>(until)] > 0; }, 120000);
        QTest::mouseClick(editor.btnPlay_(), Qt::LeftButton); // pause: the device closes its file
        EXPECT_TRUE(reached) << "the preview wrote " << QFileInfo(capture).size() << " bytes";
        EXPECT_FALSE(editor.logic().isPlaying());
        return HeardSeconds(captured());
    }
};

} // namespace

TEST_F(AudioEditorScenario, EditTheMusicHearThePreviewExportItAndFindItAgain)
{
    const QString media = scratch.filePath(QStringLiteral("media"));
    const QStringList photos = fmtest::makePhotos(media, 5, QSize(320, 240));
    ASSERT_EQ(photos.size(), 5);
    const QString music = QDir(media).filePath(QStringLiteral("steps.wav"));
    ASSERT_TRUE(writeSteppedMusic(music));

    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(show.importPhotos(photos));
    ASSERT_TRUE(show.importMusic(music));
    const double movieLength = window().getVideoLength();
    ASSERT_GT(movieLength, 22.0) << "the photos must outlast the edited music";
    std::shared_ptr<MusicItemView> clip = musicClip();
    ASSERT_TRUE(clip);

    // Chosen on its track and edited with the Edit button: the editor takes the media
    // area, the preview stays.
    clip->mouseDownDoEvent(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().editCoordinator().chooseItemType() == 4; }, 5000));
    QTest::mouseClick(window().btnEdit(), Qt::LeftButton);
    auto* editor = window().findChild<AudioEditViewController*>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_TRUE(window().playShowView()->isVisible());
    // The file opens off the window's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->logic().canEdit(); }, 30000));
    EXPECT_EQ(editor->lblEditAudioName_()->text(), QStringLiteral("steps.wav"));
    const float length = editor->logic().audioLength();
    ASSERT_NEAR(length, kMusicSeconds, 0.05);

    // Trims 5 - 15 s with the trim buttons at the play head, fade-in 2 s.
    editor->logic().seekPlay(5.0f / length);
    QTest::mouseClick(editor->btnLeftTrim(), Qt::LeftButton);
    editor->logic().seekPlay(15.0f / length);
    QTest::mouseClick(editor->btnRightTrim(), Qt::LeftButton);
    emit editor->popFadeInTime_()->activated(2);
    EXPECT_NEAR(clip->trimStart_(), 5.0, 0.001);
    EXPECT_NEAR(clip->trimEnd_(), 15.0, 0.001);
    EXPECT_EQ(clip->fadeInTime_(), 2.0f);

    // The preview at full volume, then at 50 %: second 5 first, rising over the fade-in
    // (seconds 5 and 6), then steady at half the level. Told by the music's pitch, not by
    // the capture's time: the preview's sound is live.
    const HeardSeconds full = previewUntil(*editor, 9);
    editor->editVolume_()->setText(QStringLiteral("50"));
    editor->controlTextDidEndEditing();
    EXPECT_EQ(clip->volumeValue(), 0.5f);
    const HeardSeconds half = previewUntil(*editor, 9);
    for (const HeardSeconds* heard : {&full, &half}) {
        EXPECT_EQ(heard->first, 5);
        EXPECT_LT(heard->level[5], 0.5 * heard->level[8]) << "no fade-in";
        EXPECT_NEAR(heard->level[7] / heard->level[8], 1.0, 0.1);
    }
    EXPECT_NEAR(dB(half.level[8] / full.level[8]), -6.0, 1.0);

    // Two passes of the trimmed part.
    AudioLengthWindow* repeat = editor->wndSetLength_();
    QTimer::singleShot(0, repeat, [repeat] {
        repeat->edtLengthCount_()->setText(QStringLiteral("2"));
        QTest::mouseClick(repeat->okButton(), Qt::LeftButton);
    });
    QTest::mouseClick(editor->btnSetLength(), Qt::LeftButton);
    EXPECT_NEAR(clip->itemEndTime_() - clip->itemStartTime_(), 20.0, 0.01);
    const ClipState edited = stateOf(*clip);

    // Done: editing ends, the Edit button says so again.
    QTest::mouseClick(editor->btnDone(), Qt::LeftButton);
    EXPECT_FALSE(window().editCoordinator().isEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(window().btnEdit()->toolTip(), QStringLiteral("Edit"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().isWindowModified(); }, 5000));

    // The exported movie's sound: second 5 first, rising over 2 s, then steady at half
    // the music's level, again second 5 at the second pass, and silence after 20 s.
    const QString exported
        = show.exportMovie(scratch.filePath(QStringLiteral("Exports")), QStringLiteral("Steps"));
    ASSERT_FALSE(exported.isEmpty());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", exported, "-map", "0:a", "-ac", "2", "-ar",
            QString::number(kRate), "-f", "f32le", "-"});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    const std::vector<float> sound = leftChannel(ffmpeg.readAllStandardOutput());
    const double start = clip->itemStartTime_();
    ASSERT_GT(sound.size(), static_cast<size_t>((start + 21.5) * kRate));
    const double steady = rms(span(sound, start + 3.0, start + 8.0));
    EXPECT_NEAR(dB(steady / (kAmplitude / std::sqrt(2.0))), -6.0, 1.0);
    EXPECT_EQ(secondOfPitch(pitchOf(span(sound, start + 0.3, start + 0.8))), 5);
    EXPECT_EQ(secondOfPitch(pitchOf(span(sound, start + 10.3, start + 10.8))), 5);
    EXPECT_EQ(secondOfPitch(pitchOf(span(sound, start + 14.2, start + 14.7))), 9);
    EXPECT_LT(rms(span(sound, start + 0.05, start + 0.3)), 0.25 * steady);
    EXPECT_NEAR(rms(span(sound, start + 0.9, start + 1.1)) / steady, 0.5, 0.15);
    EXPECT_NEAR(rms(span(sound, start + 2.2, start + 2.7)) / steady, 1.0, 0.1);
    size_t last = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) > 0.01f * kAmplitude) {
            last = i;
        }
    }
    EXPECT_NEAR(double(last) / kRate - start, 20.0, 0.3);

    // Saved, quit and started again: the clip as it was left.
    ASSERT_TRUE(show.save());
    show.asker.answers = {QStringLiteral("Save")};
    QSignalSpy quit(&show.app(), &AppDelegate::applicationShouldTerminate);
    window().requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 30000));
    clip.reset();
    ASSERT_TRUE(show.launch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return musicClip() != nullptr; }, 10000));
    const ClipState again = stateOf(*musicClip());
    EXPECT_EQ(again.trimStart, edited.trimStart);
    EXPECT_EQ(again.trimEnd, edited.trimEnd);
    EXPECT_EQ(again.fadeIn, edited.fadeIn);
    EXPECT_EQ(again.fadeOut, edited.fadeOut);
    EXPECT_EQ(again.volume, edited.volume);
    EXPECT_NEAR(again.length, edited.length, 0.01);
}
