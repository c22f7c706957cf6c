/*
 * Answers the video converter's requests for timeline frames and passes its sound calls to the
 * mix, when there is one. A request is noted in awaited_, described by the delegate on the work
 * queue, drawn on the stage, and handed to an action that strikes it off before telling the asker.
 * Failures come back through that same action, as a failed frame carrying its reason. A seek
 * raises seeks_ and clears awaited_, so requests still queued under the old count go unanswered.
 */
#include "Fenmoor/Source/Convert/TimelineOutputMovie.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QStringList>

#include <exception>
#include <execinfo.h>
#include <map>
#include <stdexcept>
#include <string>

namespace {

QString callStack()
{
    void* frames[32];
    const int n = ::backtrace(frames, 32);
    char** names = ::backtrace_symbols(frames, n);
    QStringList lines;
    for (int i = 0; names && i < n; ++i) {
        lines << QString::fromLocal8Bit(names[i]);
    }
    ::free(names);
    return lines.join(QLatin1Char('\n'));
}

// The stack logged is that of the caller handling the failure: a throw has already unwound the
// calls below it.
VCMovieImage::Ptr failedFrame(const QString& what)
{
    qWarning().noquote() << "decodeImageAtTime" << what;
    qWarning().noquote() << "decodeImageAtTime(...)" << callStack();
    return VCMovieImage::failure(what);
}

} // namespace

TimelineOutputMovie::TimelineOutputMovie(std::weak_ptr<TimelineConverterDelegate> delegate, double duration)
    : delegate_(std::move(delegate))
    , duration_(duration)
    , stage_(std::make_unique<FrameDrawStage>(
          FrameDrawStage::exportThreads(), FrameDrawStage::kExportBudgetBytes))
{ }

void TimelineOutputMovie::configOutputFormat(const LMFFAudioFormat& format)
{
    // Holding one copy keeps the mix alive through the call, even if setAudio replaces it
    // meanwhile.
    if (const LMFFMovie::Ptr a = audio()) {
        a->configOutputFormat(format);
    }
}

void TimelineOutputMovie::setDisableVideo(bool disable)
{
    if (const LMFFMovie::Ptr a = audio()) {
        a->setDisableVideo(disable);
    }
}

void TimelineOutputMovie::setExportMovie(bool exportMovie)
{
    if (const LMFFMovie::Ptr a = audio()) {
        a->setExportMovie(exportMovie);
    }
}

void TimelineOutputMovie::setCurrentTime(fftime t)
{
    // Queued operations that find this count changed return without running their action, so their
    // entries in awaited_ have to be cleared here.
    seeks_.fetch_add(1);
    // The frames asked for before are dropped unanswered.
    awaited_.set({});
    if (const LMFFMovie::Ptr a = audio()) {
        a->setCurrentTime(t);
    }
}

void TimelineOutputMovie::flushOperation()
{
    if (const LMFFMovie::Ptr a = audio()) {
        a->flushOperation();
    }
    // The queue comes first: its operations submit to the stage, which could look idle while one
    // is still about to submit.
    OperationThreadQueue::share().waitUntilAllOperationsAreFinished();
    stage_->waitUntilIdle();
}

bool TimelineOutputMovie::readSample(std::span<float> buffer, int, int frames)
{
    // The stream number asked for is ignored: stream 0 of the mix is read, and without a mix the
    // answer is false.
    const LMFFMovie::Ptr a = audio();
    return a && a->readSample(buffer, 0, frames);
}

QString TimelineOutputMovie::soundShortfall() const
{
    const LMFFMovie::Ptr a = audio();
    const std::shared_ptr<const WrittenPieces> pieces = pieces_.get();
    return a && pieces ? pieces->ranOut(*a) : QString();
}

// The last argument is ignored. A time asked for twice shares one entry, which goes when the first
// answer comes.
void TimelineOutputMovie::decodeImageAtTime(fftime t, const ImageAction& asked, bool)
{
    // Awaited from now until it comes back.
    awaited_.update([t](std::map<fftime, QString>& frames) { frames.emplace(t, QString()); });
    // Weak, because this action is handed to the stage that the movie owns; the asker is told even
    // when the movie is gone.
    const ImageAction action = [weak = weak_from_this(), t, asked](const VCMovieImage::Ptr& image) {
        if (const auto self = weak.lock()) {
            self->awaited_.update([t](std::map<fftime, QString>& frames) { frames.erase(t); });
        }
        asked(image);
    };
    // The frame is described on the work thread, in time order (its block set up there),
    // and drawn on the stage's threads, which hand it on in the same order.
    OperationThreadQueue::share().addOperationWithBlock(
        [self = shared_from_this(), t, action, seek = seeks_.load()] {
            // A frame asked for under count 2, whose turn comes after a seek made it 3, stops
            // here.
            if (self->seeks_.load() != seek) {
                return;
            }
            // Nothing leaves the work thread: what stops the frame here is handed on as
            // its failure.
            fm::runCatching(
                [&] {
                    DeferredFrame frame = self->describeFrame(t);
                    // Which clip a frame that comes out empty belongs to is asked here, on
                    // the work thread, where the delegate answers.
                    const std::shared_ptr<TimelineConverterDelegate> delegate = self->delegate_.lock();
                    QString clip = delegate ? delegate->clipAtTime(lm_ff_time_to_double(t)) : QString();
                    self->awaited_.update([&](std::map<fftime, QString>& frames) {
                        // A seek may have cleared the entry meanwhile; inserting it anew would
                        // list a dropped frame as awaited again.
                        if (const auto it = frames.find(t); it != frames.end()) {
                            it->second = clip;
                        }
                    });
                    const std::size_t bytes
                        = FrameDrawStage::frameCost(fm::SharedState::instance().renderSize().toSize());
                    self->stage_->submit([frame = std::move(frame), t,
                                             clip = std::move(clip)] { return drawFrame(frame, t, clip); },
                        action, bytes);
                },
                [&](const QString& reason) { action(failedFrame(reason)); });
        });
}

QString TimelineOutputMovie::awaitedFrameWords() const
{
    const std::map<fftime, QString> frames = awaited_.get();
    if (frames.empty()) {
        return {};
    }
    // The map is ordered by time, so this is the earliest: with 2 s and 2.5 s awaited, the words
    // name 2 s.
    const auto& [t, clip] = *frames.begin();
    const QString at = QStringLiteral("the frame at %1 s").arg(lm_ff_time_to_double(t));
    return clip.isEmpty() ? at : QStringLiteral("%1, of %2").arg(at, clip);
}

DeferredFrame TimelineOutputMovie::describeFrame(fftime t) const
{
    const std::shared_ptr<TimelineConverterDelegate> delegate = delegate_.lock();
    if (!delegate) {
        // Handed back as a frame that throws when drawn, so the failure passes through the stage
        // in its turn.
        return []() -> QImage { throw std::runtime_error("the export was closed"); };
    }
    try {
        return delegate->getVideoFrameAtTime(lm_ff_time_to_double(t));
    } catch (const std::exception& e) {
        // The message is copied, as the exception is gone by the time the frame is drawn.
        return [what = std::string(e.what())]() -> QImage { throw std::runtime_error(what); };
    } catch (...) {
        return []() -> QImage { throw std::runtime_error("unknown exception while describing the frame"); };
    }
}

VCMovieImage::Ptr TimelineOutputMovie::drawFrame(const DeferredFrame& frame, fftime t, const QString& clip)
{
    try {
        const QImage image = frame ? frame() : QImage();
        if (image.isNull()) {
            const double seconds = lm_ff_time_to_double(t);
            // With t = 1500000 and the clip "photo 3" this reads "no picture for 1.5 s (photo 3)".
            return failedFrame(clip.isEmpty()
                    ? QStringLiteral("no picture for %1 s").arg(seconds)
                    : QStringLiteral("no picture for %1 s (%2)").arg(seconds).arg(clip));
        }
        return LMImageMovieImage::imageWithImage(image);
    } catch (const std::exception& e) {
        return failedFrame(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return failedFrame(
            QStringLiteral("unknown exception while rendering %1 s").arg(lm_ff_time_to_double(t)));
    }
}
