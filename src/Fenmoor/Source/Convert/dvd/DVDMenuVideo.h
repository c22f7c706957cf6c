#pragma once
// DVDMenuVideo: one DVD menu page as a movie for the video converter. Its length is the
// page's duration; each frame is the page drawn at that time (DVDMenu::imageAtTime), so
// every title slot shows its title's video, looping, in step with the menu. Its sound is
// the page's converted music (audioMovie), or silence.
//
// The converter's set-up calls (setExportMovie, setCurrentTime, flushOperation) reach the
// music and every title on the page, so each title's first frame seeks.
//
// The pages are made on two serial threads of the menu video's own, so that making the
// next frames overlaps the encoding of the last ones: on the first, each title slot's
// video picture is decoded and scaled (DVDTitleData::prepareVideoFrame); on the second,
// the page is drawn around it and fitted to the disc's picture. decodeImageAtTime queues
// the work and returns, and the action is called on the second thread, in request order.
// The titles' decoding is touched only on the first (their set-up calls are queued there
// in turn); flushOperation returns once everything queued before it has run on both.
// A seek (setCurrentTime) drops the pages asked for before it that are not drawn yet, as
// the timeline movie drops its frames: a converter that stops seeks back and does not
// flush, and the pages it had asked for (up to 40) are then never drawn. isIdle tells
// when nothing runs on the two threads any more; every operation on them counts as work
// under way (fm::WorkUnderWay) until it has run or been dropped and let go of what it
// held, so that the program's end waits for a page still being drawn even when those
// who stopped the page's conversion have given up waiting for it (waitUntilIdle).
//
// Threads: made on the workflow thread, then called by the converter's thread only; the
// page and the music are set before the conversion starts (Guarded values); isIdle from
// any thread. Ownership: a queued drawing keeps the menu video alive until it has run
// (or been dropped); once isIdle holds, nothing queued holds it any more.

#include "Fenmoor/Source/Convert/VCMovieSource.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/SerialQueue.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <memory>

class DVDMenu;
class DVDTitleData;
class VCMovie;

class DVDMenuVideo : public VCMovieSource,
                     public VCMovieSource::Decoding,
                     public std::enable_shared_from_this<DVDMenuVideo> {
public:
    static constexpr fftime kMaxVideoTime = 3600LL * 1000000LL;
    // How long those who stop a page's conversion wait for its threads at most.
    static constexpr std::chrono::seconds kEndWait {10};

    DVDMenuVideo() = default;

    std::shared_ptr<DVDMenu> menu() const { return menu_.get(); }
    void setMenu(const std::shared_ptr<DVDMenu>& page) { menu_.set(page); }
    std::shared_ptr<VCMovie> audioMovie() const { return audioMovie_.get(); }
    void setAudioMovie(const std::shared_ptr<VCMovie>& music) { audioMovie_.set(music); }
    // The disc's stored picture (720 x 480 or 720 x 576): each page is scaled to it on the
    // drawing thread, so the converter copies the frame as it is. Empty: pages go out at
    // their own size.
    void setPictureSize(const QSize& picture) { pictureSize_.set(picture); }

    // The menu video itself, as the converter's only movie.
    std::vector<std::shared_ptr<VCMovieSource>> vcmovies();

    // --- the source half ---
    std::shared_ptr<VCMovieSource::Decoding> movie() override;
    QString sourceWords() const override { return QStringLiteral("the DVD menu"); }
    fftime trimStart() const override { return 0; }
    fftime start() const override { return 0; }
    fftime trimDuration() const override;
    fftime trimStop() const { return trimStart() + trimDuration(); }
    fftime fadeIn() const override { return 0; }
    fftime fadeOut() const override { return 0; }
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return true; }
    void updateMovieWatermarkImageIfNeeded() override { }

    // --- the decoding half ---
    void configOutputFormat(const LMFFAudioFormat& format) override;
    // The music's own pictures are never used, whatever the flag.
    void setDisableVideo(bool disable) override;
    void setExportMovie(bool exportMovie) override;
    void setCurrentTime(fftime t) override;
    void flushOperation() override;
    fftime currentVideoMediaMaxTime() const override { return kMaxVideoTime; }
    // Queues the page at t; the action gets it on the menu video's drawing thread.
    void decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone) override;
    bool readSample(std::span<float> buffer, int nb_stream, int frames) override;
    fftime currentTime() const;
    // Nothing is queued or running on the page's two threads (what ran let go of what it
    // held). Asked once the converter's thread has ended, so that nothing is added since.
    bool isIdle() const;
    // Waits until isIdle, for at most `most`; false when the threads still run then (a
    // page held up, as by a slot's read that does not return).
    bool waitUntilIdle(std::chrono::milliseconds most) const;

private:
    std::shared_ptr<VCMovieSource::Decoding> audio() const;
    std::vector<std::shared_ptr<DVDTitleData>> titles() const;
    QImage pageAtTime(fftime t) const;
    // First thread: the slots' pictures of time t.
    void prepareSlots(fftime t) const;

    fm::Guarded<std::shared_ptr<DVDMenu>> menu_;
    fm::Guarded<std::shared_ptr<VCMovie>> audioMovie_;
    fm::Guarded<QSize> pictureSize_;
    // Counts the seeks; a page asked for under an older count is dropped.
    std::atomic<uint64_t> seeks_ {0};
    fm::SerialQueue slots_ {QStringLiteral("menu slots")};
    fm::SerialQueue drawing_ {QStringLiteral("menu video")};
};
