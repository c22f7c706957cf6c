/*
 * Creates an FFmpeg output context for a path and later closes the file behind it, keeping the
 * first error; opening the file in between is the caller's part.
 */
#include "QuorvinMedia/output/LMOutputContext.h"

#include <QFileInfo>

namespace {

constexpr int64_t kMaxInterleaveDelay = 700000;

} // namespace

namespace lmoutput {

ff::FormatOutput allocOutputContext(const QString& path, int* error)
{
    const char* name = nullptr;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("m4r")) {
        if (const AVOutputFormat* m4a = av_guess_format(nullptr, ".m4a", nullptr)) {
            name = m4a->name;
        }
    }
    AVFormatContext* context = nullptr;
    // Unless the suffix is m4r, name is null and FFmpeg picks the muxer from the path.
    const int ret = avformat_alloc_output_context2(&context, nullptr, name, path.toUtf8().constData());
    if (!context) {
        if (error) {
            *error = ret < 0 ? ret : AVERROR_MUXER_NOT_FOUND;
        }
        return {};
    }
    context->max_delay = kMaxInterleaveDelay;
    return ff::FormatOutput(context);
}

int closeOutputFile(AVFormatContext* context)
{
    if (!context || !context->pb || (context->oformat->flags & AVFMT_NOFILE)) {
        return 0;
    }
    // Read before avio_closep, which frees pb and sets it to null.
    const int pending = context->pb->error;
    const int ret = avio_closep(&context->pb);
    return pending < 0 ? pending : (ret < 0 ? ret : 0);
}

} // namespace lmoutput
