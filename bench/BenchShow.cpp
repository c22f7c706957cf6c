/*
 * Builds a show in a window object, runs its export and measures the resulting movies. setUpExport
 * comes first, since buildProject and buildClipShow take their transitions from the
 * RenderController it returns; both expect a fresh BenchWindow, because they add to its length.
 * exportShow then makes that window the converter's delegate, and its frames get the title through
 * flushExportImage or exportFinishAtTime. decodePictures is the loop under reencode, while videoOf
 * counts packets without decoding.
 */
#include "BenchShow.h"

#include "Fenmoor/Shell/FrameComposite.h"

#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/movie/LMSegmentMovie.h"
#include "measure/DetailedPhoto.h"
#include "measure/PhotoBlockFrames.h"
#include "platform/foundation/SharedState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace benchshow {

namespace {

// The one clip of the text track.
class BenchTitle : public ITextItemView {
public:
    BenchTitle(std::shared_ptr<TextLineItem> item, float start, float end)
        : item_(std::move(item))
        , start_(start)
        , end_(end)
    { }
    fm::ArchivablePtr textLineItem() const override { return item_; }
    float startTime_() const override { return start_; }
    float endTime_() const override { return end_; }

private:
    std::shared_ptr<TextLineItem> item_;
    float start_;
    float end_;
};

// What an import does before a photo reaches the track: a reduced copy for the preview,
// decoded at a reduced size.
QString smallImage(const QString& source, const QString& folder, int width)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The box is `width` on both sides, so the longer side ends at `width`: with 640, 4000x3000 is
    // decoded at 640x480 and 3000x4000 at 480x640. The scaled size has to be set before read()
    // decodes.
    if (full.width() > width) {
        reader.setScaledSize(full.scaled(width, width, Qt::KeepAspectRatio));
    }
    const QString path = folder + "/" + QFileInfo(source).completeBaseName() + "-small.jpg";
    // A picture that cannot be decoded or saved is not an error here: the clip then uses its
    // source as the preview.
    return reader.read().save(path, "JPG", 90) ? path : source;
}

// The clips as the window's photo track, one block each, and the play clock over it.
void putOnTrack(const std::vector<std::shared_ptr<PhotoLineItem>>& items, BenchWindow& window)
{
    std::vector<PhotoTrackBlocks::Block> blocks;
    for (const std::shared_ptr<PhotoLineItem>& item : items) {
        auto view = std::make_shared<BenchBlock>(item);
        blocks.push_back({view, view->fSlideDuration_()});
        // Added to the length, not assigned, so a window filled twice would count both shows.
        window.length += view->fSlideDuration_();
    }
    window.track->publish(std::move(blocks));
    window.play.setPhotoLineViewController(window.track);
    window.play.setDelegate(&window);
}

} // namespace

void preferOffscreen()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// `usage` is kept as a pointer and printed later by parse, so the text must outlive this object,
// as a string literal does.
ShowArguments::ShowArguments(const QString& outHelp, const QList<QCommandLineOption>& own, const char* usage)
    : usage_(usage)
    , wantsOut_(!outHelp.isEmpty())
{
    parser_.addOptions({{"photos", "folder of photos", "DIR"}, {"music", "music file", "FILE"}});
    if (wantsOut_) {
        parser_.addOption({"out", outHelp, "PATH"});
    }
    parser_.addOptions(own);
}

bool ShowArguments::parse(const QCoreApplication& app)
{
    // process() ends the program itself on an unknown option; the check below is for options left
    // out or empty.
    parser_.process(app);
    photos = parser_.value("photos");
    music = parser_.value("music");
    out = wantsOut_ ? parser_.value("out") : QString();
    if (photos.isEmpty() || music.isEmpty() || (wantsOut_ && out.isEmpty())) {
        std::fprintf(stderr, "usage: %s\n", usage_);
        return false;
    }
    return true;
}

bool makePhotos(const QString& folder, int count)
{
    // Zero or less means that no photos were asked for: it succeeds without creating the folder.
    if (count <= 0) {
        return true;
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Two digits keep name order, in which buildProject reads the folder, equal to number
        // order: p09 before p10. From p100 on they differ, as p100 sorts before p11.
        const QString path = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (QFileInfo::exists(path)) {
            continue;
        }
        // The seed comes from the photo's own number, so it does not depend on which other photos
        // were already there.
        if (!fm_measure::cameraPhoto(QSize(4000, 3000), uint32_t(100 + i)).save(path, "JPG", 90)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

QImage BenchWindow::flushExportImage(QImage frame)
{
    // The title is taken for the time the play clock reports during this call; exportFinishAtTime
    // is given its time instead.
    return layTitleOver(std::move(frame), text.getImageForTextAtTime(play.videoConvertedTime()));
}

std::function<QImage(QImage)> BenchWindow::exportFinishAtTime(float seconds)
{
    // The overlay is fetched now and held by the closure, which then needs neither the window nor
    // the clock when it runs.
    return [overlay = text.getImageForTextAtTime(seconds)](
               QImage frame) { return layTitleOver(std::move(frame), overlay); };
}

QImage BenchWindow::layTitleOver(QImage frame, const fm::EffectImage& overlay)
{
    // The main window's own overlay: the frame is the export's alone, drawn on in place.
    return fm::compositeTextOverlay(std::move(frame), overlay);
}

std::shared_ptr<RenderController> setUpExport(const QSizeF& frame)
{
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportSize.set(frame);
    auto templates = std::make_shared<RenderController>();
    shared.g_renderController.set(templates);
    return templates;
}

// The music comes last because its pieces are cut to window.length, which putOnTrack works out.
// When the music fails, the window already holds the photos and the title.
bool buildProject(
    const ShowOptions& o, BenchWindow& window, RenderController& templates, const QString& scratch)
{
    const QStringList names = QDir(o.photos).entryList(
        {"*.jpg", "*.jpeg", "*.png", "*.JPG", "*.JPEG", "*.PNG"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no photos in %s\n", qPrintable(o.photos));
        return false;
    }
    const QVariantList motions = PhotoBlockFrames::standardMotions();
    // Type 3 entries serve as transitions here, type 4 entries as title effects.
    const int transitions = templates.countOfQuartzsForType(3);
    std::mt19937 random(o.seed);
    std::vector<std::shared_ptr<PhotoLineItem>> items;
    for (const QString& name : names) {
        const QString source = o.photos + "/" + name;
        auto item = PhotoLineItem::itemWithSourceImagePath(source, smallImage(source, scratch, o.width / 2));
        // One generator serves both the motion and the transition, in this order, so one more draw
        // here would change what the later photos get from the same seed.
        item->updateTheInfoDic(motions.isEmpty()
                ? PhotoLineItem::zoomInMotionRenderInfoDic()
                : motions.at(int(random() % unsigned(motions.size()))).toMap());
        if (transitions > 0) {
            item->updateTheInfoDic(
                templates.informationOfQuartzType(3, unsigned(random() % unsigned(transitions))));
            item->useTransitionOrNot(true);
        }
        if (o.seconds > 0) {
            // A photo's share of the show less its transition: 60 s over 20 photos with a 1 s
            // transition leaves 2 s of motion. The 0.5 s floor catches a share shorter than the
            // transition.
            const double each = o.seconds / double(names.size()) - item->transitionDuration();
            item->oMotionItem()->setDMaxDuration(std::max(each, 0.5));
            item->oMotionItem()->setDDuration(std::max(each, 0.5));
        }
        items.push_back(std::move(item));
    }
    putOnTrack(items, window);

    // One title from 1 s to 6 s.
    auto title = TextLineItem::itemWithText("Fenmoor");
    if (templates.countOfQuartzsForType(4) > 0) {
        title->updateTheInfoDic(templates.informationOfQuartzType(4, 0));
    }
    title->setRenderDuration(5.0);
    window.titles->publish({{std::make_shared<BenchTitle>(title, 1.0f, 6.0f), 1.0f, 6.0f}});
    window.text.setTextTimeLineViewController(window.titles);

    // The music under the whole show: repeated end to end, faded in at the start and out
    // over the last 3 s.
    const auto music = LMSegmentMovie::movieWithPath(o.music);
    const double musicLength = music ? lm_ff_time_to_double(music->ff_movie()->duration()) : 0.0;
    // This also guarantees that the loop below advances, as its step is the music's length.
    if (musicLength <= 0.1) {
        std::fprintf(stderr, "the music %s does not open\n", qPrintable(o.music));
        return false;
    }
    // A 100 s show over 40 s of music gets pieces at 0, 40 and 80 s, the last cut to 20 s. The
    // first fades in; the one reaching the end fades out, for no longer than it lasts.
    for (double at = 0.0; at < window.length; at += musicLength) {
        auto piece = std::make_shared<TimelineOutputMusicItem>();
        piece->path = o.music;
        piece->start = at;
        piece->mediaDuration = std::min(musicLength, window.length - at);
        piece->fadeIn = at == 0.0 ? 1.0 : 0.0;
        piece->fadeOut = at + musicLength >= window.length ? std::min(3.0, piece->mediaDuration) : 0.0;
        window.pieces.push_back(piece);
    }
    return true;
}

bool buildClipShow(
    const QStringList& clips, BenchWindow& window, RenderController& templates, double transition)
{
    const std::optional<QVariantMap> dissolve
        = templates.informationOfQuartzType(3, QStringLiteral("Dissolve.qtz"));
    std::vector<std::shared_ptr<PhotoLineItem>> items;
    for (const QString& path : clips) {
        auto item = PhotoLineItem::itemWithVideoPath(path);
        if (!item || item->videoLength() <= 0) {
            std::fprintf(stderr, "the clip %s does not open\n", qPrintable(path));
            // Nothing has been published yet, so a clip that fails leaves the window untouched.
            return false;
        }
        item->useTransitionOrNot(false);
        // The first clip has nothing to dissolve from. Without the Dissolve.qtz template the
        // others get no dissolve either, and the show is still built.
        if (!items.empty() && dissolve) {
            item->updateTheInfoDic(*dissolve);
            item->oTransitionItem()->setDDuration(transition);
        }
        items.push_back(std::move(item));
    }
    putOnTrack(items, window);
    return true;
}

void waitWithEvents(QCoreApplication& app, const std::function<bool()>& finished)
{
    // The condition is asked first, so one already true returns without handling events. The short
    // sleep keeps this wait from using up a core beside the work being measured.
    while (!finished()) {
        app.processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool exportShow(QCoreApplication& app, BenchWindow& window, const LMFFMovieFileOutputFormat& format,
    const QString& path, Clock::time_point* start)
{
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_isConverting.store(true);
    window.play.clearPlay();
    auto converter = TimelineConverter::create();
    converter->setDelegate(&window);
    converter->setFormat(format);
    *start = Clock::now();
    converter->exportToFile(path);
    waitWithEvents(app, [&] { return converter->isConvertFinished(); });
    // Cleared before the result is looked at, so a failed export resets the flag too.
    shared.g_isConverting.store(false);
    converter->setDelegate(nullptr);
    if (converter->isFailed()) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(converter->errorString()));
        return false;
    }
    return true;
}

bool decodePictures(const QString& movie, const std::function<void()>& opened,
    const std::function<void(const AVFrame*)>& each)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, movie.toUtf8().constData(), nullptr, nullptr) < 0) {
        return false;
    }
    // `input` owns the context from here, so the early returns below close it; a failed
    // avformat_open_input has already freed its own.
    ff::FormatInput input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) {
        return false;
    }
    ff::CodecContext codec(avcodec_alloc_context3(decoder));
    avcodec_parameters_to_context(codec.get(), input->streams[index]->codecpar);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return false;
    }
    if (opened) {
        opened();
    }
    ff::Packet packet = ff::allocPacket();
    ff::Frame frame = ff::allocFrame();
    // One packet may give no picture or several, so frames are taken until the decoder answers
    // with a negative code. The frame is reused, so `each` must finish with it or take its own
    // reference.
    const auto drain = [&] {
        while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
            each(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(codec.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet marks the end of the input. The decoder then gives out the pictures it still
    // holds for reordering, which would otherwise be lost.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    return true;
}

double reencode(const QString& movie, const LMFFMovieFileOutputFormat& format, const QString& target)
{
    LMFFMovieFileOutput output(target);
    output.setMovieFormat(format);
    output.openVideo();
    // An output that cannot start gives -1 as well.
    if (!output.startOutput()) {
        return -1;
    }
    Clock::time_point start;
    // The clock starts in `opened`, so opening the movie is not timed, while stopOutput below is.
    if (!decodePictures(
            movie, [&] { start = Clock::now(); },
            [&](const AVFrame* frame) { output.writeVideoFrame(frame); })) {
        return -1;
    }
    output.stopOutput();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::pair<int64_t, double> videoOf(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return {0, 0.0};
    }
    ff::FormatInput input(raw);
    avformat_find_stream_info(input.get(), nullptr);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        return {0, 0.0};
    }
    int64_t frames = 0;
    ff::Packet packet = ff::allocPacket();
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        frames += packet->stream_index == index ? 1 : 0;
        av_packet_unref(packet.get());
    }
    const AVStream* st = input->streams[index];
    // The duration counts units of the stream's time base: 900000 units of 1/90000 s are 10 s.
    return {frames, double(st->duration) * av_q2d(st->time_base)};
}

double peakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB.
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace benchshow
