#pragma once
// DVDTitleData: the application's title of a DVD: its media in playing order (in practice
// the one converted timeline movie), its name, and how its menu slot shows it. The DVD
// library holds it as a DVDTitleSource: menu pages ask it to draw its picture at a time,
// which is the title's video looping over the length of its movies (or, at the menu
// thumbnail time or with a chosen still image, a still picture).
//
// Drawing decodes synchronously from the title's movies. It seeks only when the time goes
// back or another movie is reached; going forward within a movie decodes on from where it
// stands. setCurrentTime forgets the last frame, so the next one seeks.
//
// A menu movie can have the picture of a time made ahead on a thread of its own
// (prepareVideoFrame: decoded and scaled to the slot's pixels as drawing would); drawing
// that time at that size then only lays it down, and drops what was made for earlier
// times. The pictures are the ones drawing would make, and the seeks the same.
//
// A title being converted while its menu is made has a road (setRoad): its slot pictures
// are then the title's own frames as the export draws them (DVDTitleRoad), taken for the
// same times and scaled to the slot, and the title is never decoded for the menu.
//
// Archive keys, in order: "mediaArray", "name", "useFrame", "useStaticImage",
// "menuStaticImage".
//
// Threads: made on the GUI thread, then drawn on one thread at a time (the menu
// converter's during a build, the GUI thread for a preview). Fields are atomics or
// Guarded values. Ownership: holds its media (shared); a media's superData points back
// without owning.

#include "Fenmoor/Source/Convert/MediaData.h"
#include "QuorvinDVDMake/DVDTitleSource.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Guarded.h"
#include "platform/image/EffectImage.h"

#include <QImage>
#include <QString>

#include <QSize>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class DVDTitleRoad;
class VCMovie;

class DVDTitleData : public CodingBaseWith<DVDTitleData>, public DVDTitleSource {
    FM_ARCHIVABLE_CLASS(DVDTitleData)
public:
    using MediaList = std::vector<std::shared_ptr<MediaData>>;
    using MovieList = std::vector<std::shared_ptr<VCMovie>>;

    static constexpr fftime kNoFrame = std::numeric_limits<int64_t>::max();

    DVDTitleData() = default;
    ~DVDTitleData() override;
    DVDTitleData(const DVDTitleData&) = delete;
    DVDTitleData& operator=(const DVDTitleData&) = delete;

    static const fm::KeyValueTable<DVDTitleData>& keyValueTable();

    bool useFrame() const { return useFrame_.load(); }
    void setUseFrame(bool v) { useFrame_.store(v); }
    bool useStaticImage() const { return useStaticImage_.load(); }
    void setUseStaticImage(bool v) { useStaticImage_.store(v); }
    QString name() const { return name_.get(); }
    void setName(const QString& name) { name_.set(name); }
    MediaList mediaArray() const { return mediaArray_.get(); }
    // The media become the title's (their superData is this title).
    void setMediaArray(const MediaList& media);
    QImage menuStaticImage() const { return menuStaticImage_.get(); }
    void setMenuStaticImage(const QImage& image) { menuStaticImage_.set(image); }
    // The finished DVD title file, when there is one: the build links it.
    QString outputTitleFile() const { return outputTitleFile_.get(); }
    void setOutputTitleFile(const QString& path) { outputTitleFile_.set(path); }
    fftime lastPlayTime() const { return lastPlayTime_.load(); }
    // How often drawing has sought a movie (for tests and the log).
    int64_t seekCount() const { return seekCount_.load(); }

    // The still image chosen for the menu, when it is to be used.
    QImage validStaticImage() const;
    // The movies of the media, in order.
    MovieList vcmovies() const;

    // --- DVDTitleSource ---
    void setVideoSize(const QSizeF& size) override;
    bool useVideoFrame() const override;
    void fillImageAtTime(int64_t t, QPainter& context) override;

    // --- as part of a menu movie ---
    void setExportMovie(bool exportMovie);
    // Forgets the last frame and what was made ahead; the time is not used.
    void setCurrentTime(fftime t);
    // Makes the video picture of menu time t at `pixels` (a slot's size) for the drawing
    // of that time; nothing for a still. At most kMostPrepared decoded pictures wait
    // (more than the menu's converter ever asks for ahead: a picture dropped would be
    // decoded again by the drawing, on its own thread, while this one decodes the same
    // movie); pictures from the road all wait for their drawing.
    void prepareVideoFrame(int64_t t, const QSize& pixels);
    static constexpr size_t kMostPrepared = 48;
    void flushOperation();
    // The title's frames as they are drawn; null: the written title is decoded.
    std::shared_ptr<DVDTitleRoad> road() const { return road_.get(); }
    void setRoad(const std::shared_ptr<DVDTitleRoad>& road) { road_.set(road); }

    void initWithCoder(fm::KeyedUnarchiver& coder) override;

private:
    void drawStill(QPainter& context, const QRectF& target) const;
    void drawVideo(fftime t, QPainter& context, const QRectF& target);
    bool drawsStill(int64_t t) const;
    // The movie and its own time that menu time t shows; null when there is none.
    std::pair<std::shared_ptr<VCMovie>, fftime> placeInMovies(fftime t) const;
    // Decodes the movie's frame at mediaTime (seeking as drawing does) and hands it to
    // `draw` synchronously.
    void decodeFrame(const std::shared_ptr<VCMovie>& movie, fftime mediaTime,
        const std::function<void(const fm::EffectImage&)>& draw);

    struct Prepared {
        int64_t t = 0;
        QSize pixels;
        QImage picture; // null: nothing to draw at that time
    };

    std::atomic<bool> useFrame_ {false};
    std::atomic<bool> useStaticImage_ {false};
    fm::Guarded<QString> name_;
    fm::Guarded<MediaList> mediaArray_;
    fm::Guarded<QImage> menuStaticImage_;
    fm::Guarded<QString> outputTitleFile_;
    fm::Guarded<std::shared_ptr<VCMovie>> lastPlayMovie_;
    std::atomic<fftime> lastPlayTime_ {kNoFrame};
    std::atomic<int64_t> seekCount_ {0};
    fm::Guarded<std::deque<Prepared>> prepared_;
    fm::Guarded<std::shared_ptr<DVDTitleRoad>> road_;
};
FM_REGISTER_ARCHIVABLE(DVDTitleData)
