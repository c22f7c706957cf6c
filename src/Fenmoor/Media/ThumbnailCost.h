#pragma once
// ThumbnailCost: what decoding a picture for a thumbnail holds in memory at its peak,
// read from the picture's header in memory before anything of it is decoded.
//
//   JPEG   libjpeg decodes at the smallest scale M/8 that is not below the thumbnail (as
//          Qt's reader picks it), so the picture it makes is small. But a file of several
//          scans (a progressive JPEG) has libjpeg keep the coefficients of the whole
//          picture while it decodes, whatever the scale: 2 bytes for each sample of each
//          component (675 MB for 15000 x 15000 pixels). Both are counted, as libjpeg
//          asks for them.
//   other  decoded whole by its reader (its pixels at the depth it decodes them to, a
//          16-bit PNG at 8 bytes a pixel), then scaled down smoothly, which first converts
//          a picture of another depth or kind to 32-bit pixels.
//
// Threads: any; no state.

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

namespace ThumbnailCost {

struct Cost {
    QByteArray format; // as Qt's readers name it; empty: no picture they read
    QSize size; // the stored sides; invalid when the bytes end before the header says them
    qint64 pixels = 0; // of the picture decoded (before the scale down to the thumbnail)
    qint64 bytes = 0; // held by the decode at its peak
    bool known() const { return size.isValid(); }
};

// The cost of the picture whose first bytes (or all of them) are `head`, decoded for a
// thumbnail fitted into `box`.
Cost of(const QByteArray& head, QSize box);

} // namespace ThumbnailCost
