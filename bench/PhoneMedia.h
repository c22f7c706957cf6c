#pragma once
// The media a phone and a music library give, made from FFmpeg's generated sources
// (testsrc2, sine) with the ffmpeg program (argument lists), for the phone show of the
// scenario test and of phone_show_bench:
//
//   videos  hevc10.mp4   1920x1080 HEVC Main 10 (yuv420p10le), stereo AAC
//           hevc10.mov   1080x1920 HEVC Main 10 in QuickTime, stereo AAC
//           portrait.mp4 1080x1920 H.264 yuv420p (a width 8 past a multiple of 16), stereo AAC
//           rotated.mp4  stored 1920x1080 H.264 with a display matrix of 90 degrees
//                        (`rotate=90` as FFmpeg writes it): shown 1080x1920
//           surround.mp4 1280x720 H.264, 5.1 AAC whose only sound is a tone in the
//                        centre channel (speech, as films and phones place it)
//           vfr.mp4      1080x1080 H.264 of variable frame rate: its first half at 10
//                        frames a second, its second half at 30
//   photos  cmyk.jpg     CMYK JPEG (Adobe, inverted, as image editors write it)
//           exif.jpg     JPEG stored 1600x1200 with EXIF orientation 6: shown 1200x1600
//           photo.webp   WebP
//           photo16.png  PNG of 16 bits a channel
//           panorama.jpg 12000x3000 JPEG
//   music   music.mp3, music.m4a, music.flac, music.ogg (Vorbis): tones
//
// Every picture, shown the right way up, is red over its top half and blue over its
// bottom half (kTop, kBottom), with a little noise (grain, which a camera's pictures
// have and which the encoders must carry), so that any part of a frame around a clip's
// middle tells whether the clip stands upright and keeps its colours, however the show
// fits, crops or zooms it. The variable-frame-rate video's bottom half is green in its
// second half (kSecondHalf), so that a frame tells which half the show drew at a time.
// Every video's sound is a tone; only the 5.1 video's tone is at 1 kHz.
//
// The photos' JPEG writing (CMYK, the EXIF block) is libjpeg's: FFmpeg writes neither.
// Threads: any; blocking (ffmpeg runs to its end).

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace phonemedia {

inline const QColor kTop {220, 40, 40};
inline const QColor kBottom {40, 60, 220};
inline const QColor kSecondHalf {40, 200, 60};

struct Options {
    // Each video's length; the variable-frame-rate one changes its rate halfway.
    double clipSeconds = 2.0;
    double musicSeconds = 8.0;
    // The photos' size (landscape; the panorama is 12000x3000 whatever this is).
    QSize photoSize {1600, 1200};
};

struct Media {
    QString hevcMp4, hevcMov, portrait, rotated, surround, vfr;
    QString cmyk, exifRotated, webp, png16, panorama;
    QString mp3, m4a, flac, ogg;

    QStringList videos() const { return {hevcMp4, hevcMov, portrait, rotated, surround, vfr}; }
    QStringList photos() const { return {cmyk, exifRotated, webp, png16, panorama}; }
    QStringList music() const { return {mp3, m4a, flac, ogg}; }
};

// The media written into `folder` (made when missing); files already there are made
// again. None, with the reason in *error, when ffmpeg or a write fails.
std::optional<Media> make(const QString& folder, const Options& options, QString* error = nullptr);

} // namespace phonemedia
