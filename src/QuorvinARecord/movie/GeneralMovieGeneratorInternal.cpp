#include "QuorvinARecord/movie/GeneralMovieGeneratorInternal.h"

#include "QuorvinARecord/movie/EngineMovieStart.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <algorithm>
#include <cmath>
#include <limits>

GeneralMovieGeneratorInternal::GeneralMovieGeneratorInternal() = default;
GeneralMovieGeneratorInternal::~GeneralMovieGeneratorInternal() = default;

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
    return arecord::startEngineMovie(_movie, path, format, preset_, error_);
}

QImage GeneralMovieGeneratorInternal::createImageBuffer()
{
    return _movie ? _movie->createCGContext() : QImage();
}

int64_t GeneralMovieGeneratorInternal::nextFrameTicks(
    double& durationUnused, MediaTime duration, int timeBase)
{
    const double T = timeBase < 1 ? 1.0 : double(timeBase);
    const double d = duration.seconds();
    const double n = std::trunc(T * (durationUnused + d));
    durationUnused = durationUnused + d - n / T;
    return int64_t(n);
}

bool GeneralMovieGeneratorInternal::appendImageBuffer(const QImage& buffer, MediaTime duration)
{
    if (!_movie) {
        return false;
    }
    const int64_t n = nextFrameTicks(_durationUnused, duration, _movie->movieFormat().framerate);
    const int32_t ticks = int32_t(std::clamp<int64_t>(n, 0, std::numeric_limits<int32_t>::max()));
    if (!_movie->writeCGContext(buffer, ticks)) {
        error_ = _movie->lastError();
        return false;
    }
    return true;
}

bool GeneralMovieGeneratorInternal::stopMovieGenerator()
{
    if (!_movie) {
        return false;
    }
    const bool ok = _movie->stopOutput();
    if (!ok) {
        error_ = _movie->lastError();
    }
    return ok;
}
