/*
 * Stands in for the timeline tracks so that a test can drive the window and then look at what it
 * was asked. SpyTracks::make builds the ports around the window's delegate and hands over their
 * ownership, while the test keeps plain pointers for setting answers and reading results. Because
 * the tracks append to one SpyLog, the order of calls across different tracks can be compared as a
 * single list. Some requests are kept in fields instead of the log, such as loaded photo paths and
 * hidden clips. The SpyTracks object must outlive the ports, which refer to its log and its
 * recording track.
 */
#pragma once
// Spy tracks for main window tests: each records what the window asks of it into one
// shared log ("photo.clearAllData", ...), answers from fields the test sets, and keeps a
// linear time axis (50 px a second at zoom 1, times the shared zoom); the ruler and the
// play-head slider are the real ones. The photo track
// also notes the shared output size, auto-crop flag and zoom when it reads a project.

#include "Fenmoor/Shell/RealTimelinePorts.h"
#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/SharedState.h"

#include <QSizeF>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace apptest {

// Entries stand in call order until a test clears them. The count matches whole entries, case
// included: "music.load" does not count "music.load /m/song.mp3@-1", for which a test gives the
// full text or filters the list.
struct SpyLog {
    QStringList calls;
    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }
};

// Read afresh at each call, so the same time gives another pixel once the shared rate changes. It
// must not be 0, since getTimeForScalePixel divides by it.
inline float zoom()
{
    return fm::SharedState::instance().g_TimeLineRate.load();
}

class SpyPhotoTrack : public PhotoTrackPort {
public:
    static constexpr float kPixelsPerSecond = 50.0f;
    explicit SpyPhotoTrack(SpyLog& log)
        : log_(log)
    { }
    float seconds = 0.0f; // the track's length
    bool deletes = false;
    QStringList videoClips; // paths sent by flushPhotoLineAudioItem
    TimelineTrackDelegate* delegate = nullptr;
    // What the shared state held when the project was read.
    QSizeF sizeAtRead;
    // Starts as true so that a test expecting false cannot pass unless the read really ran.
    bool autoCropAtRead = true;
    float zoomAtRead = 0.0f;
    QStringList loaded;

    QWidget* view() override { return &view_; }
    // At zoom 0.5, 2 s lie at 2 * 50 * 0.5 = 50 px; getTimeForScalePixel takes 50 px back to 50 /
    // 25 = 2 s.
    float getScalePixelForTime(float t) override { return t * kPixelsPerSecond * zoom(); }
    float getTimeForScalePixel(float x) override { return x / (kPixelsPerSecond * zoom()); }
    float getPhotoLinePixelLength() override { return getScalePixelForTime(seconds); }
    float getPhotoLineTimeLength() override { return seconds; }
    void flushZoomValue() override { log_.calls << QStringLiteral("photo.flushZoomValue"); }
    // Adds to what earlier calls loaded and writes no log entry; the second argument is dropped.
    void loadTemplateFromPaths(const QStringList& paths, int) override { loaded << paths; }
    // Logs before answering, so a refused delete is seen too and a test can check which track was
    // asked next.
    bool deleteChosenItem() override
    {
        log_.calls << QStringLiteral("photo.delete");
        return deletes;
    }
    fm::ArchivablePtr getChoosePhotoTemplateData() override { return nullptr; }
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() override { return nullptr; }
    QImage projectImage() override { return {}; }
    void clearAllData() override { log_.calls << QStringLiteral("photo.clearAllData"); }
    // Lays the clips end to end, 4 s each: two clips cover 0 to 4 and 4 to 8. They go through the
    // delegate, not straight to the hidden track, so the window's own forwarding is exercised. The
    // delegate must be set once videoClips is not empty; make() sees to that.
    void flushPhotoLineAudioItem() override
    {
        log_.calls << QStringLiteral("photo.flushPhotoLineAudioItem");
        float start = 0.0f;
        for (const QString& path : videoClips) {
            delegate->addPhotoLineMusicItem(path, 4.0f, start, start + 4.0f);
            start += 4.0f;
        }
    }
    void saveAllDateIntoDic(QVariantMap&) override { log_.calls << QStringLiteral("photo.save"); }
    // Ignores the map and copies the shared state as it stands at this moment. Values the window
    // sets only after the call are therefore missed, which is how a test proves the order.
    void readAllDateFromDic(const QVariantMap&) override
    {
        log_.calls << QStringLiteral("photo.read");
        auto& shared = fm::SharedState::instance();
        sizeAtRead = shared.g_exportSize.get();
        autoCropAtRead = shared.g_AutoCrop.load();
        zoomAtRead = shared.g_TimeLineRate.load();
    }
    std::shared_ptr<const PhotoTrackBlocks> trackBlocks() override { return blocks_; }

private:
    SpyLog& log_;
    QWidget view_;
    std::shared_ptr<PhotoTrackBlocks> blocks_ = std::make_shared<PhotoTrackBlocks>();
};

class SpyTextTrack : public TextTrackPort {
public:
    explicit SpyTextTrack(SpyLog& log)
        : log_(log)
    { }
    bool deletes = false;
    // A fixed width that does not follow the zoom, unlike the photo track's length.
    float pixels = 0.0f;

    QWidget* view() override { return &view_; }
    float getTextLinePixelLength() override { return pixels; }
    void addTextHere() override { log_.calls << QStringLiteral("text.addTextHere"); }
    std::shared_ptr<TextLineItem> chooseTextItemData() override { return nullptr; }
    float getChooseTextItemMiddleTime() override { return 0.0f; }
    void refreshTextItemTime() override { log_.calls << QStringLiteral("text.refresh"); }
    void flushZoomValue() override { log_.calls << QStringLiteral("text.flushZoomValue"); }
    bool deleteChosenItem() override
    {
        log_.calls << QStringLiteral("text.delete");
        return deletes;
    }
    void clearAllData() override { log_.calls << QStringLiteral("text.clearAllData"); }
    void saveAllDateIntoDic(QVariantMap&) override { log_.calls << QStringLiteral("text.save"); }
    void readAllDateFromDic(const QVariantMap&) override { log_.calls << QStringLiteral("text.read"); }
    std::shared_ptr<const TextTrackItems> textTrackItems() override { return items_; }

private:
    SpyLog& log_;
    QWidget view_;
    std::shared_ptr<TextTrackItems> items_ = std::make_shared<TextTrackItems>();
};

// Serves as the music, voice-over and hidden track alike, told apart in the log by the name put
// before each entry. It is both the port and the line behind it, so musicLine() can return the
// object itself.
class SpyMusicTrack : public MusicTrackPort, public IMusicLineViewController {
public:
    SpyMusicTrack(SpyLog& log, QString name)
        : log_(log)
        , name_(std::move(name))
    { }
    bool deletes = false;
    bool acceptsImport = true;
    float pixels = 0.0f;
    QStringList hiddenClips; // the hidden track: paths appended since the last clear

    QWidget* view() override { return &view_; }
    float getAudioLinePixelLength() override { return pixels; }
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override
    {
        // Paths are joined by commas and followed by the position, as in "music.load
        // /m/song.mp3@-1".
        log_.calls << name_ + QStringLiteral(".load ") + paths.join(QLatin1Char(',')) + QLatin1Char('@')
                + QString::number(x);
        return acceptsImport;
    }
    std::shared_ptr<IMusicItemView> chooseMusicItem() override { return nullptr; }
    void refreshMusicItemTime() override { log_.calls << name_ + QStringLiteral(".refresh"); }
    void flushZoomValue() override { log_.calls << name_ + QStringLiteral(".flushZoomValue"); }
    bool deleteChosenItem() override
    {
        log_.calls << name_ + QStringLiteral(".delete");
        return deletes;
    }
    void clearAllData() override
    {
        log_.calls << name_ + QStringLiteral(".clearAllData");
        // Without this, rebuilding two clips twice would leave four paths instead of two.
        hiddenClips.clear();
    }
    void saveAllDateIntoDic(QVariantMap&) override { log_.calls << name_ + QStringLiteral(".save"); }
    void readAllDateFromDic(const QVariantMap&) override { log_.calls << name_ + QStringLiteral(".read"); }
    // Keeps the path alone: the times are dropped and nothing is logged.
    void addPhotoLineMusicItem(const QString& path, float, float, float) override { hiddenClips << path; }
    const IMusicLineViewController* musicLine() override { return this; }
    std::vector<std::shared_ptr<IMusicItemView>> aryMusicItems() const override { return {}; }

private:
    SpyLog& log_;
    QString name_;
    QWidget view_;
};

// The voice-over track's recording side.
class SpyRecordingTrack : public VoiceoverTrack {
public:
    explicit SpyRecordingTrack(SpyLog& log)
        : log_(log)
    { }
    // Each load with its position, kept here and not in the log.
    std::vector<std::pair<QStringList, int>> loads;
    void startRecordVoiceover() override { log_.calls << QStringLiteral("voiceover.startRecord"); }
    void stopRecordVoiceover() override { log_.calls << QStringLiteral("voiceover.stopRecord"); }
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override
    {
        loads.emplace_back(paths, x);
        return true;
    }

private:
    SpyLog& log_;
};

// The ports for a window, the spies reachable through the returned pointers.
struct SpyTracks {
    // Declared before the recording track, which binds a reference to it when it is constructed.
    SpyLog log;
    // Null until make() runs, and valid only as long as the ports that own the tracks; a later
    // make() points them at the new ones.
    SpyPhotoTrack* photo = nullptr;
    SpyTextTrack* text = nullptr;
    SpyMusicTrack* music = nullptr;
    SpyMusicTrack* voiceover = nullptr;
    SpyMusicTrack* videoSound = nullptr;
    // The real ruler and play head, over the spy tracks.
    RulerPort* ruler = nullptr;
    SliderPort* slider = nullptr;
    // Owned here, not by the ports, which get its bare address.
    SpyRecordingTrack recording {log};

    // May be called again for a new window: the tracks are new, but the log and the recording
    // track carry on with what they hold.
    TimelinePorts make(TimelineTrackDelegate& delegate)
    {
        TimelinePorts ports;
        auto p = std::make_unique<SpyPhotoTrack>(log);
        p->delegate = &delegate;
        // Taken before the move, which leaves p null.
        photo = p.get();
        ports.photo = std::move(p);
        auto t = std::make_unique<SpyTextTrack>(log);
        text = t.get();
        ports.text = std::move(t);
        auto m = std::make_unique<SpyMusicTrack>(log, QStringLiteral("music"));
        music = m.get();
        ports.music = std::move(m);
        auto v = std::make_unique<SpyMusicTrack>(log, QStringLiteral("voiceover"));
        voiceover = v.get();
        ports.voiceover = std::move(v);
        ports.voiceoverRecording = &recording;
        // Logged as "hidden", although the field is videoSound: a clear reads
        // "hidden.clearAllData".
        auto h = std::make_unique<SpyMusicTrack>(log, QStringLiteral("hidden"));
        videoSound = h.get();
        ports.videoSound = std::move(h);
        // The ruler and the slider come from the program's own factories and reach the window
        // through the same delegate.
        ports.ruler = makeRulerPort(delegate);
        ruler = ports.ruler.get();
        ports.slider = makeSliderPort(delegate);
        slider = ports.slider.get();
        return ports;
    }
};

} // namespace apptest
