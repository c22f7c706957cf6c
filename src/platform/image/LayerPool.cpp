#include "platform/image/LayerPool.h"

#include "platform/foundation/HandOff.h"
#include "platform/foundation/ParallelBands.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace fm::detail {

namespace {

// Below this a layer is cheap to allocate (the allocator reuses such blocks itself).
constexpr std::size_t kMinPooledBytes = std::size_t(256) << 10;
// Enough for the layers of a few renders running at once (preview and export, each
// with a kernel or two) at 1080p; larger frames keep fewer.
constexpr std::size_t kMaxKept = 6;
constexpr std::size_t kMaxKeptBytes = std::size_t(96) << 20;
// New buffers get some headroom, so a layer that grows by a few rows from one frame to
// the next (a zoom) still fits the buffer of the last one.
constexpr std::size_t kGranule = std::size_t(64) << 10;

std::size_t withHeadroom(std::size_t bytes)
{
    const std::size_t wanted = bytes + bytes / 8;
    return (wanted + kGranule - 1) / kGranule * kGranule;
}

// The order of an image's copies for the race checker, at its pixels' address (see
// LayerPool::letGo); nothing at all in other builds, not even a look at the image.
void publishReads([[maybe_unused]] const QImage& image)
{
#ifdef FM_THREAD_SANITIZER
    if (!image.isNull()) {
        __tsan_release(const_cast<uchar*>(image.constBits()));
    }
#endif
}

void takeReads([[maybe_unused]] const void* pixels)
{
#ifdef FM_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(pixels));
#endif
}

void takeReads([[maybe_unused]] const QImage& image)
{
#ifdef FM_THREAD_SANITIZER
    takeReads(image.constBits());
#endif
}

} // namespace

struct LayerPool::Buffer {
    Buffer(std::size_t bytes, LayerPool* pool)
        : pixels(new quint32[bytes / sizeof(quint32)])
        , capacity(bytes)
        , owner(pool)
    { }
    std::unique_ptr<quint32[]> pixels;
    std::size_t capacity;
    LayerPool* owner;
};

LayerPool& LayerPool::shared()
{
    // Never destroyed: layers released during exit still find their pool.
    static auto* pool = new LayerPool(kMaxKept, kMaxKeptBytes);
    return *pool;
}

LayerPool::LayerPool(std::size_t maxKept, std::size_t maxKeptBytes)
    : maxKept_(maxKept)
    , maxKeptBytes_(maxKeptBytes)
{ }

QImage LayerPool::clearLayer(QSize size)
{
    QImage cleared = layer(size, QImage::Format_ARGB32_Premultiplied);
    clear(cleared);
    return cleared;
}

void LayerPool::clear(QImage& image)
{
    if (image.isNull()) {
        return;
    }
    // Taken once: bits() may detach, which must not happen on several threads at once.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto rowBytes = std::size_t(image.width()) * std::size_t(image.depth() / 8);
    fm::parallelPixelBands(image.height(), image.width(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            std::memset(bits + y * stride, 0, rowBytes);
        }
    });
}

bool LayerPool::unshared(const QImage& image)
{
    if (!image.isDetached()) {
        return false;
    }
    // Qt reads the count without ordering anything: the reads of the threads whose
    // copies are gone come before the writes into the frame only with this fence.
    std::atomic_thread_fence(std::memory_order_acquire);
    takeReads(image);
    return true;
}

void LayerPool::letGo(const QImage& image)
{
    publishReads(image);
}

QImage LayerPool::scratchLayer(QSize size, QImage::Format format)
{
    return layer(size, format);
}

QImage LayerPool::layer(QSize size, QImage::Format format)
{
    if (size.isEmpty() || QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        return {};
    }
    const std::size_t stride = std::size_t(size.width()) * sizeof(quint32);
    const std::size_t bytes = stride * std::size_t(size.height());
    if (bytes < kMinPooledBytes) {
        return QImage(size, format);
    }
    std::unique_ptr<Buffer> buffer = take(bytes);
    if (!buffer) {
        return {};
    }
    // The image owns the buffer from here: Qt hands it to giveBack when the last copy of
    // the image is gone.
    QImage image(reinterpret_cast<uchar*>(buffer->pixels.get()), size.width(), size.height(),
        qsizetype(stride), format, &LayerPool::giveBack, buffer.get());
    if (image.isNull()) {
        return {};
    }
    buffer.release();
    return image;
}

void LayerPool::releaseKept()
{
    std::vector<std::unique_ptr<Buffer>> dropped; // freed outside the lock
    {
        std::lock_guard lock(mutex_);
        dropped.swap(kept_);
    }
}

std::size_t LayerPool::keptBuffers() const
{
    std::lock_guard lock(mutex_);
    return kept_.size();
}

std::size_t LayerPool::keptBytes() const
{
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    for (const auto& b : kept_) {
        total += b->capacity;
    }
    return total;
}

void LayerPool::giveBack(void* buffer)
{
    auto* returned = static_cast<Buffer*>(buffer);
    returned->owner->keep(std::unique_ptr<Buffer>(returned));
}

std::unique_ptr<LayerPool::Buffer> LayerPool::take(std::size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        // The smallest kept buffer that fits without wasting more than the layer itself.
        auto best = kept_.end();
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            const std::size_t c = (*it)->capacity;
            if (c >= bytes && c <= 2 * bytes && (best == kept_.end() || c < (*best)->capacity)) {
                best = it;
            }
        }
        if (best != kept_.end()) {
            std::unique_ptr<Buffer> found = std::move(*best);
            kept_.erase(best);
            // The last copy came back through the lock; the reads through the others
            // come before the next layer's writes too.
            takeReads(found->pixels.get());
            return found;
        }
    }
    try {
        return std::make_unique<Buffer>(withHeadroom(bytes), this);
    } catch (const std::bad_alloc&) {
        qWarning("effect layer: out of memory for a layer of %zu bytes", bytes);
        return nullptr;
    }
}

void LayerPool::keep(std::unique_ptr<Buffer> buffer)
{
    std::vector<std::unique_ptr<Buffer>> dropped; // freed outside the lock
    {
        std::lock_guard lock(mutex_);
        kept_.push_back(std::move(buffer));
        std::size_t total = 0;
        for (const auto& b : kept_) {
            total += b->capacity;
        }
        while (!kept_.empty() && (kept_.size() > maxKept_ || total > maxKeptBytes_)) {
            total -= kept_.front()->capacity;
            dropped.push_back(std::move(kept_.front()));
            kept_.erase(kept_.begin());
        }
    }
}

} // namespace fm::detail
