#pragma once
// MusicItemView: one clip of a music-type track (music, voice-over, or the hidden track
// that carries the sound of video clips). The clip is its own data: the audio file it
// plays, the used part of the file (trim), fades, volume, and its span on the timeline.
// When the span is longer than the trimmed part, the part plays again from the trim
// start until the span is full; when shorter, the sound is cut at the span's end.
//
// An imported clip plays its own link or copy of the file in the temporary folder
// (fm::SharedState's g_TempPath), named after the file: a.mp3, then a_1.mp3, a_1_2.mp3,
// ... while a name is taken. A clip of the hidden track plays the video file itself.
//
// Drawn as a green bar ("MusicLogo.png"), or an olive one for a voice-over clip
// ("RecordLogo.png"), titled "name  ( trimmed length )"; a clip without a file has no
// title. Its reorder drag is "DragViewMusicItemPasteboard", or
// "DragViewAudioItemPasteboard" for a voice-over clip.
//
// Archive: "Frame", "AudioName" (the file's name in the project folder, where the save
// puts the file: a link, else a copy; when neither works the save fails with the reason),
// "TrimStartTime", "TrimEndTime", "FadeInTime", "FadeOutTime", "VolumeValue",
// "ItemStartTime", "ItemEndTime", "IsRecordViewControl". Read back, the file is the
// project folder's "AudioName" when that is a plain file name (no separator, no leading
// dot); anything else leaves the clip without a file. Numbers that are not finite read
// as their defaults; the values the audio editor owns are held to what it makes
// (fm::bounds: fades 0 ... 10 s, volume 0 ... 2; each value brought back is kept,
// valuesBroughtBackOnRead, for the opening to name with the clip) and the trims to the file, whose
// length is probed: inside it, the start before the end (an empty or reversed part
// reads as the whole file). A part that reaches past the end of a file now shorter on
// disk is kept as found (shorterFileOnRead), for the opening to name the clip by its
// place, and the clip keeps the same passes of what the file still holds: a clip as long
// as its 40 s part, whose file is 10 s now, lasts 10 s on the track. A clip read back is
// not chosen.
//
// Threads: made and changed on the GUI thread; the file, trim, fades, volume and times
// are atomics or Guarded, so the preview and the export may read them on any thread.
// Ownership: held by its track (std::shared_ptr); the delegate is not owned.
// Failure: loadAudio answers false with the reason when the file cannot be linked or
// copied, and the clip keeps no file.

#include "Fenmoor/Source/ViewController/TimelineCommon/ClipItemView.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QVariant>

#include <atomic>

class MusicItemView;

// What an audio clip asks of its track beyond what every clip asks (ClipItemDelegate).
// A track answering both is the clip's delegate; without it: -1 and nothing done.
class MusicItemDelegate {
public:
    virtual ~MusicItemDelegate() = default;
    // The clip's index on its track; -1 when it is not on it.
    virtual int getItemIndexNum(const MusicItemView* /*clip*/) { return -1; }
    // Makes the clip `count` passes of its trimmed part long (up to the next clip).
    virtual void flushAudioLengthFor(MusicItemView* /*clip*/, int /*count*/) { }
};

inline const QString kMusicItemMenuTitle = QStringLiteral("Music Item Menu");

class MusicItemView final : public ClipItemView, public IMusicItemView {
    FM_ARCHIVABLE_CLASS(MusicItemView)
public:
    // The least width of a resize.
    static constexpr double kLeastWidth = 35;

    explicit MusicItemView(const fm::YRect& frame = {0, 0, 0, kClipHeight});
    ~MusicItemView() override;

    // A clip of the hidden track: the video file itself (not linked), trimmed 0 to its
    // length, no fades, volume 1, at start ... end on the timeline.
    static std::shared_ptr<MusicItemView> photoLineMusicItem(
        const QString& path, float audioLength, float startTime, float endTime);

    // Gives the clip its own link or copy of the file in the temporary folder. False with
    // the reason when neither can be made; the clip then has no file.
    bool loadAudio(const QString& path, QString* error = nullptr);
    // The audio editor's repeat count: the track makes the clip that many passes long.
    void flushAudioLengthCount(int count);
    int getItemIndexNum() const;

    // --- the clip's data (IMusicItemView) ---
    QString audioPath() const override { return audioPath_.get(); }
    bool isMediaMissing() const override { return mediaMissing_.load(); }
    void setMediaMissing(bool missing) override;
    fm::bounds::ShorterFile shorterFileOnRead() const override { return shorterFileOnRead_.get(); }
    QStringList valuesBroughtBackOnRead() const override { return valuesOnRead_.get(); }
    // The span of a clip `span` long whose part of the file was `before` long and is
    // `after` now: the same passes of the part, each cut to what is left of it.
    static float spanForShorterPart(float span, float before, float after);
    void setAudioPath(const QString& path);
    float trimStart_() const override { return trimStart_v.load(); }
    void setTrimStart_(float v) { trimStart_v.store(v); }
    float trimEnd_() const override { return trimEnd_v.load(); }
    void setTrimEnd_(float v) { trimEnd_v.store(v); }
    float audioLength_() const override { return trimEnd_() - trimStart_(); }
    float fadeInTime_() const override { return fadeInTime_v.load(); }
    void setFadeInTime_(float v) { fadeInTime_v.store(v); }
    float fadeOutTime_() const override { return fadeOutTime_v.load(); }
    void setFadeOutTime_(float v) { fadeOutTime_v.store(v); }
    float volumeValue() const override { return volumeValue_.load(); }
    void setVolumeValue(float v) { volumeValue_.store(v); }
    float itemStartTime_() const override { return itemStartTime_v.load(); }
    void setItemStartTime_(float v) { itemStartTime_v.store(v); }
    float itemEndTime_() const override { return itemEndTime_v.load(); }
    void setItemEndTime_(float v) { itemEndTime_v.store(v); }
    bool isRecordViewControl() const { return isRecordViewControl_.load(); }
    void setIsRecordViewControl(bool voiceOver);

    // The track, answering ClipItemDelegate (and MusicItemDelegate when it can).
    ClipItemDelegate* delegate() const { return delegate_; }
    void setDelegate(ClipItemDelegate* delegate) { delegate_ = delegate; }

    // --- ClipItemView ---
    ClipItemDelegate* clipDelegate() const override { return delegate_; }
    double leastWidth() const override { return kLeastWidth; }
    QString dragType() const override;
    QString menuTitle() const override { return kMusicItemMenuTitle; }
    ClipLook look() const override;
    float clipStartTime() const override { return itemStartTime_(); }
    float clipEndTime() const override { return itemEndTime_(); }
    void setClipStartTime(float seconds) override { setItemStartTime_(seconds); }
    void setClipEndTime(float seconds) override { setItemEndTime_(seconds); }

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    // The archive's values, held as the header says.
    void readValues(fm::KeyedUnarchiver& coder);
    // The clip's file's length, probed; 0 when it is missing or has no sound.
    float fileLength() const;
    // Brings trims read from an archive inside a file of that length (see above). A part
    // of the file as stored (its start before its end, both numbers the timeline holds)
    // that reaches past the file's end is kept as the file found shorter on disk; a trim
    // otherwise changed is noted as a value brought back.
    void keepTrimsInside(float length, const QVariant& storedStart, const QVariant& storedEnd);
    // A clip whose part was cut by a shorter file plays as many passes of what is left
    // of it: its span and its bar shrink with the part (noted in shorterFileOnRead).
    void fitSpanToShorterPart();

    fm::Guarded<QString> audioPath_;
    // Set as the clip is read (on the reading thread), read by the opening's note.
    fm::Guarded<fm::bounds::ShorterFile> shorterFileOnRead_;
    // The values brought back as it was read, named by the opening with the clip.
    fm::Guarded<QStringList> valuesOnRead_;
    std::atomic<bool> mediaMissing_ {false};
    fm::ModelValue<float> trimStart_v {0.0f};
    fm::ModelValue<float> trimEnd_v {0.0f};
    fm::ModelValue<float> fadeInTime_v {0.0f};
    fm::ModelValue<float> fadeOutTime_v {0.0f};
    fm::ModelValue<float> volumeValue_ {1.0f};
    fm::ModelValue<float> itemStartTime_v {0.0f};
    fm::ModelValue<float> itemEndTime_v {0.0f};
    std::atomic<bool> isRecordViewControl_ {false};
    ClipItemDelegate* delegate_ = nullptr;
};
FM_REGISTER_ARCHIVABLE(MusicItemView)
