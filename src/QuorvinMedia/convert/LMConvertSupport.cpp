/*
 * Helpers for converters: stepped audio fades, and a check that compares the output file with the
 * files being read. The paths gathered by inputPathsOf can be passed to outputOverwritesInput
 * before the output is opened. They keep no state between calls.
 */
#include "QuorvinMedia/convert/LMConvertSupport.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace lmconvert {

// With total 10000 and fadeOut 4000, a chunk at 8000 gets 2000 / 4000 = 0.5; with a fade-in, the
// chunk at 0 is silent. The divisors are at least 1, so a zero fade length cannot divide by zero.
float chunkFadeGain(int64_t hasRead, int64_t total, int64_t fadeIn, int64_t fadeOut)
{
    double g = 1.0;
    if (hasRead + fadeOut > total) {
        g = double(total - hasRead) / double(std::max<int64_t>(1, fadeOut));
    }
    if (fadeIn > hasRead) {
        g = double(hasRead) / double(std::max<int64_t>(1, fadeIn));
    }
    if (std::isnan(g) || g < 0.0) {
        return 0.0f;
    }
    return float(g);
}

void applyChunkGain(std::span<float> samples, float gain)
{
    if (gain >= 0.99f) {
        return;
    }
    for (float& s : samples) {
        s *= gain;
    }
}

QStringList inputPathsOf(const std::vector<LMSegmentMovie::Ptr>& segments)
{
    QStringList paths;
    for (const LMSegmentMovie::Ptr& segment : segments) {
        const LMFFMovie::Ptr movie = segment ? segment->ffmovie() : nullptr;
        if (!movie) {
            continue;
        }
        LMFFMovie::MediaList medias = movie->medias();
        if (const LMFFMovie::MediaPtr subtitle = movie->subtitle()) {
            medias.push_back(subtitle);
        }
        for (const LMFFMovie::MediaPtr& media : medias) {
            const auto source = media ? media->source() : nullptr;
            // Segments cut from the same file share a path, which is listed once.
            if (source && !paths.contains(source->path())) {
                paths << source->path();
            }
        }
    }
    return paths;
}

QString outputOverwritesInput(const QString& output, const QStringList& inputs)
{
    struct stat out { };
    // An output that cannot be examined, such as one that does not exist yet, matches no input.
    if (::stat(QFile::encodeName(output).constData(), &out) != 0) {
        return {};
    }
    for (const QString& input : inputs) {
        struct stat in { };
        if (::stat(QFile::encodeName(input).constData(), &in) == 0 && in.st_dev == out.st_dev
            && in.st_ino == out.st_ino) {
            return QStringLiteral("the output %1 is the input %2; it is not overwritten").arg(output, input);
        }
    }
    return {};
}

} // namespace lmconvert
