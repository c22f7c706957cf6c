#include "Fenmoor/Timeline/Common/ClipPictureReader.h"

#include "Fenmoor/Timeline/Common/JpegPictureDecoder.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Common/PictureFileReader.h"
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

// A picture decoded, and what libjpeg found of its data when it was decoded here.
struct Decoded {
    QImage picture;
    std::optional<JpegPictureDecoder::Data> data;
};

Decoded decode(QImageReader& reader, const QString& path, const std::optional<QSize>& size)
{
    Decoded decoded;
    if (reader.format() == "jpeg") {
        // libjpeg keeps a progressive file's whole picture while it decodes, at any
        // reduction and on Qt's road too: a header claiming more than the limit is refused.
        if (!JpegPictureDecoder::withinMemoryLimit(path)) {
            return decoded;
        }
        // A camera's JPEG the common way (upright, no colour profile) is decoded straight
        // into 32-bit pixels, to the same picture; the rest by Qt.
        if (reader.transformation() == QImageIOHandler::TransformationNone) {
            if (std::optional<QImage> picture = JpegPictureDecoder::read(path, size, &decoded.data)) {
                decoded.picture = std::move(*picture);
                return decoded;
            }
        }
    }
    if (size) {
        reader.setScaledSize(*size);
    }
    QImage picture;
    if (reader.read(&picture)) {
        decoded.picture = ClipPictureReader::inSrgb(std::move(picture));
    }
    return decoded;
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
    std::promise<Decoded> promise;
    std::shared_future<Decoded> picture = promise.get_future().share();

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
    fm::PictureFileReader file(path);
    QImageReader& reader = file.reader();
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    return swapsSides(reader) ? stored.transposed() : stored;
}

QImage ClipPictureReader::readPicture(const QString& path)
{
    return readPicture(path, nullptr);
}

namespace {

// The picture read ahead for the file at that size when there is one, else decoded now.
Decoded readDecoded(const QString& path, const ClipPictureReader::Reduction& reduce)
{
    if (path.isEmpty()) {
        return {};
    }
    fm::PictureFileReader file(path);
    QImageReader& reader = file.reader();
    reader.setAutoTransform(true);
    const std::optional<QSize> size = decodedSize(reader, reduce);
    if (const auto prepared = takePrepared(path, size)) {
        if (prepared->claim() && prepared->stamp == stampOf(path)) {
            Decoded decoded = prepared->picture.get();
            if (!decoded.picture.isNull()) {
                return decoded;
            }
        }
    }
    return decode(reader, path, size);
}

} // namespace

QImage ClipPictureReader::readPicture(const QString& path, const Reduction& reduce)
{
    return readDecoded(path, reduce).picture;
}

ClipPictureReader::Judged ClipPictureReader::readJudged(const QString& path, const Reduction& reduce)
{
    using Verdict = PictureFileCheck::Verdict;
    // The file, its header, its size and its end as the check takes them now (or the
    // verdict remembered for the file as it is): a file refused there is not decoded.
    Judged judged {{}, PictureFileCheck::check(path, PictureFileCheck::Data::Remembered)};
    if (!judged.verdict.usable()) {
        return judged;
    }
    Decoded decoded = readDecoded(path, reduce);
    judged.picture = std::move(decoded.picture);
    const auto refuse = [&](const QString& reason) {
        judged.verdict = {Verdict::Refused, reason};
        judged.picture = {};
    };
    if (!decoded.data) {
        // Decoded by Qt: the check decodes the data (unless its verdict for the file as it
        // is now is remembered).
        if (judged.picture.isNull()) {
            refuse(PictureFileCheck::kUndecodable);
        } else if (const PictureFileCheck::Result data = PictureFileCheck::check(path);
                   data.verdict != Verdict::Whole) {
            judged.verdict = data;
        }
        return judged;
    }
    switch (*decoded.data) {
    case JpegPictureDecoder::Data::Failed:
        refuse(PictureFileCheck::kUndecodable);
        break;
    case JpegPictureDecoder::Data::Warned:
        // A file cut short while it was read decodes with warnings too.
        if (PictureFileCheck::isCutShort(path)) {
            refuse(PictureFileCheck::kCutShort);
        } else if (judged.verdict.verdict == Verdict::Whole) {
            judged.verdict = {Verdict::Damaged, PictureFileCheck::kDamaged};
        }
        break;
    case JpegPictureDecoder::Data::Clean:
        break;
    }
    if (judged.picture.isNull() && judged.verdict.usable()) {
        refuse(PictureFileCheck::kUndecodable);
    }
    return judged;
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
        fm::PictureFileReader file(path);
        QImageReader& reader = file.reader();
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
        Decoded decoded;
        try {
            fm::PictureFileReader file(prepared->path);
            QImageReader& reader = file.reader();
            reader.setAutoTransform(true);
            decoded = decode(reader, prepared->path, prepared->size);
        } catch (const std::exception&) {
            // Out of memory: the taker decodes for itself.
        }
        prepared->promise.set_value(std::move(decoded));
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
