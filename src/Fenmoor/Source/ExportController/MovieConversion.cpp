#include "Fenmoor/Source/ExportController/MovieConversion.h"

#include "Fenmoor/Source/Control/OperationThreadQueue.h"
#include "Fenmoor/Source/Convert/TimelineConverter.h"

#include <utility>

TimelineMovieConversion::TimelineMovieConversion()
    : converter_(TimelineConverter::create())
{ }

TimelineMovieConversion::~TimelineMovieConversion()
{
    // The converter's threads keep it alive after this. Frames are asked for on the
    // serial work thread: a frame being made there may still use the source, so the
    // source is let go by a block queued behind it.
    converter_->cancel();
    converter_->setDelegate(nullptr);
    if (source_) {
        OperationThreadQueue::share().addOperationWithBlock([source = std::move(source_)] {});
    }
}

void TimelineMovieConversion::setFormat(const LMFFMovieFileOutputFormat& format)
{
    converter_->setFormat(format);
}

namespace {

// Hands the converter's questions to the shared source, so that a frame asked for on
// the work thread after the conversion object has gone still finds its source.
class SharedSource : public TimelineConverterDelegate {
public:
    explicit SharedSource(std::shared_ptr<TimelineConverterDelegate> source)
        : source_(std::move(source))
    { }
    double videoDuration() override { return source_->videoDuration(); }
    QImage getVideoImageAtTime(double seconds) override { return source_->getVideoImageAtTime(seconds); }
    DeferredFrame getVideoFrameAtTime(double seconds) override
    {
        return source_->getVideoFrameAtTime(seconds);
    }
    MusicItems getMusicItemArrays() override { return source_->getMusicItemArrays(); }
    QString clipAtTime(double seconds) override { return source_->clipAtTime(seconds); }

private:
    std::shared_ptr<TimelineConverterDelegate> source_;
};

} // namespace

void TimelineMovieConversion::exportToFile(
    const QString& path, std::shared_ptr<TimelineConverterDelegate> source)
{
    source_ = std::make_shared<SharedSource>(std::move(source));
    converter_->setDelegate(source_.get());
    converter_->exportToFile(path);
}

void TimelineMovieConversion::setDiscBuild(const ExportSpace::DiscBuild& build)
{
    converter_->setDiscBuild(build);
}

bool TimelineMovieConversion::isConvertFinished() const
{
    return converter_->isConvertFinished();
}

bool TimelineMovieConversion::isFailed() const
{
    return converter_->isFailed();
}

QString TimelineMovieConversion::errorString() const
{
    return converter_->errorString();
}

QString TimelineMovieConversion::stillAtWork() const
{
    return converter_->stillAtWork();
}

double TimelineMovieConversion::progress() const
{
    return converter_->progress();
}

void TimelineMovieConversion::cancel()
{
    converter_->cancel();
}

std::shared_ptr<const PhotoDecodeReport> TimelineMovieConversion::photoDecodes() const
{
    return converter_->photoDecodes();
}

std::vector<UndecodedSound> TimelineMovieConversion::undecodedSound() const
{
    return converter_->undecodedSound();
}
