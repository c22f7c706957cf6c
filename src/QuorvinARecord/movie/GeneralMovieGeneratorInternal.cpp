/*
 * Writes frames with a codec chosen by name, cutting each duration to whole ticks and keeping the
 * remainder in _durationUnused for the next append.
 */
#include "QuorvinARecord/movie/GeneralMovieGeneratorInternal.h"

#include "QuorvinMedia/core/lm_format.h"

#include <cmath>

bool GeneralMovieGeneratorInternal::startImageMovieGenerator(
    QSize size, const QString& path, const QString& type)
{
    _durationUnused = 0;
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.width = size.width();
    format.height = size.height();
    format.video_codec = lm_get_codec_id_by_name(type);
    format.video_bitrate = kBitRate;
    format.framerate = kTimeBase;
    format.frameTime = 1;
    return startMovie(path, format);
}

int64_t GeneralMovieGeneratorInternal::nextFrameTicks(
    double& durationUnused, MediaTime duration, int timeBase)
{
    const double T = timeBase < 1 ? 1.0 : double(timeBase);
    const double d = duration.seconds();
    // At 6000 ticks a second, frames of 0.0001 s are 0.6 ticks each. The sums 0.6, 1.2, 0.8 and
    // 1.4 give 0, 1, 0 and 1 ticks, with 0.4 of a tick left over.
    const double n = std::trunc(T * (durationUnused + d));
    durationUnused = durationUnused + d - n / T;
    return int64_t(n);
}

bool GeneralMovieGeneratorInternal::appendImageBuffer(const QImage& buffer, MediaTime duration)
{
    // Before a start the time base is 0; leaving here keeps the carried remainder untouched.
    if (timeBase() == 0) {
        return false;
    }
    return writeFrame(buffer, nextFrameTicks(_durationUnused, duration, timeBase()));
}
