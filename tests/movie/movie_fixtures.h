#pragma once
// Media made for the movie tests with the ffmpeg program, once per build machine.

#include "QuorvinMedia/effects/LMMovieImage.h"
#include "support/fixtures.h"

#include <QColor>
#include <QImage>
#include <cmath>

namespace movietest {

// 64×64 at 10 frames a second for 11 s, lossless, each frame's luma 16 + 2 × its number
// (so the picture tells which frame it is), with a 440 Hz stereo tone at 0.8.
inline QString clockMovie()
{
    return fmtest::cachedFixture("movie-clock.mkv",
        {"-f", "lavfi", "-i", "nullsrc=s=64x64:r=10:d=11,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128", "-f",
            "lavfi", "-i", "aevalsrc='0.8*sin(2*PI*440*t)|0.8*sin(2*PI*440*t)':s=44100:d=11", "-c:v", "ffv1",
            "-c:a", "pcm_s16le", "-shortest"});
}

// The movie image's frame as a picture (null without a frame).
inline QImage pictureOf(const LMMovieImage::Ptr& image)
{
    const fm::EffectImage picture = image ? image->currentCIImage() : fm::EffectImage();
    return picture.isNull() ? QImage() : picture.render(picture.extent());
}

// The frame number shown by a picture of clockMovie().
inline int frameNumberOf(const QImage& picture)
{
    if (picture.isNull()) {
        return -1;
    }
    const int red = qRed(picture.pixel(picture.width() / 2, picture.height() / 2));
    // Limited-range luma: red = (Y − 16) × 255 / 219, and Y − 16 = 2 × frame.
    return static_cast<int>(std::lround(red * 219.0 / 255.0 / 2.0));
}

inline int frameNumberOf(const LMMovieImage::Ptr& image)
{
    return frameNumberOf(pictureOf(image));
}

// A 3 s video-only clip (64×64, 10 fps), lossless, numbered like clockMovie().
inline QString shortVideo()
{
    return fmtest::cachedFixture("movie-short-video.mkv",
        {"-f", "lavfi", "-i", "nullsrc=s=64x64:r=10:d=3,format=yuv420p,geq=lum='16+2*N':cb=128:cr=128",
            "-c:v", "ffv1"});
}

// 1920×1080 for 2 s.
inline QString fullHDMovie()
{
    return fmtest::cachedFixture("movie-1080p.mp4",
        {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25:d=2", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p"});
}

// Three audio streams of constant level 0.1, 0.2 and 0.3, 2 s each.
inline QString threeAudioStreams()
{
    return fmtest::cachedFixture("movie-three-audio.mkv",
        {"-f", "lavfi", "-i", "aevalsrc=0.1|0.1:s=44100:d=2", "-f", "lavfi", "-i",
            "aevalsrc=0.2|0.2:s=44100:d=2", "-f", "lavfi", "-i", "aevalsrc=0.3|0.3:s=44100:d=2", "-map", "0",
            "-map", "1", "-map", "2", "-c:a", "pcm_f32le"});
}

} // namespace movietest
