#pragma once
// LayerPool: the buffers behind the effect layer's private layers (kernel inputs, masks)
// and behind the frames renderers draw afresh each frame (a composition's, a pan-and-zoom's
// placed picture), kept from one render to the next.
//
// A full-size layer is several megabytes. Allocated afresh for every frame it is mapped,
// faulted in page by page and returned to the system again, which costs more than the
// pixel work done in it. The pool hands out layers whose memory it keeps: when the last
// copy of a layer is gone its buffer comes back and serves the next layer of any size it
// holds without much waste. Only a few buffers are kept (bounded in number and bytes),
// the least recently used dropped first; small layers are allocated as usual.
//
// Other buffers reused the same way have pools of their own (a photo's decoded picture,
// JpegPictureDecoder), made with their own bounds, so that they neither push the frames'
// layers out nor are pushed out by them.
//
// Threads: any thread may take layers; one mutex guards the kept buffers. A layer is an
// ordinary QImage afterwards (copying or detaching it is safe; its buffer simply returns
// later). A pool lives as long as the process (the shared one, and any other made as a
// static that is never destroyed): a layer's buffer returns to the pool it came from.
// Failure: a null QImage when the memory cannot be had.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace fm::detail {

class LayerPool {
public:
    static LayerPool& shared();
    // A pool keeping at most `maxKept` buffers of at most `maxKeptBytes` in all.
    LayerPool(std::size_t maxKept, std::size_t maxKeptBytes);
    LayerPool(const LayerPool&) = delete;
    LayerPool& operator=(const LayerPool&) = delete;

    // A Format_ARGB32_Premultiplied image of `size`, transparent throughout.
    QImage clearLayer(QSize size);
    // The same with whatever the buffer held last, for work that writes every pixel; in
    // another format of 32 bits a pixel when asked.
    QImage scratchLayer(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);
    // Every pixel of the image made transparent, in row bands: a frame is cleared before
    // it is drawn, and one thread alone takes longer over that than over some filters.
    static void clear(QImage& image);

    // Whether a frame kept from one render to the next may be drawn over in place: no
    // copy of it is held anywhere else (QImage::isDetached), so no other thread reads it
    // any more. Their reads come before the writes that follow (see letGo).
    static bool unshared(const QImage& image);
    // Told by a holder whose copy of an image other threads read (the effect layer's
    // raster sources) as it lets that copy go.
    //
    // Why: Qt counts an image's copies inside its own library, which the race checker
    // cannot see. A drawing thread that read a frame and let its copy go, and the thread
    // that then finds the frame unshared and draws the next one into it (or takes its
    // buffer back from the pool), are ordered by that count alone, and would read as a
    // race. letGo() and the two reuses tell the checker of that order at the pixels'
    // address, as fm::HandOff does for Qt's hand-offs; other builds keep only the
    // ordering unshared() asks of the compiler.
    static void letGo(const QImage& image);

    // Frees every kept buffer (layers still in use come back later as usual). Called
    // where the sizes of the coming layers change, such as a new block of the photo
    // track: its set-up needs the memory more than the next frame needs the buffers.
    void releaseKept();

    // Buffers kept for reuse now, and their bytes (for tests and benchmarks).
    std::size_t keptBuffers() const;
    std::size_t keptBytes() const;

private:
    struct Buffer;
    static void giveBack(void* buffer);

    QImage layer(QSize size, QImage::Format format);
    std::unique_ptr<Buffer> take(std::size_t bytes);
    void keep(std::unique_ptr<Buffer> buffer);

    const std::size_t maxKept_;
    const std::size_t maxKeptBytes_;
    mutable std::mutex mutex_; // guards kept_
    std::vector<std::unique_ptr<Buffer>> kept_; // least recently returned first
};

} // namespace fm::detail
