#pragma once
// TimelinePorts: what the main window asks of each of its tracks, the ruler and the
// play-head slider, in the timeline editor's own names. The main window holds the
// tracks only through these, so it is built and tested with any set of tracks; the
// real tracks are wrapped by thin adapters (RealTimelinePorts.h) and tests pass spies.
//
// Threads: GUI thread only (the photo and text tracks' published lookups are read by
// the preview on the work thread, through the objects they hand out).
// Ownership: a port owns or shares its track; the main window owns the ports and places
// their views.

#include "platform/foundation/Archivable.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

class IMusicItemView;
class IMusicLineViewController;
class PhotoLineItem;
class PhotoTrackBlocks;
class QWidget;
class TextLineItem;
class TextTrackItems;
class TimelineTrackDelegate;
class VoiceoverTrack;

// The photo/video track: the one time axis of the timeline.
class PhotoTrackPort {
public:
    virtual ~PhotoTrackPort() = default;
    virtual QWidget* view() = 0;
    virtual float getScalePixelForTime(float seconds) = 0;
    virtual float getTimeForScalePixel(float x) = 0;
    virtual float getPhotoLinePixelLength() = 0;
    virtual float getPhotoLineTimeLength() = 0;
    virtual void flushZoomValue() = 0;
    // Imports on a worker; insertPort -1 appends.
    virtual void loadTemplateFromPaths(const QStringList& paths, int insertPort) = 0;
    // Stops the import under way (the file being read too); what is in stays.
    virtual void cancelImports() { }
    virtual bool deleteChosenItem() = 0;
    virtual fm::ArchivablePtr getChoosePhotoTemplateData() = 0;
    virtual std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() = 0;
    virtual QImage projectImage() = 0;
    virtual void clearAllData() = 0;
    // Sends the delegate addPhotoLineMusicItem once per video clip.
    virtual void flushPhotoLineAudioItem() = 0;
    virtual void saveAllDateIntoDic(QVariantMap& dictionary) = 0;
    virtual void readAllDateFromDic(const QVariantMap& dictionary) = 0;
    // The blocks as the preview reads them on the work thread.
    virtual std::shared_ptr<const PhotoTrackBlocks> trackBlocks() = 0;
};

// The text track.
class TextTrackPort {
public:
    virtual ~TextTrackPort() = default;
    virtual QWidget* view() = 0;
    virtual float getTextLinePixelLength() = 0;
    virtual void addTextHere() = 0;
    virtual std::shared_ptr<TextLineItem> chooseTextItemData() = 0;
    virtual float getChooseTextItemMiddleTime() = 0;
    virtual void refreshTextItemTime() = 0;
    virtual void flushZoomValue() = 0;
    virtual bool deleteChosenItem() = 0;
    virtual void clearAllData() = 0;
    virtual void saveAllDateIntoDic(QVariantMap& dictionary) = 0;
    virtual void readAllDateFromDic(const QVariantMap& dictionary) = 0;
    // The clips as the text overlay reads them on any thread.
    virtual std::shared_ptr<const TextTrackItems> textTrackItems() = 0;
};

// A music-type track: music, voice-over, or the hidden track of the video clips' sound
// (which has no view).
class MusicTrackPort {
public:
    virtual ~MusicTrackPort() = default;
    virtual QWidget* view() = 0;
    virtual float getAudioLinePixelLength() = 0;
    // False when nothing was started (an empty photo track, an x past its end).
    virtual bool loadAudioItemFromPaths(const QStringList& paths, int x) = 0;
    // The imports started and not yet placed (the delegate hears audioImportEnded).
    virtual int pendingImports() const { return 0; }
    virtual std::shared_ptr<IMusicItemView> chooseMusicItem() = 0;
    virtual void refreshMusicItemTime() = 0;
    virtual void flushZoomValue() = 0;
    virtual bool deleteChosenItem() = 0;
    virtual void clearAllData() = 0;
    virtual void saveAllDateIntoDic(QVariantMap& dictionary) = 0;
    virtual void readAllDateFromDic(const QVariantMap& dictionary) = 0;
    // The hidden track: appends a clip of a video's sound.
    virtual void addPhotoLineMusicItem(const QString& path, float audioLength, float startTime, float endTime)
        = 0;
    // The clips as the preview's audio players read them.
    virtual const IMusicLineViewController* musicLine() = 0;
};

// The time ruler over the tracks.
class RulerPort {
public:
    virtual ~RulerPort() = default;
    virtual QWidget* view() = 0;
    virtual void flushDrawLine(const std::vector<float>& seconds) = 0;
};

// The play-head slider over the tracks.
class SliderPort {
public:
    virtual ~SliderPort() = default;
    virtual QWidget* view() = 0;
    virtual float playPixel_() = 0;
    virtual void setPlayPixel_(float x) = 0;
};

// Everything the main window places on its timeline row. Null members are placeholders
// the window shows in their place until the track is built.
struct TimelinePorts {
    std::unique_ptr<PhotoTrackPort> photo;
    std::unique_ptr<TextTrackPort> text;
    std::unique_ptr<MusicTrackPort> music;
    std::unique_ptr<MusicTrackPort> voiceover;
    // The voice-over track's recording side; null without a voice-over track.
    VoiceoverTrack* voiceoverRecording = nullptr;
    std::unique_ptr<MusicTrackPort> videoSound;
    std::unique_ptr<RulerPort> ruler;
    std::unique_ptr<SliderPort> slider;
};
