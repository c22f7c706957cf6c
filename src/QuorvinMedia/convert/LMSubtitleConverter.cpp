/*
 * Copies cues from a private reader of the first segment's media into a new file with one subtitle
 * stream. The reader is found first, then the path is checked against the inputs, and just then is
 * an old file deleted, so the early refusals leave the disk alone. Each cue is wrapped as a single
 * ASS rectangle, whatever codec the output's extension chose, and the writer encodes it.
 */
#include "QuorvinMedia/convert/LMSubtitleConverter.h"

#include "QuorvinMedia/convert/LMConvertSupport.h"
#include "QuorvinMedia/output/LMFFMovieFileOutput.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A reader of its own over the media's last subtitle stream; null when it has none.
std::shared_ptr<LMFFMedia> subtitleReader(const LMFFMovie::MediaPtr& media)
{
    if (!media) {
        return nullptr;
    }
    // The loop does not stop at a match, so index ends on the last subtitle stream, and −1 means
    // there was none.
    int index = -1;
    for (size_t i = 0; i < media->streams().size(); ++i) {
        const LMFFMediaStream* s = media->streams()[i].get();
        if (s->isSubtitle() && s->stream()) {
            index = int(i);
        }
    }
    if (index < 0) {
        return nullptr;
    }
    auto reader = media->copy();
    // The stream is chosen on the copy before open(), so the reader is opened with just that one
    // selected.
    reader->setSelectStreams(std::set<int> {index});
    reader->setSelectSubtitles(std::nullopt);
    if (!reader->open() || !reader->subtitleStream()) {
        return nullptr;
    }
    return reader;
}

} // namespace

int LMSubtitleConverter::codecForPath(const QString& path)
{
    // suffix() is the part after the last dot, so "film.en.SRT" gives "srt" and SubRip; a name
    // without a dot falls through to movie text.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("srt")) {
        return AV_CODEC_ID_SUBRIP;
    }
    if (ext == QLatin1String("ass")) {
        return AV_CODEC_ID_ASS;
    }
    if (ext == QLatin1String("ssa")) {
        return AV_CODEC_ID_SSA;
    }
    return AV_CODEC_ID_MOV_TEXT;
}

double LMSubtitleConverter::progress() const
{
    // converting_time holds how far the latest cue lies past the start, so progress moves in jumps
    // and stands still across a stretch without cues.
    return std::min(0.999, double(converting_time.load()) / std::max(1.0, double(total_time.load())));
}

bool LMSubtitleConverter::convertSubtitles(
    const std::vector<LMSegmentMovie::Ptr>& segments, const QString& path)
{
    fftime total = 0;
    for (const auto& m : segments) {
        total += m ? m->duration() : 0;
    }
    total_time.store(total);
    converting_time.store(0);
    is_cancelled.store(false);
    lastError_.set({});
    auto failed = [&](const QString& why) {
        lastError_.set(why);
        qWarning().noquote() << "subtitle converter:" << why;
        return false;
    };

    // Each missing link gives null or an empty list, so no segments, a null segment and a movie
    // without media all end in the one failure below.
    const LMSegmentMovie::Ptr f = segments.empty() ? nullptr : segments.front();
    const LMFFMovie::Ptr movie = f ? f->ffmovie() : nullptr;
    const LMFFMovie::MediaList medias = movie ? movie->medias() : LMFFMovie::MediaList {};
    const std::shared_ptr<LMFFMedia> reader = subtitleReader(medias.empty() ? nullptr : medias.back());
    if (!reader) {
        return failed(QStringLiteral("the segment has no subtitle stream to convert"));
    }
    const QString refused = lmconvert::outputOverwritesInput(path, lmconvert::inputPathsOf({f}));
    if (!refused.isEmpty()) {
        return failed(refused);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        return failed(QStringLiteral("cannot replace %1").arg(path));
    }

    QString failure;
    {
        LMFFMovieFileOutput out(path);
        // The source's header carries the ASS styles; without a decoder context the output gets
        // null and size 0.
        const AVCodecContext* source = reader->subtitleStream()->codecContext();
        out.openSubtitle(codecForPath(path), source ? source->subtitle_header : nullptr,
            source ? source->subtitle_header_size : 0);
        if (!out.isSubtitleOpen()) {
            failure = QStringLiteral("cannot open a subtitle stream in %1: %2").arg(path, out.lastError());
        } else if (!out.startOutput()) {
            failure = QStringLiteral("cannot start writing %1: %2").arg(path, out.lastError());
        }
        const fftime start = f->start();
        const fftime stop = f->stop();
        while (failure.isEmpty() && !is_cancelled.load()) {
            const std::shared_ptr<LMAssFrame> cue = reader->readNextSubtitle();
            if (!cue) {
                break;
            }
            // Only the cue's start counts: with a segment starting at 10 s, a cue shown from 9 s
            // to 12 s is dropped whole.
            if (cue->pts < start) {
                continue;
            }
            // Stopping here relies on cues arriving in time order. A cue exactly at the stop is
            // still written.
            if (cue->pts > stop) {
                break;
            }
            // The subtitle points into this array and at locals of this pass, so it is valid just
            // for the write below and must not go to avsubtitle_free, which would try to free
            // them.
            QByteArray text = cue->ass.toUtf8();
            AVSubtitleRect rect {};
            rect.type = SUBTITLE_ASS;
            rect.ass = text.data();
            AVSubtitleRect* rects[] = {&rect};
            AVSubtitle subtitle {};
            subtitle.num_rects = 1;
            subtitle.rects = rects;
            subtitle.pts = cue->pts;
            subtitle.start_display_time = cue->start_display_time;
            subtitle.end_display_time = cue->end_display_time;
            if (!out.writeSubtitle(&subtitle)) {
                failure = QStringLiteral("writing %1 failed: %2").arg(path, out.lastError());
            }
            converting_time.store(std::max<fftime>(0, cue->pts - start));
        }
        // An output that never started is not stopped. One that did is stopped even after a
        // failure or cancel, but the first reason is kept.
        if (out.isStarted() && !out.stopOutput() && failure.isEmpty()) {
            failure = QStringLiteral("writing %1 failed: %2").arg(path, out.lastError());
        }
    }
    if (failure.isEmpty() && is_cancelled.load()) {
        failure = QStringLiteral("cancelled");
    }
    if (!failure.isEmpty()) {
        // The inner scope has ended, so the writer is destroyed before its file is removed.
        QFile::remove(path);
        return failed(failure);
    }
    return true;
}
