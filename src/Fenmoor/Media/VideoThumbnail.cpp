#include "Fenmoor/Media/VideoThumbnail.h"

#include "Fenmoor/Source/Convert/VideoDecoding.h"
#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/demux/LMFFMediaStream.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/LargeBlocks.h"

#include <QFile>

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace VideoThumbnail {

namespace {

// The threads a first picture is decoded on: more would each hold a picture of their own
// for a picture that comes as soon on one (four held some 65 MB more at 3840 x 2160).
constexpr int kDecodeThreads = 1;
// Pictures beside the one the thread decodes: the one handed out, and the one the
// stream's probe decoded as it opened.
constexpr int kFramesBeside = 2;
// A decoder's tables beside each picture's samples (motion vectors, edges, padding).
constexpr double kSideBytesPerPixel = 0.5;
// The engine's picture at full size in 32-bit pixels, three times over: converted from
// the decoder's, kept, drawn. So measured: a 3840 x 2160 first picture held 143 MB at 8
// bits (HEVC; H.264 115 MB), 178 MB at 10 bits, a 7680 x 4320 one 564 MB.
constexpr double kConvertedBytesPerPixel = 12.0;
// The decoder's and the demuxer's own: contexts, packets, the sound's decoder.
constexpr qint64 kSlack = qint64 {8} << 20;
// How much of a container that says its picture's sides only in its packets is read for
// them: a camcorder's stream repeats them at each key picture, twice a second or so.
constexpr int64_t kProbeBytes = int64_t {4} << 20;
constexpr int64_t kProbeTime = 2 * AV_TIME_BASE;

// Bytes of a picture's pixel: `depth` bits a sample, chroma planes of `chroma` of the
// luma's samples each.
double pixelBytes(int depth, double chroma)
{
    return (depth > 8 ? 2.0 : 1.0) * (1.0 + 2.0 * chroma);
}

// The chroma planes' share of the luma's samples for a chroma_format_idc.
double chromaOf(int idc)
{
    switch (idc) {
    case 0:
        return 0.0;
    case 1:
        return 0.25;
    case 2:
        return 0.5;
    default:
        return 1.0;
    }
}

// From the codec's set-up record where the container gives it; 16-bit 4:2:0 samples when
// nothing says (the most a phone records).
double bytesPerPixelOf(const AVCodecParameters& par)
{
    const auto format = static_cast<AVPixelFormat>(par.format);
    if (format != AV_PIX_FMT_NONE && par.width > 0 && par.height > 0) {
        const int bytes = av_image_get_buffer_size(format, par.width, par.height, 1);
        if (bytes > 0) {
            return double(bytes) / (double(par.width) * par.height);
        }
    }
    const uint8_t* record = par.extradata;
    const int size = par.extradata_size;
    switch (par.codec_id) {
    case AV_CODEC_ID_HEVC:
        // hvcC: chromaFormat in byte 16, bitDepthLumaMinus8 in byte 17.
        if (size >= 23 && record[0] == 1) {
            return pixelBytes((record[17] & 7) + 8, chromaOf(record[16] & 3));
        }
        break;
    case AV_CODEC_ID_H264:
        // avcC: the profile in byte 1 (High 10, High 4:2:2, High 4:4:4).
        if (size >= 4 && record[0] == 1) {
            switch (record[1]) {
            case 110:
                return pixelBytes(10, 0.25);
            case 122:
                return pixelBytes(10, 0.5);
            case 244:
            case 44:
                return pixelBytes(14, 1.0);
            default:
                return pixelBytes(8, 0.25);
            }
        }
        // Annex B streams (a camcorder's transport stream): 8-bit 4:2:0 as a rule.
        return pixelBytes(8, 0.25);
    case AV_CODEC_ID_AV1:
        // av1C: high_bitdepth, twelve_bit, monochrome, subsampling x and y in byte 2.
        if (size >= 4 && (record[0] & 0x7F) == 1) {
            const int depth = (record[2] & 0x40) ? ((record[2] & 0x20) ? 12 : 10) : 8;
            const bool mono = record[2] & 0x10;
            const bool x = record[2] & 0x08;
            const bool y = record[2] & 0x04;
            return pixelBytes(depth, mono ? 0.0 : (x && y) ? 0.25 : x ? 0.5 : 1.0);
        }
        break;
    default:
        break;
    }
    return pixelBytes(16, 0.25);
}

} // namespace

Header header(const QString& path)
{
    Header found;
    AVFormatContext* opened = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&opened, name.constData(), nullptr, nullptr) < 0) {
        return found;
    }
    const ff::FormatInput context(opened);
    found.opened = true;
    int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0 || context->streams[index]->codecpar->width <= 0) {
        // A container whose header does not say the picture's sides (an MPEG transport or
        // program stream): its streams are found from its first packets, a small bound of
        // them, so that a recording of gigabytes costs what its first picture does.
        context->probesize = kProbeBytes;
        context->max_analyze_duration = kProbeTime;
        if (LMMediaSource::findStreamsFromKeyPictures(context.get()) < 0) {
            return found;
        }
        index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (index < 0) {
        return found;
    }
    const AVStream* stream = context->streams[index];
    const AVCodecParameters& par = *stream->codecpar;
    found.codec = par.codec_id;
    if (par.width > 0 && par.height > 0) {
        found.size = QSize(par.width, par.height);
        found.bytesPerPixel = bytesPerPixelOf(par);
    }
    return found;
}

qint64 cost(const Header& header)
{
    if (!header.size.isValid() || header.size.isEmpty()) {
        return 0;
    }
    const double pixels = double(header.size.width()) * header.size.height();
    const double frames = kDecodeThreads + kFramesBeside;
    const double decoder = frames * pixels * (header.bytesPerPixel + kSideBytesPerPixel);
    const double converted = pixels * kConvertedBytesPerPixel;
    return static_cast<qint64>(decoder + converted) + kSlack;
}

QImage firstPicture(const QString& path, QSize box, Failure* failure, qint64 most, QSize* size)
{
    Failure why = Failure::None;
    QImage picture;
    {
        LMFFMovie::Ptr movie;
        {
            const LMFFMediaStream::DecodeThreadsOnThisThread threads(kDecodeThreads);
            // The first picture needs no measurement of the file: a recording without an
            // index is not read through for it, nor waited for while another thread
            // measures it.
            const LMMediaSource::FirstPictureOnThisThread firstPicture;
            movie = VideoDecoding::movieWithPath(path);
        }
        const LMFFVideoFormat format = movie ? movie->videoFormat() : LMFFVideoFormat();
        Header opened;
        opened.size = QSize(format.width, format.height);
        if (size) {
            *size = opened.size;
        }
        if (most > 0 && opened.size.isValid() && !opened.size.isEmpty()) {
            const int bytes = format.pix_fmt > AV_PIX_FMT_NONE ? av_image_get_buffer_size(
                                  static_cast<AVPixelFormat>(format.pix_fmt), format.width, format.height, 1)
                                                               : 0;
            opened.bytesPerPixel
                = bytes > 0 ? double(bytes) / (double(format.width) * format.height) : pixelBytes(16, 0.25);
        }
        if (!movie || !movie->hasVideo()) {
            why = Failure::NoVideo;
        } else if (most > 0 && cost(opened) > most) {
            why = Failure::TooLarge;
        } else {
            // Only the picture asked for: no frames cached ahead.
            movie->setExportMovie(true);
            // Its picture as shown (at its pixels' shape, turned as its file says), scaled
            // down to fit the box, never up.
            QSizeF shown = movie->videoShownSize();
            if (shown.width() > box.width() || shown.height() > box.height()) {
                shown = shown.scaled(QSizeF(box), Qt::KeepAspectRatio);
            }
            picture = shown.isEmpty() ? QImage() : movie->thumbnailAtTime(0, shown);
            why = picture.isNull() ? Failure::NoPicture : Failure::None;
        }
        if (movie) {
            // Its medias go, and the decode queue's last work with them, before the movie
            // itself goes here.
            movie->close();
            movie->flushOperation();
        }
    }
    // The decoder's pictures were blocks of the heaps, which keep what is freed in them.
    fm::returnFreedMemory();
    if (failure) {
        *failure = why;
    }
    return picture;
}

} // namespace VideoThumbnail
