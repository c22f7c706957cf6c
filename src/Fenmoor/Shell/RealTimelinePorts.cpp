// The real tracks behind the main window's ports. Each port owns its track and the
// track's view until the window places the view; the view is destroyed first, as the
// views hold their track.

#include "RealTimelinePorts.h"

#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/View/Ruler/RulerViews.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicLineViewController.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineBackView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineBackView.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineViewController.h"

#include <QPointer>

namespace {

// The music track, the voice-over track (with its recording side) or the hidden track of
// the videos' sound (no view, no delegate).
class MusicPort final : public MusicTrackPort {
public:
    enum class Kind { Music, Voiceover, VideoSound };

    // Builds one of three set-ups. For VideoSound the constructor returns early, so view_ and
    // recording_ stay null and no delegate is set; the other two kinds get both a view and the
    // delegate.
    MusicPort(TimelineTrackDelegate& delegate, Kind kind)
    {
        if (kind == Kind::VideoSound) {
            track_ = std::make_unique<MusicLineViewController>();
            return;
        }
        // The view is made before the track because the voice-over controller takes a reference to
        // it in its constructor. It has no parent yet, so until a window places it only this port
        // can delete it.
        view_ = new MusicLineBackView();
        if (kind == Kind::Voiceover) {
            auto voiceover = std::make_unique<RecordAudioLineViewController>(*view_);
            // The pointer is taken while the concrete type is still at hand. Moving the unique_ptr
            // into track_ hands over ownership but leaves the object where it is, so recording_
            // stays valid.
            recording_ = voiceover.get();
            track_ = std::move(voiceover);
        } else {
            track_ = std::make_unique<MusicLineViewController>();
            // This controller is built without a view, so the two are joined here; the voice-over
            // controller was given its view when it was constructed.
            view_->showTrack(*track_);
        }
        track_->setDelegate(&delegate);
    }
    ~MusicPort() override
    {
        // The QPointer turns null when a parent widget has already deleted the view, and deleting
        // null does nothing, so the view is destroyed once whichever side goes first. The track is
        // reset only afterwards, because the view still refers to it until then.
        delete view_.data();
        track_.reset();
    }

    // Null unless the port was made as Voiceover. The port keeps ownership, so the pointer must
    // not be used once the port is gone.
    VoiceoverTrack* recording() const { return recording_; }

    // Null for VideoSound, and also once the view has been deleted elsewhere.
    QWidget* view() override { return view_; }
    float getAudioLinePixelLength() override { return track_->getAudioLinePixelLength(); }
    bool loadAudioItemFromPaths(const QStringList& paths, int x) override
    {
        return track_->loadAudioItemFromPaths(paths, x);
    }
    int pendingImports() const override { return track_->pendingImports(); }
    std::shared_ptr<IMusicItemView> chooseMusicItem() override { return track_->chooseMusicItem(); }
    void refreshMusicItemTime() override { track_->refreshMusicItemTime(); }
    void flushZoomValue() override { track_->flushZoomValue(); }
    bool deleteChosenItem() override { return track_->deleteChosenItem(); }
    void clearAllData() override { track_->clearAllData(); }
    void saveAllDateIntoDic(QVariantMap& dictionary) override { track_->saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap& dictionary) override
    {
        track_->readAllDateFromDic(dictionary);
    }
    void addPhotoLineMusicItem(
        const QString& path, float audioLength, float startTime, float endTime) override
    {
        track_->addPhotoLineMusicItem(path, audioLength, startTime, endTime);
    }
    const IMusicLineViewController* musicLine() override { return track_.get(); }

private:
    std::unique_ptr<MusicLineViewController> track_;
    QPointer<MusicLineBackView> view_;
    // Points at the object track_ owns, so it is never deleted through this pointer.
    RecordAudioLineViewController* recording_ = nullptr;
};

class TextPort final : public TextTrackPort {
public:
    explicit TextPort(TimelineTrackDelegate& delegate)
    {
        track_.setDelegate(&delegate);
        view_ = new TextLineBackView(track_);
    }
    // track_ is a member held by value and is destroyed only after this body has run, so deleting
    // the view here is enough to make it go before its track.
    ~TextPort() override { delete view_.data(); }

    QWidget* view() override { return view_; }
    float getTextLinePixelLength() override { return track_.getTextLinePixelLength(); }
    void addTextHere() override { track_.addTextHere(); }
    std::shared_ptr<TextLineItem> chooseTextItemData() override { return track_.chooseTextItemData(); }
    float getChooseTextItemMiddleTime() override { return track_.getChooseTextItemMiddleTime(); }
    void refreshTextItemTime() override { track_.refreshTextItemTime(); }
    void flushZoomValue() override { track_.flushZoomValue(); }
    bool deleteChosenItem() override { return track_.deleteChosenItem(); }
    void clearAllData() override { track_.clearAllData(); }
    void saveAllDateIntoDic(QVariantMap& dictionary) override { track_.saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap& dictionary) override { track_.readAllDateFromDic(dictionary); }
    std::shared_ptr<const TextTrackItems> textTrackItems() override { return track_.textTrackItems(); }

private:
    TextLineViewController track_;
    QPointer<TextLineBackView> view_;
};

class PhotoPort final : public PhotoTrackPort {
public:
    PhotoPort(TimelineTrackDelegate& delegate, fm::RandomSource random)
        : track_(std::make_unique<PhotoLineViewController>())
    {
        track_->setDelegate(&delegate);
        // An empty source is not passed on, so the track keeps the one it starts with.
        if (random) {
            track_->setRandomSource(std::move(random));
        }
    }
    ~PhotoPort() override
    {
        // The track lets go of its blocks' widgets first; its view, placed in the window,
        // is the caller's to delete.
        QPointer<QWidget> view = track_->view();
        // Here the track goes before the view, the reverse of the other ports. The view is fetched
        // beforehand because track_ cannot be asked for it after the reset, and its QPointer turns
        // null should the view be destroyed along with the track, so the delete below then does
        // nothing.
        track_.reset();
        delete view.data();
    }

    // Asked of the track at each call, as this port keeps no pointer of its own to the view.
    QWidget* view() override { return track_->view(); }
    float getScalePixelForTime(float seconds) override { return track_->getScalePixelForTime(seconds); }
    float getTimeForScalePixel(float x) override { return track_->getTimeForScalePixel(x); }
    float getPhotoLinePixelLength() override { return track_->getPhotoLinePixelLength(); }
    float getPhotoLineTimeLength() override { return track_->getPhotoLineTimeLength(); }
    void flushZoomValue() override { track_->flushZoomValue(); }
    void loadTemplateFromPaths(const QStringList& paths, int insertPort) override
    {
        track_->loadTemplateFromPaths(paths, insertPort);
    }
    void cancelImports() override { track_->cancelImports(); }
    bool deleteChosenItem() override { return track_->deleteChosenItem(); }
    fm::ArchivablePtr getChoosePhotoTemplateData() override { return track_->getChoosePhotoTemplateData(); }
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() override
    {
        return track_->getChoosePhotoItemViewData();
    }
    QImage projectImage() override { return track_->projectImage(); }
    void clearAllData() override { track_->clearAllData(); }
    void flushPhotoLineAudioItem() override { track_->flushPhotoLineAudioItem(); }
    void saveAllDateIntoDic(QVariantMap& dictionary) override { track_->saveAllDateIntoDic(dictionary); }
    void readAllDateFromDic(const QVariantMap& dictionary) override
    {
        track_->readAllDateFromDic(dictionary);
    }
    std::shared_ptr<const PhotoTrackBlocks> trackBlocks() override { return track_->photoTrackBlocks(); }

private:
    std::unique_ptr<PhotoLineViewController> track_;
};

// The ruler: the block ends of the photo track, laid out in the window's axis.
class RulerViewPort final : public RulerPort {
public:
    explicit RulerViewPort(TimelineTrackDelegate& delegate)
        : view_(new ruler::TimeLineScaleView())
    {
        view_->setDelegate(&delegate);
    }
    ~RulerViewPort() override { delete view_.data(); }

    QWidget* view() override { return view_; }
    void flushDrawLine(const std::vector<float>& seconds) override
    {
        // The window may have deleted the view while the port lives on; the block ends are then
        // dropped.
        if (view_) {
            view_->flushDrawLine(seconds);
        }
    }

private:
    QPointer<ruler::TimeLineScaleView> view_;
};

// The play head; its seeks reach the window as playVideoOnPixel.
class SliderViewPort final : public SliderPort {
public:
    explicit SliderViewPort(TimelineTrackDelegate& delegate)
        : controller_(std::make_unique<ruler::SliderBarViewController>())
        , view_(controller_->view())
    {
        controller_->setDelegate(&delegate);
    }
    ~SliderViewPort() override
    {
        // The view goes while its controller still exists. If the window has deleted it already,
        // view_ is null and only the controller is left to release.
        delete view_.data();
        controller_.reset();
    }

    QWidget* view() override { return view_; }
    float playPixel_() override
    {
        // With the view gone there is no position to read, so callers get the slider's
        // kLeastPlayPixel rather than a call through null.
        return view_ ? view_->playPixel_() : ruler::SliderBarView::kLeastPlayPixel;
    }
    void setPlayPixel_(float x) override
    {
        if (view_) {
            view_->setPlayPixel_(x);
        }
    }

private:
    // Must stay declared before view_: members are initialized in the order of declaration, and
    // view_ is filled by asking controller_ for its view.
    std::unique_ptr<ruler::SliderBarViewController> controller_;
    QPointer<ruler::SliderBarView> view_;
};

} // namespace

std::unique_ptr<RulerPort> makeRulerPort(TimelineTrackDelegate& delegate)
{
    return std::make_unique<RulerViewPort>(delegate);
}

std::unique_ptr<SliderPort> makeSliderPort(TimelineTrackDelegate& delegate)
{
    return std::make_unique<SliderViewPort>(delegate);
}

// Fills every member of TimelinePorts. The ports hand the delegate's address to their tracks and
// views, the hidden sound track excepted, so the delegate should outlive what is returned here.
TimelinePorts makeRealTimelinePorts(TimelineTrackDelegate& delegate, fm::RandomSource random)
{
    TimelinePorts ports;
    ports.photo = std::make_unique<PhotoPort>(delegate, std::move(random));
    ports.text = std::make_unique<TextPort>(delegate);
    ports.music = std::make_unique<MusicPort>(delegate, MusicPort::Kind::Music);
    // Held as a MusicPort for a moment because recording() is not part of MusicTrackPort. The move
    // changes only the owner, so voiceoverRecording stays valid for as long as ports.voiceover
    // keeps this object.
    auto voiceover = std::make_unique<MusicPort>(delegate, MusicPort::Kind::Voiceover);
    ports.voiceoverRecording = voiceover->recording();
    ports.voiceover = std::move(voiceover);
    ports.videoSound = std::make_unique<MusicPort>(delegate, MusicPort::Kind::VideoSound);
    ports.ruler = makeRulerPort(delegate);
    ports.slider = makeSliderPort(delegate);
    return ports;
}
