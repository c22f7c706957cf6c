/*
 * Converts each image's duration into ticks of a 6000-per-second time base and passes both to the
 * base class's writeFrame. The running sum in lastTime_ ties the appends together; a start sets it
 * back to zero.
 */
#include "QuorvinARecord/movie/AFMovieGenerator.h"

#include "QuorvinMedia/core/lm_format.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace {

constexpr uint32_t kCodecAvc1 = ('a' << 24) | ('v' << 16) | ('c' << 8) | '1';
constexpr int64_t kNanoseconds = 1000000000;

// The engine's codec for a QuickTime four-character code.
int codecForFourCC(uint32_t code)
{
    // The code has its first character in the top byte, while MKTAG packs the first into the
    // lowest, so the four are taken apart and repacked.
    const QByteArray tag = AFMovieGenerator::stringFromVideoCodec(code).toLatin1();
    const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
    return int(av_codec_get_id(tables, MKTAG(tag[0], tag[1], tag[2], tag[3])));
}

int64_t nanoseconds(MediaTime t)
{
    const int64_t scale = t.timescale < 1 ? 1 : t.timescale;
    return av_rescale(t.value, kNanoseconds, scale);
}

} // namespace

QString AFMovieGenerator::stringFromVideoCodec(uint32_t code)
{
    char text[5];
    std::snprintf(
        text, sizeof text, "%c%c%c%c", char(code >> 24), char(code >> 16), char(code >> 8), char(code));
    // The explicit length keeps four characters even when one byte of the code is zero.
    return QString::fromLatin1(text, 4);
}

bool AFMovieGenerator::startImageMovieGenerator(QSize size, const QString& path, const QString&)
{
    lastTime_.store(0);
    QFile::remove(path);
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = size.width();
    format.height = size.height();
    format.video_codec = codecForFourCC(kCodecAvc1);
    format.framerate = kTimeBase;
    format.frameTime = 1;
    return startMovie(path, format);
}

bool AFMovieGenerator::appendImageBuffer(const QImage& buffer, MediaTime duration)
{
    const int64_t start = lastTime_.load();
    // A negative duration counts as zero, so the sum cannot run backwards.
    const int64_t end = start + std::max<int64_t>(0, nanoseconds(duration));
    lastTime_.store(end);
    // Subtracting rounded positions keeps rounding errors from adding up. Three frames of 100000
    // ns end at 0.6, 1.2 and 1.8 ticks, rounded to 1, 1 and 2, so they last 1, 0 and 1 ticks;
    // rounding each alone would give 3 in total.
    const int64_t ticks
        = av_rescale(end, kTimeBase, kNanoseconds) - av_rescale(start, kTimeBase, kNanoseconds);
    return writeFrame(buffer, ticks);
}
