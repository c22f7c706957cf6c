#include "Fenmoor/Source/Convert/TimelineConverter.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/TimelineOutputMovie.h"
#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/LargeBlocks.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/WorkUnderWay.h"
#include "platform/image/EffectImage.h"
#include "platform/image/LayerPool.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

const QString TimelineConverter::kAudioTempPrefix = QStringLiteral("CONVERT_AUDIO_TEMP_PATH_PREFIX");
const QString TimelineConverter::kTempPrefix = QStringLiteral("CONVERT_TEMP_PATH_PREFIX");

std::shared_ptr<TimelineConverter> TimelineConverter::create()
{
    return std::shared_ptr<TimelineConverter>(new TimelineConverter());
}

TimelineConverter::TimelineConverter() = default;

TimelineConverter::~TimelineConverter()
{
    for (const auto& converter : {videoConverter_.get(), pendingConverter_.get()}) {
        if (converter) {
            converter->setDelegate(nullptr);
            converter->cancel();
        }
    }
}

QSizeF TimelineConverter::renderSizeFor(const QSizeF& exportSize, const LMFFMovieFileOutputFormat& format)
{
    const double height = format.height;
    const double width = format.aspect > 0.0f ? height * static_cast<double>(format.aspect) : format.width;
    if (!(exportSize.width() > 0.0) || !(exportSize.height() > 0.0) || !(width > 0.0) || !(height > 0.0)) {
        return {};
    }
    const double scale = std::min(width / exportSize.width(), height / exportSize.height());
    if (!(scale < 1.0)) {
        return {};
    }
    const auto even = [](double side) { return std::max(2.0, 2.0 * std::round(side / 2.0)); };
    return {even(exportSize.width() * scale), even(exportSize.height() * scale)};
}

void TimelineConverter::exportToFile(const QString& path)
{
    isCancel_.store(false);
    failed_.store(false);
    errorString_.set({});
    audioTimes_.set({});
    shownProgress_.store(0.0);

    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportRenderSize.set(renderSizeFor(shared.g_exportSize.get(), format()));
    inOrder_.emplace();
    const auto photos = std::make_shared<PhotoDecodeReport>();
    photoDecodes_.set(photos);
    undecodedSound_.set({});
    shared.g_exportPhotoDecodes.set(photos);
    TimelineConverterDelegate* delegate = delegate_.load();
    const double duration = delegate ? delegate->videoDuration() : 0.0;
    auto timelineMovie = std::make_shared<TimelineOutputMovie>(
        std::weak_ptr<TimelineConverterDelegate>(shared_from_this()), duration);
    auto converter = VCVideoConverter::create();
    converter->setDelegate(this);
    converter->setPath(path);
    converter->setMovieOutputFormat(format());
    pendingConverter_.set(converter);
    audioJoiner_.store(true);
    hasAudio_.store(true);
    hasVideo_.store(true);

    // The tracks belong to the GUI thread: the pieces are taken here, not on the audio
    // thread.
    MusicItems pieces = delegate ? delegate->getMusicItemArrays() : MusicItems {};
    if (!delegate) {
        fail(QStringLiteral("no timeline to export"));
    } else if (!(duration > 0.0)) {
        fail(QStringLiteral("the timeline is empty"));
    } else if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        fail(QStringLiteral("%1 already exists; an export never replaces a file").arg(path));
    } else {
        // Hours of show make tens of gigabytes: a disk that cannot hold them is said now,
        // not when it is full.
        const QString temporary = FileManagerExtention::temporaryRoot();
        // A DVD's title waits in the temporary folder; its folder or image goes to the target.
        const ExportSpace::DiscBuild disc = discBuild_.get();
        const QString folder = disc.made && !disc.target.isEmpty() ? QFileInfo(disc.target).absolutePath()
                                                                   : QFileInfo(path).absolutePath();
        const ExportSpace::Need need = ExportSpace::estimate(
            duration, pieces, format(), ExportSpace::onDifferentDisks(temporary, folder), disc);
        const QString shortage = ExportSpace::shortage(duration, need, temporary, folder, freeSpace_.get());
        if (!shortage.isEmpty()) {
            fail(shortage);
        }
    }
    if (isFailed()) {
        endAtOnce(converter);
        return;
    }
    try {
        fm::startWorkThread(
            [self = shared_from_this(), pieces = std::move(pieces), converter, timelineMovie] {
                fm::runCatching([&] { self->runAudioPhase(pieces, converter, timelineMovie); },
                    [](const QString& reason) {
                        qWarning().noquote() << "the export's sound stopped:" << reason;
                    });
            });
    } catch (const std::system_error& e) {
        fail(QStringLiteral("the export could not start a thread of its own: ")
            + QString::fromLocal8Bit(e.what()));
        endAtOnce(converter);
    }
}

void TimelineConverter::endAtOnce(const std::shared_ptr<VCVideoConverter>& converter)
{
    fm::dispatch::mainQueue(
        [self = shared_from_this(), converter] { self->converterDidFinished(converter.get()); });
}

void TimelineConverter::runAudioPhase(MusicItems pieces, std::shared_ptr<VCVideoConverter> converter,
    std::shared_ptr<TimelineOutputMovie> timelineMovie)
{
    LMFFMovie::Ptr audio;
    fm::runCatching([&] { audio = hasAudio_.load() ? extractAudio(pieces) : nullptr; },
        [this](const QString& reason) {
            fail(QStringLiteral("the sound of the timeline could not be made: ") + reason);
        });
    // The pieces were read and written on several threads at once, each with its decoder
    // and buffers: what they freed lies scattered over the heaps, which keep it, and the
    // pictures' frames would be laid out beside it: it is given back before the pictures
    // start, here on the sound's thread.
    fm::returnFreedMemory();
    // The export goes on to its end in every case (the video phase, or its end after a
    // failure), which removes every temporary piece.
    fm::dispatch::mainQueue([self = shared_from_this(), converter, timelineMovie, audio] {
        self->startVideoPhase(converter, timelineMovie, audio);
    });
}

void TimelineConverter::startVideoPhase(const std::shared_ptr<VCVideoConverter>& converter,
    const std::shared_ptr<TimelineOutputMovie>& timelineMovie, const LMFFMovie::Ptr& audio)
{
    pendingConverter_.set({});
    if (isCanceled() || isFailed()) {
        converterDidFinished(converter.get());
        return;
    }
    timelineMovie->setAudio(audio, writtenPieces_);
    converter->setMovies({timelineMovie});
    videoConverter_.set(converter);
    converter->startConvert();
}

void TimelineConverter::cancel()
{
    // The progress window cancels once more when it closes: after the end that is no
    // cancel.
    if (isConvertFinished()) {
        return;
    }
    isCancel_.store(true);
    musicConverter_.cancel();
    pieceConverters_.update([](std::vector<MusicConverter*>& list) {
        for (MusicConverter* converter : list) {
            converter->cancel();
        }
    });
    piecesOpening_.update([](std::vector<std::shared_ptr<LMMediaSource>>& list) {
        for (const std::shared_ptr<LMMediaSource>& source : list) {
            source->interrupt();
        }
    });
    if (const auto converter = videoConverter_.get()) {
        converter->cancel();
    }
}

QString TimelineConverter::stillAtWork() const
{
    if (isConvertFinished()) {
        return {};
    }
    const QStringList reading = piecesReading_.get();
    if (!reading.isEmpty()) {
        QStringList named;
        for (const QString& name : reading) {
            named << QStringLiteral("\u201c%1\u201d").arg(name);
        }
        named.removeDuplicates();
        return QStringLiteral("the sound of %1 to be read").arg(named.join(QStringLiteral(", ")));
    }
    if (!videoConverter_.get()) {
        return QStringLiteral("the show's sound to be mixed");
    }
    return QStringLiteral("the movie being written to stop");
}

void TimelineConverter::fail(const QString& reason)
{
    if (failed_.exchange(true)) {
        return;
    }
    errorString_.set(reason);
    qWarning().noquote() << "export failed:" << reason;
}

double TimelineConverter::currentAudioProgress() const
{
    return audioTimes_.get().convertingAudioTime * std::clamp(musicConverter_.progress(), 0.0, 1.0);
}

double TimelineConverter::audioProgress() const
{
    const AudioTimes t = audioTimes_.get();
    const double done
        = t.convertedAudioTime + t.convertingAudioTime * std::clamp(musicConverter_.progress(), 0.0, 1.0);
    return std::min(1.0, done / std::max(0.1, t.allAudioTime));
}

double TimelineConverter::progress() const
{
    double p = 1.0;
    if (!isConvertFinished()) {
        const auto converter = videoConverter_.get();
        const double video = converter ? std::clamp(converter->progress(), 0.0, 1.0) : 0.0;
        p = video * 0.89 + audioProgress() * 0.1;
    }
    double shown = shownProgress_.load();
    while (p > shown && !shownProgress_.compare_exchange_weak(shown, p)) { }
    return std::max(p, shown);
}

void TimelineConverter::converterDidFinished(VCVideoConverter* converter)
{
    if (converter && converter->isFailed()) {
        fail(converter->errorString());
    }
    // A cancel that came while the finished movie was being put in place was too late:
    // the movie is there, and the export says so.
    if (converter && converter->isFinished() && !converter->isFailed()) {
        isCancel_.store(false);
    }
    // Frames drawn later while converting (another export) are at the export size unless
    // that export sets its own; photos read later are not this export's.
    fm::SharedState& shared = fm::SharedState::instance();
    shared.g_exportRenderSize.set(QSizeF());
    inOrder_.reset();
    const auto photos = photoDecodes_.get();
    shared.g_exportPhotoDecodes.update([&](std::shared_ptr<PhotoDecodeReport>& now) {
        if (now == photos) {
            now = nullptr;
        }
    });
    audioJoiner_.store(false);
    videoConverter_.set({});
    pendingConverter_.set({});
    clearTempResource();
    // The frames' memory the heaps kept through the export goes back to the system, and
    // so do the buffers its layers and photos were kept in.
    fm::dispatch::globalQueue([] {
        fm::EffectImage::releaseKeptLayers();
        JpegPictureDecoder::decodePool().releaseKept();
        fm::returnFreedMemory();
    });
}

void TimelineConverter::clearTempResource()
{
    // Only this export's own pieces: the prefix's folder is shared with every other export
    // (a DVD's, or the next one, which may begin while this one still ends).
    const QString folder = piecesFolder_.get();
    if (!folder.isEmpty() && !QDir(folder).removeRecursively()) {
        qWarning().noquote() << "the sound pieces could not all be removed from" << folder;
    }
    piecesFolder_.set({});
}

double TimelineConverter::videoDuration()
{
    TimelineConverterDelegate* delegate = delegate_.load();
    return delegate ? delegate->videoDuration() : 0.0;
}

QImage TimelineConverter::getVideoImageAtTime(double seconds)
{
    const VideoDecoding::InOrderDrawing::Frame inOrder;
    TimelineConverterDelegate* delegate = delegate_.load();
    return delegate ? delegate->getVideoImageAtTime(seconds) : QImage();
}

DeferredFrame TimelineConverter::getVideoFrameAtTime(double seconds)
{
    // The clips' frames are grabbed here, as the frame is described: the export's own grabs.
    const VideoDecoding::InOrderDrawing::Frame inOrder;
    TimelineConverterDelegate* delegate = delegate_.load();
    DeferredFrame frame = delegate ? delegate->getVideoFrameAtTime(seconds) : deferred::ready(QImage());
    // The blocks up to this frame are set up, their photos read: one that no longer
    // reads as the check before the first frame took it stops the movie here.
    if (const auto photos = photoDecodes_.get()) {
        if (const auto refused = photos->firstRefused()) {
            throw std::runtime_error(PhotoDecodeReport::failureOf(*refused).toLocal8Bit().toStdString());
        }
    }
    return frame;
}

TimelineConverter::MusicItems TimelineConverter::getMusicItemArrays()
{
    TimelineConverterDelegate* delegate = delegate_.load();
    return delegate ? delegate->getMusicItemArrays() : MusicItems {};
}

QString TimelineConverter::clipAtTime(double seconds)
{
    TimelineConverterDelegate* delegate = delegate_.load();
    return delegate ? delegate->clipAtTime(seconds) : QString();
}
