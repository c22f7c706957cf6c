#include "Fenmoor/Timeline/Common/ClipPictureReader.h"

#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Guarded.h"

#include <QColorSpace>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <utility>

namespace {

bool swapsSides(const QImageReader& reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// The size to hand the decoder (stored sides), or none for the whole picture.
std::optional<QSize> decodedSize(const QImageReader& reader, const ClipPictureReader::Reduction& reduce)
{
    if (!reduce) {
        return std::nullopt;
    }
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        return std::nullopt;
    }
    // The decoder scales before the orientation is applied: ask for the stored sides.
    const bool swap = swapsSides(reader);
    const std::optional<QSize> size = reduce(swap ? stored.transposed() : stored);
    if (!size) {
        return std::nullopt;
    }
    return swap ? size->transposed() : *size;
}

QImage decode(QImageReader& reader, const std::optional<QSize>& size)
{
    if (reader.format() == "jpeg") {
        // libjpeg keeps a progressive file's whole picture while it decodes, at any
        // reduction and on Qt's road too: a header claiming more than the limit is refused.
        if (!JpegPictureDecoder::withinMemoryLimit(reader.fileName())) {
            return {};
        }
        // A camera's JPEG the common way (upright, no colour profile) is decoded straight
        // into 32-bit pixels, to the same picture; the rest by Qt.
        if (reader.transformation() == QImageIOHandler::TransformationNone) {
            if (std::optional<QImage> picture = JpegPictureDecoder::read(reader.fileName(), size)) {
                return std::move(*picture);
            }
        }
    }
    if (size) {
        reader.setScaledSize(*size);
    }
    QImage picture;
    if (!reader.read(&picture)) {
        return {};
    }
    return ClipPictureReader::inSrgb(std::move(picture));
}

// The file as it is now: a photo replaced on disk is not taken for the one read ahead.
struct FileStamp {
    qint64 bytes = -1;
    qint64 modified = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.exists() ? info.size() : -1, info.lastModified().toMSecsSinceEpoch()};
}

// A picture read ahead. Its job and its taker agree through `state`: a job that has not
// started when the picture is taken (or dropped) never starts; one that has, finishes
// and hands its picture over through the future.
struct PreparedPicture {
    enum State : int { kQueued, kRunning, kGivenUp };
    QString path;
    std::optional<QSize> size;
    FileStamp stamp;
    std::atomic<int> state {kQueued};
    std::promise<QImage> promise;
    std::shared_future<QImage> picture = promise.get_future().share();

    // True when the job has started (the picture will come); false when it never will.
    bool claim()
    {
        int seen = kQueued;
        return !state.compare_exchange_strong(seen, kGivenUp) && seen == kRunning;
    }
};

fm::Guarded<std::shared_ptr<PreparedPicture>>& preparedSlot()
{
    static auto* slot = new fm::Guarded<std::shared_ptr<PreparedPicture>>;
    return *slot;
}

// The picture read ahead, taken out of the slot when it is the one asked for.
std::shared_ptr<PreparedPicture> takePrepared(const QString& path, const std::optional<QSize>& size)
{
    return preparedSlot().update([&](std::shared_ptr<PreparedPicture>& slot) {
        return slot && slot->path == path && slot->size == size ? std::exchange(slot, {})
                                                                : std::shared_ptr<PreparedPicture>();
    });
}

} // namespace

QSize ClipPictureReader::pictureSize(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    return swapsSides(reader) ? stored.transposed() : stored;
}

QImage ClipPictureReader::readPicture(const QString& path)
{
    return readPicture(path, nullptr);
}

QImage ClipPictureReader::readPicture(const QString& path, const Reduction& reduce)
{
    if (path.isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const std::optional<QSize> size = decodedSize(reader, reduce);
    if (const auto prepared = takePrepared(path, size)) {
        if (prepared->claim() && prepared->stamp == stampOf(path)) {
            QImage picture = prepared->picture.get();
            if (!picture.isNull()) {
                return picture;
            }
        }
    }
    return decode(reader, size);
}

void ClipPictureReader::prepare(const QString& path, const Reduction& reduce)
{
    if (path.isEmpty()) {
        forgetPrepared();
        return;
    }
    auto prepared = std::make_shared<PreparedPicture>();
    prepared->path = path;
    prepared->stamp = stampOf(path);
    {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        prepared->size = decodedSize(reader, reduce);
    }
    if (const auto earlier = preparedSlot().update(
            [&](std::shared_ptr<PreparedPicture>& slot) { return std::exchange(slot, prepared); })) {
        earlier->claim();
    }
    fm::dispatch::globalQueue([prepared] {
        int queued = PreparedPicture::kQueued;
        if (!prepared->state.compare_exchange_strong(queued, PreparedPicture::kRunning)) {
            return;
        }
        QImage picture;
        try {
            QImageReader reader(prepared->path);
            reader.setAutoTransform(true);
            picture = decode(reader, prepared->size);
        } catch (const std::exception&) {
            // Out of memory: the taker decodes for itself.
        }
        prepared->promise.set_value(std::move(picture));
    });
}

void ClipPictureReader::forgetPrepared()
{
    if (const auto prepared = preparedSlot().update(
            [](std::shared_ptr<PreparedPicture>& slot) { return std::exchange(slot, {}); })) {
        prepared->claim();
    }
}

bool ClipPictureReader::isPrepared(const QString& path)
{
    const auto prepared = preparedSlot().get();
    return prepared && prepared->path == path && prepared->state.load() == PreparedPicture::kRunning
        && prepared->picture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QImage ClipPictureReader::inSrgb(QImage picture)
{
    const QColorSpace space = picture.colorSpace();
    if (!picture.isNull() && space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        picture.convertToColorSpace(QColorSpace::SRgb);
    }
    return picture;
}
