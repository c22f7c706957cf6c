#pragma once
// The show of the export benchmarks (export_bench, dvd_export_bench): a project built from
// a folder of photos and a music file through the real model (every photo in name order,
// each with a standard pan-and-zoom motion and a transition chosen at random from a fixed
// seed, one text clip, the music looped under the whole show with fades), a minimal main
// window that stands in for the timeline widgets (it publishes the photo track, lays the
// text clip over each frame and lists the music pieces), the export run as the main window
// starts it, and the re-encoding floor the benches compare with.

#include "Fenmoor/Source/Convert/TimelineConverter.h"
#include "Fenmoor/Source/Play/PlayControl.h"
#include "Fenmoor/Source/Play/TextPlayControl.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace benchshow {

using Clock = std::chrono::steady_clock;

// Sets QT_QPA_PLATFORM to offscreen unless the caller chose a platform; before the
// application object.
void preferOffscreen();

// The arguments every export bench takes (--photos DIR --music FILE, and --out PATH unless
// `outHelp` is empty) and the bench's own options.
class ShowArguments {
public:
    ShowArguments(const QString& outHelp, const QList<QCommandLineOption>& own, const char* usage);
    // False, with the usage on stderr, when one of them is missing.
    bool parse(const QCoreApplication& app);
    QString value(const QString& option) const { return parser_.value(option); }

    QString photos;
    QString music;
    QString out;

private:
    QCommandLineParser parser_;
    const char* usage_;
    bool wantsOut_;
};

// Photos p00.jpg, p01.jpg, ... of 4000x3000 like a camera's (detail at every scale and
// the grain of a sensor: JPEGs of 3 to 4 MB) written into `folder`, those already there
// kept (the benches' --make-photos N); false, with the reason on stderr, when one cannot
// be written.
bool makePhotos(const QString& folder, int count);

// The main window as far as the export needs it: the preview clock's frame road for the
// photo track, with the text track laid over each frame.
class BenchWindow : public TimelineConverterDelegate, public PlayControlDelegate {
public:
    PlayControl play;
    TextPlayControl text;
    std::shared_ptr<PhotoTrackBlocks> track = std::make_shared<PhotoTrackBlocks>();
    std::shared_ptr<TextTrackItems> titles = std::make_shared<TextTrackItems>();
    double length = 0.0;
    MusicItems pieces;

    double videoDuration() override { return length; }
    QImage getVideoImageAtTime(double seconds) override { return play.getVideoImageAtTime(seconds); }
    DeferredFrame getVideoFrameAtTime(double seconds) override { return play.getVideoFrameAtTime(seconds); }
    MusicItems getMusicItemArrays() override { return pieces; }
    void flushPlayTime(float) override { }
    // Work thread: the frame of the time the export asked for, with the title over it.
    QImage flushPlayImage(const QImage& frame) override { return flushExportImage(frame); }
    QImage flushExportImage(QImage frame) override;
    // The title's picture at that time, laid over the frame where it is drawn.
    std::function<QImage(QImage)> exportFinishAtTime(float seconds) override;
    static QImage layTitleOver(QImage frame, const fm::EffectImage& overlay);
};

// The show of the export benches; seconds > 0 stretches or shortens every photo's motion
// so that the show lasts about that long. `width` is the width of the preview copies.
struct ShowOptions {
    QString photos;
    QString music;
    int width = 1280;
    unsigned seed = 1;
    double seconds = 0.0;
};

// Sets the process-wide export frame and the templates the show draws from.
std::shared_ptr<RenderController> setUpExport(const QSizeF& frame);

// Builds the show into `window`; false, with the reason on stderr, when the photos or the
// music do not open. Preview copies go to `scratch`.
bool buildProject(
    const ShowOptions& o, BenchWindow& window, RenderController& templates, const QString& scratch);

// A show of video clips one after another (no music, no title), each after the first
// coming in by a dissolve of `transition` seconds; false, with the reason on stderr, when
// a clip does not open.
bool buildClipShow(
    const QStringList& clips, BenchWindow& window, RenderController& templates, double transition);

// Lets the caller's events flow until `finished` answers true.
void waitWithEvents(QCoreApplication& app, const std::function<bool()>& finished);

// The window's show exported to `path` in `format` as the main window starts an export
// (converting flag set, the play clock cleared), events flowing until it ends. `start` is
// the moment the export began; false, with the reason on stderr, when it failed.
bool exportShow(QCoreApplication& app, BenchWindow& window, const LMFFMovieFileOutputFormat& format,
    const QString& path, Clock::time_point* start);

// Decodes the pictures of the movie's video in order, handing each to `each`; `opened` is
// called once the movie and its decoder are open, before the first read. False when the
// movie or its decoder does not open.
bool decodePictures(const QString& movie, const std::function<void()>& opened,
    const std::function<void(const AVFrame*)>& each);

// Decodes the movie's pictures and encodes them again with the same settings; seconds, or
// a negative value when the movie does not open.
double reencode(const QString& movie, const LMFFMovieFileOutputFormat& format, const QString& target);

// Frames and length of the movie's picture.
std::pair<int64_t, double> videoOf(const QString& path);

// The process's peak resident memory in MiB.
double peakRssMb();

} // namespace benchshow
