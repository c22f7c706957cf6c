#pragma once
// Inputs of the clip track tests: sound files written by the test (WAV directly, AAC
// through the engine's writer, MP3 through the ffmpeg program), tracks over the fake main
// window with a 10 px/s axis, clips placed at given frames through a restore, and mouse
// moves measured in the track.

#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineBackView.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineViewController.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/ClipTrackWidgets.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"
#include "photo_track/photo_track_support.h"
#include "support/fixtures.h"
#include "support/widgets/timeline_fakes.h"

#include <QDataStream>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace cliptest {

using phototest::SharedScope;

// A 16-bit mono WAV of a 440 Hz tone, 8000 samples a second.
inline QString writeWav(const QString& path, double seconds)
{
    constexpr int kRate = 8000;
    const auto frames = static_cast<uint32_t>(std::lround(seconds * kRate));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        out << qint16(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / kRate)));
    }
    return path;
}

// An AAC file (.m4a) of a tone, written by the engine.
inline QString writeAac(const QString& path, double seconds)
{
    LMFFMovieFileOutput out(path);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.audio_bitrate = 64000;
    out.setMovieFormat(format);
    out.openAudio();
    EXPECT_TRUE(out.isAudioOpen() && out.startOutput()) << out.lastError().toStdString();
    const LMFFAudioFormat in = out.audioInputFormat();
    const int channels = lm_get_channel_layout_nb_channels(in.channel_layout);
    const int rate = in.sample_rate;
    const auto total = static_cast<int64_t>(std::lround(seconds * rate));
    for (int64_t done = 0; done < total;) {
        const int64_t n = std::min<int64_t>(4096, total - done);
        std::vector<float> samples(static_cast<size_t>(n * channels));
        for (int64_t i = 0; i < n; ++i) {
            const auto v
                = static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 440 * double(done + i) / rate));
            for (int c = 0; c < channels; ++c) {
                samples[static_cast<size_t>(i * channels + c)] = v;
            }
        }
        EXPECT_TRUE(out.writeAudioData(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(samples.data()), samples.size() * sizeof(float))));
        done += n;
    }
    EXPECT_TRUE(out.stopOutput()) << out.lastError().toStdString();
    return path;
}

// An MP3 of `seconds` (shared by the tests of one build).
inline QString mp3Fixture(double seconds)
{
    return fmtest::cachedFixture(QStringLiteral("clip-tone-%1s.mp3").arg(seconds),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds),
            QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
            QStringLiteral("64k")});
}

// A clip at a frame (y is the track's), of a given kind.
inline std::shared_ptr<MusicItemView> musicClip(double x, double width, double y = 9, bool voiceOver = false)
{
    auto clip = std::make_shared<MusicItemView>(fm::YRect {x, y, width, ClipItemView::kClipHeight});
    clip->setIsRecordViewControl(voiceOver);
    clip->setAudioPath(QStringLiteral("/nowhere/a.mp3"));
    clip->setTrimEnd_(10);
    return clip;
}

inline std::shared_ptr<TextItemView> textClip(double x, double width, double y = 9)
{
    auto clip = std::make_shared<TextItemView>(fm::YRect {x, y, width, ClipItemView::kClipHeight});
    clip->loadTextFromString(kAddTextHere);
    return clip;
}

// Gives a track these clips as a project would (frames kept), and their times from x.
inline void placeMusic(
    MusicLineViewController& track, const std::vector<std::shared_ptr<MusicItemView>>& clips)
{
    QVariantList list;
    for (const auto& c : clips) {
        list << QVariant::fromValue<fm::ArchivablePtr>(c);
    }
    track.readAllDateFromDic({{track.saveKey(), list}});
    track.refreshMusicItemTime();
}

inline void placeText(TextLineViewController& track, const std::vector<std::shared_ptr<TextItemView>>& clips)
{
    QVariantList list;
    for (const auto& c : clips) {
        list << QVariant::fromValue<fm::ArchivablePtr>(c);
    }
    track.readAllDateFromDic({{kTextAryTextViewItemsKey, list}});
    track.refreshTextItemTime();
}

// The clips' x, in track order.
inline std::vector<double> xs(const ClipLineController& track)
{
    std::vector<double> out;
    for (const auto& c : track.items()) {
        out.push_back(c->frame().x);
    }
    return out;
}

// A music track over the fake main window (10 px/s), shown in a 1200 x 50 view.
struct MusicTrack {
    fmtest::FakeTimelineTrackDelegate main;
    MusicLineViewController track;
    QWidget view;
    ClipTrackView* clips = nullptr;

    explicit MusicTrack(float photoSeconds = 30.0f, bool voiceOver = false)
    {
        main.trackLength = photoSeconds * main.pixelsPerSecond;
        track.setIsRecordViewControl_(voiceOver);
        track.setDelegate(&main);
        view.resize(1200, 50);
        clips = new ClipTrackView(track, view);
    }
    ~MusicTrack() { delete clips; }
    ClipItemWidget* widget(size_t i) const { return clips->widgetOf(track.items().at(i).get()); }
    // Waits for the imports started so far to be placed.
    bool waitForImports() const
    {
        return QTest::qWaitFor([this] { return track.pendingImports() == 0; }, 20000);
    }
};

struct TextTrack {
    fmtest::FakeTimelineTrackDelegate main;
    TextLineViewController track;
    TextLineBackView view {track};

    TextTrack()
    {
        track.setDelegate(&main);
        view.resize(1200, 50);
        view.show(); // a hidden widget hears of its new size only when shown
    }
    ClipItemWidget* widget(size_t i) const
    {
        return view.clipTrackView()->widgetOf(track.items().at(i).get());
    }
};

// Mouse gestures on a clip widget, with points in the track (Qt coordinates of the track
// view): the press goes to the clip, the moves and the release to wherever the clip is
// now.
inline void pressAt(ClipItemWidget* w, double xInTrack, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, Qt::LeftButton, mods, QPoint(int(xInTrack - w->x()), w->height() / 2));
}
inline void moveTo(ClipItemWidget* w, double xInTrack)
{
    QTest::mouseMove(w, QPoint(int(xInTrack - w->x()), w->height() / 2));
}
inline void releaseAt(ClipItemWidget* w, double xInTrack)
{
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(int(xInTrack - w->x()), w->height() / 2));
}

} // namespace cliptest
