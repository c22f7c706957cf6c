/*
 * Describes test media as ffmpeg argument lists, opens media files for the tests and reads frame
 * numbers back out of decoded pictures. codedVideo draws the number of each frame as black and
 * white blocks, and frameCode samples the centres of those blocks, so both must agree on the
 * number of blocks and on the lowest bit being at the left. The clip functions pass their
 * arguments to fmtest::cachedFixture together with a file name; where a clip has parameters, the
 * name carries them, so that variants do not share a file.
 */
#include "decode/decode_fixtures.h"

#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"

namespace decodetest {

namespace {

// Nine bits count to 511, enough for the 360 frames of the longest clip that uses them. It has to
// match the default of frameCode's `bits`.
constexpr int kBits = 9;

// geq draws the code on a small canvas (cheap per pixel), then it is enlarged with
// nearest-neighbour scaling so the blocks keep hard edges.
QString codedVideo(int width, int height, int seconds, int bits = kBits, int fps = 30)
{
    // floor(X*bits/W) is the block a pixel lies in, and that bit of the frame number N makes it
    // 255 or 0: frame 5 has blocks 0 and 2 white. Commas inside the expression are escaped, since
    // a bare one would end the filter. Each arg() fills the lowest marker left, so the calls
    // follow the numbers, not the places in the text.
    return QString("color=c=black:s=160x90:r=%5:d=%1,"
                   "geq=lum='255*bitand(floor(N/pow(2\\,floor(X*%2/W)))\\,1)':cb=128:cr=128,"
                   "scale=%3:%4:flags=neighbor,format=yuv420p")
        .arg(seconds)
        .arg(bits)
        .arg(width)
        .arg(height)
        .arg(fps);
}

} // namespace

QString avClip()
{
    // -itsoffset applies to the input after it, so only the sine is delayed: 2 s + 10 s ends with
    // the 12 s picture. A key picture comes at least every 60 frames, or 2 s.
    return fmtest::cachedFixture("decode-av-720p.mp4",
        {"-f", "lavfi", "-i", codedVideo(1280, 720, 12), "-itsoffset", "2", "-f", "lavfi", "-i",
            "sine=frequency=1000:sample_rate=48000:duration=10", "-map", "0:v", "-map", "1:a", "-c:v",
            "libx264", "-preset", "veryfast", "-bf", "3", "-g", "60", "-c:a", "aac", "-b:a", "128k"});
}

QString silentClip()
{
    return fmtest::cachedFixture("decode-silent-240p.mp4",
        {"-f", "lavfi", "-i", codedVideo(320, 240, 2), "-c:v", "libx264", "-preset", "veryfast", "-bf", "2"});
}

QString hdClip()
{
    // These frames come from testsrc2 and carry no number, so frameCode has nothing to read here.
    return fmtest::cachedFixture("decode-hd-1080p.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=1", "-c:v", "libx264", "-preset", "veryfast",
            "-pix_fmt", "yuv420p"});
}

QString transportClip(int keyEvery)
{
    return fmtest::cachedFixture(QStringLiteral("decode-transport-key%1.ts").arg(keyEvery),
        {"-f", "lavfi", "-i", codedVideo(640, 360, 4), "-f", "lavfi", "-i",
            "sine=frequency=1000:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset", "veryfast",
            "-bf", "3", "-g", QString::number(keyEvery), "-keyint_min", QString::number(keyEvery), "-c:a",
            "aac", "-b:a", "128k", "-f", "mpegts"});
}

QString unindexedClip(const UnindexedClip& clip)
{
    const bool program = clip.format == "mpeg" || clip.format == "vob";
    // 16 bits are needed for length: the default 60 s at 25 fps is 1500 frames, while nine bits
    // would repeat after 512.
    QStringList args {"-f", "lavfi", "-i", codedVideo(clip.width, clip.height, clip.seconds, kLongBits, 25),
        "-f", "lavfi", "-i",
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(clip.seconds)};
    if (program) {
        args << "-c:v"
             << "mpeg2video"
             << "-q:v"
             << "4"
             << "-bf"
             << "2";
    } else {
        // scenecut=0 stops x264 from adding key pictures where the blocks change, which would
        // break the spacing set by keyEvery.
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-x264-params"
             << "scenecut=0";
    }
    args << "-g" << QString::number(clip.keyEvery) << "-keyint_min" << QString::number(clip.keyEvery)
         << "-c:a"
         << "mp2"
         << "-b:a"
         << "128k"
         << "-f" << clip.format;
    return fmtest::cachedFixture(QStringLiteral("decode-unindexed-%1-%2x%3-%4s-key%5.%6")
                                     .arg(clip.format)
                                     .arg(clip.width)
                                     .arg(clip.height)
                                     .arg(clip.seconds)
                                     .arg(clip.keyEvery)
                                     .arg(program ? clip.format == "vob" ? "vob" : "mpg" : "ts"),
        args);
}

// When open() fails, the source is still returned, with both medias null. A media with both kinds
// counts as video, and of several of one kind the last is kept.
OpenedFile openFile(const QString& path)
{
    OpenedFile o;
    o.source = LMMediaSource::mediaWithPath(path);
    if (!o.source->open()) {
        return o;
    }
    for (const auto& media : o.source->createMedias()) {
        if (media->hasVideo()) {
            o.video = media;
        } else if (media->hasAudio()) {
            o.audio = media;
        }
    }
    return o;
}

int frameCode(const AVFrame* frame, int bits)
{
    if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) {
        return -1;
    }
    int code = 0;
    const int y = frame->height / 2;
    for (int b = 0; b < bits; ++b) {
        // The centre of block b, furthest from its edges: at width 1280 with 9 bits, block 0 is
        // read at x = 71 and block 1 at x = 213.
        const int x = (2 * b + 1) * frame->width / (2 * bits);
        const int luma = frame->data[0][static_cast<ptrdiff_t>(y) * frame->linesize[0] + x];
        // One grey block rejects the whole frame, so a blended or damaged picture gives -1 and not
        // a wrong number.
        if (luma > 40 && luma < 215) {
            return -1; // neither black nor white: not a block centre
        }
        if (luma >= 128) {
            code |= 1 << b;
        }
    }
    return code;
}

} // namespace decodetest
