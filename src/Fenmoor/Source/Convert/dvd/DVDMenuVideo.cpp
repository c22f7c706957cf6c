#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"

#include "Fenmoor/Source/Convert/LMImageMovieImage.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDebug>

#include <thread>

namespace {

// A step of the page's threads that stopped: the frames that follow say what is wrong.
void logFault(const QString& reason)
{
    qWarning().noquote() << "DVD menu page:" << reason;
}

// Queues op, counted as work under way until it has run and let go of what it captured.
void addCounted(fm::SerialQueue& queue, std::function<void()> op)
{
    queue.addOperation([op = std::move(op), mark = fm::WorkUnderWay()]() mutable {
        op();
        op = nullptr;
    });
}

} // namespace

std::vector<std::shared_ptr<VCMovieSource>> DVDMenuVideo::vcmovies()
{
    return {shared_from_this()};
}

std::shared_ptr<VCMovieSource::Decoding> DVDMenuVideo::movie()
{
    return shared_from_this();
}

fftime DVDMenuVideo::trimDuration() const
{
    const auto page = menu();
    return page ? static_cast<fftime>(page->duration() * static_cast<double>(lm_default_time_base())) : 0;
}

std::shared_ptr<VCMovieSource::Decoding> DVDMenuVideo::audio() const
{
    const auto music = audioMovie();
    return music ? music->movie() : nullptr;
}

std::vector<std::shared_ptr<DVDTitleData>> DVDMenuVideo::titles() const
{
    std::vector<std::shared_ptr<DVDTitleData>> found;
    const auto page = menu();
    if (!page) {
        return found;
    }
    for (const auto& item : page->titleItems()) {
        if (auto title = std::dynamic_pointer_cast<DVDTitleData>(item->jump().title())) {
            found.push_back(std::move(title));
        }
    }
    return found;
}

void DVDMenuVideo::configOutputFormat(const LMFFAudioFormat& format)
{
    if (auto a = audio()) {
        a->configOutputFormat(format);
    }
}

void DVDMenuVideo::setDisableVideo(bool)
{
    if (auto a = audio()) {
        a->setDisableVideo(true);
    }
}

void DVDMenuVideo::setExportMovie(bool exportMovie)
{
    if (auto a = audio()) {
        a->setExportMovie(exportMovie);
    }
    addCounted(slots_, [self = shared_from_this(), exportMovie] {
        fm::runCatching(
            [&] {
                for (const auto& title : self->titles()) {
                    title->setExportMovie(exportMovie);
                }
            },
            logFault);
    });
}

void DVDMenuVideo::setCurrentTime(fftime t)
{
    seeks_.fetch_add(1);
    if (auto a = audio()) {
        a->setCurrentTime(t);
    }
    addCounted(slots_, [self = shared_from_this(), t] {
        fm::runCatching(
            [&] {
                for (const auto& title : self->titles()) {
                    title->setCurrentTime(t);
                }
            },
            logFault);
    });
}

void DVDMenuVideo::flushOperation()
{
    if (auto a = audio()) {
        a->flushOperation();
    }
    addCounted(slots_, [self = shared_from_this()] {
        fm::runCatching(
            [&] {
                for (const auto& title : self->titles()) {
                    title->flushOperation();
                }
            },
            logFault);
    });
    // Everything the first thread ran has queued its drawing by then.
    slots_.waitUntilAllOperationsAreFinished();
    drawing_.waitUntilAllOperationsAreFinished();
}

fftime DVDMenuVideo::currentTime() const
{
    const auto music = audioMovie();
    const auto ff = music ? music->ffmovie() : nullptr;
    return ff ? ff->currentTime() : 0;
}

void DVDMenuVideo::decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone)
{
    // Nothing leaves the page's threads: what stops a frame (no memory for a slot's
    // picture) is handed on as the frame's failure, which ends the page's conversion.
    addCounted(slots_, [self = shared_from_this(), t, action, seek = seeks_.load()] {
        if (self->seeks_.load() != seek) {
            return;
        }
        fm::runCatching(
            [&] {
                self->prepareSlots(t);
                addCounted(self->drawing_, [self, t, action, seek] {
                    if (self->seeks_.load() != seek) {
                        return;
                    }
                    fm::runCatching(
                        [&] {
                            const QImage picture = self->pageAtTime(t);
                            action(picture.isNull() ? VCMovieImage::failure(
                                       QStringLiteral("The menu page could not be drawn."))
                                                    : LMImageMovieImage::imageWithImage(picture));
                        },
                        [&](const QString& reason) {
                            action(VCMovieImage::failure(
                                QStringLiteral("The menu page could not be drawn: ") + reason));
                        });
                });
            },
            [&](const QString& reason) {
                action(VCMovieImage::failure(QStringLiteral("The menu page could not be drawn: ") + reason));
            });
    });
    if (waitUntilDone) {
        slots_.waitUntilAllOperationsAreFinished();
        drawing_.waitUntilAllOperationsAreFinished();
    }
}

bool DVDMenuVideo::isIdle() const
{
    // The slots' thread first: an operation of it queues its page on the drawing thread
    // before it counts as done, so a page on its way is seen on one of the two.
    return slots_.pendingCount() == 0 && drawing_.pendingCount() == 0;
}

bool DVDMenuVideo::waitUntilIdle(std::chrono::milliseconds most) const
{
    const auto until = std::chrono::steady_clock::now() + most;
    while (!isIdle()) {
        if (std::chrono::steady_clock::now() >= until) {
            return isIdle();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void DVDMenuVideo::prepareSlots(fftime t) const
{
    const auto page = menu();
    if (!page || t == dvd::kMenuThumbnailTime) {
        return;
    }
    // The slots the page draws its titles' video in, at the size it draws them; a slot
    // that is not drawn gets nothing.
    for (const auto& item : page->titleItems()) {
        if (item->type() != DVDMenuItemTypeTitleFrame || !item->isValid()) {
            continue;
        }
        if (auto title = std::dynamic_pointer_cast<DVDTitleData>(item->jump().title())) {
            title->prepareVideoFrame(t, item->titleSlotPixels());
        }
    }
}

QImage DVDMenuVideo::pageAtTime(fftime t) const
{
    const auto page = menu();
    const QImage drawn = page ? page->imageAtTime(t) : QImage();
    // A page has the disc's display aspect: fitting it is scaling it.
    return drawn.isNull() ? drawn
                          : DVDExporter::fitFrameToDiscPicture(
                              drawn, static_cast<float>(drawn.width()) / drawn.height(), pictureSize_.get());
}

bool DVDMenuVideo::readSample(std::span<float> buffer, int nb_stream, int frames)
{
    const auto a = audio();
    return a ? a->readSample(buffer, nb_stream, frames) : false;
}
