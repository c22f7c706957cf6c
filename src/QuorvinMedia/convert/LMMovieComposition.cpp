/*
 * Joins streams from several files into one container by copying their packets, each track shifted
 * to its own position. A track reads through its own source and remembers the last decoding time
 * it saw and whether it has ended. The export maps tracks to output streams, writes the header,
 * then goes round the tracks in steps of one second so that their packets reach the muxer roughly
 * in time order. Progress and cancellation pass through atomics that the export loop updates and
 * polls.
 */
#include "QuorvinMedia/convert/LMMovieComposition.h"

#include "QuorvinMedia/convert/LMConvertSupport.h"
#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/output/LMOutputContext.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <map>

// --- LMMovieCompositionTrack -----------------------------------------------------------

LMMovieCompositionTrack::Ptr LMMovieCompositionTrack::track()
{
    auto t = std::make_shared<LMMovieCompositionTrack>();
    t->setPosition(0.0);
    t->setRate(1.0);
    return t;
}

// The probe serves to count the streams; each track then gets its source from setPath. A file that
// cannot be opened gives an empty list.
std::vector<LMMovieCompositionTrack::Ptr> LMMovieCompositionTrack::tracksWithPath(const QString& path)
{
    std::vector<Ptr> tracks;
    const auto probe = LMMediaSource::mediaWithPath(path);
    if (!probe->open()) {
        return tracks;
    }
    for (unsigned i = 0; i < probe->formatContext()->nb_streams; ++i) {
        Ptr t = track();
        t->setPath(path);
        t->setTrack(int32_t(i));
        tracks.push_back(std::move(t));
    }
    return tracks;
}

void LMMovieCompositionTrack::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeString(QStringLiteral("path"), path_);
    coder.encodeDouble(QStringLiteral("position"), position_);
    coder.encodeDouble(QStringLiteral("rate"), rate_);
}

void LMMovieCompositionTrack::initWithCoder(fm::KeyedUnarchiver& coder)
{
    setPath(coder.decodeString(QStringLiteral("path")));
    setPosition(coder.decodeDouble(QStringLiteral("position")));
    setRate(coder.decodeDouble(QStringLiteral("rate")));
}

// Replaces the source and clears the reading state with it: a leftover dts_ or finished_ would
// make the export skip packets of the new source.
void LMMovieCompositionTrack::setPath(const QString& path)
{
    path_ = path;
    source_ = LMMediaSource::mediaWithPath(path);
    dts_ = 0.0;
    finished_ = false;
}

bool LMMovieCompositionTrack::open()
{
    return source_ && source_->open();
}

double LMMovieCompositionTrack::duration() const
{
    return source_ ? lm_ff_time_to_double(source_->duration()) : 0.0;
}

double LMMovieCompositionTrack::startTime() const
{
    return source_ ? lm_ff_time_to_double(source_->start_time()) : 0.0;
}

// Opens the source on demand and checks the index against the streams found, since a track number
// may not fit the file. The export leaves out a track that gets null here.
AVStream* LMMovieCompositionTrack::avstream()
{
    if (!open()) {
        return nullptr;
    }
    const AVFormatContext* ctx = source_->formatContext();
    if (!ctx->streams || track_ < 0 || unsigned(track_) >= ctx->nb_streams) {
        return nullptr;
    }
    return ctx->streams[track_];
}

const AVCodecParameters* LMMovieCompositionTrack::codecParameters()
{
    const AVStream* st = avstream();
    return st ? st->codecpar : nullptr;
}

int LMMovieCompositionTrack::codecID()
{
    const AVCodecParameters* par = codecParameters();
    return par ? par->codec_id : 0;
}

int LMMovieCompositionTrack::mediaType()
{
    const AVCodecParameters* par = codecParameters();
    return par ? par->codec_type : AVMEDIA_TYPE_UNKNOWN;
}

bool LMMovieCompositionTrack::readSourceFrame(AVPacket* packet)
{
    return open() && av_read_frame(source_->formatContext(), packet) >= 0;
}

// Reads on until a packet of this track's stream turns up, releasing those of other streams. On
// true the caller owns the packet's reference and must release it. Any failed read, be it the end
// or an error, marks the track finished.
bool LMMovieCompositionTrack::readFrame(AVPacket* packet)
{
    const AVStream* st = avstream();
    while (st && readSourceFrame(packet)) {
        if (packet->stream_index == track_) {
            // A packet without a decoding time leaves dts_ at the last known one.
            if (packet->dts != AV_NOPTS_VALUE) {
                dts_ = lm_ff_time_to_double(av_rescale_q(packet->dts, st->time_base, AV_TIME_BASE_Q));
            }
            return true;
        }
        av_packet_unref(packet);
    }
    finished_ = true;
    return false;
}

void LMMovieCompositionTrack::rewind()
{
    // A fresh source reads from the start, whatever the last export read.
    setPath(path_);
}

// --- LMMovieComposition ----------------------------------------------------------------

LMMovieComposition::LMMovieComposition()
{
    lm_ffmpeg_setup();
}

LMMovieCompositionTrack::Ptr LMMovieComposition::insert(const QString& path, double position, double rate)
{
    auto t = LMMovieCompositionTrack::track();
    t->setPath(path);
    t->setPosition(position);
    t->setRate(rate);
    insertTrack(t);
    return t;
}

void LMMovieComposition::insertTrack(const LMMovieCompositionTrack::Ptr& track)
{
    if (track) {
        tracks_.update([&](TrackList& list) { list.push_back(track); });
    }
}

// Second 30 of 120 gives 0.25. The cap keeps the value below 1 while the export is still
// finishing, and the divisor of at least 1 covers an empty composition.
double LMMovieComposition::progress() const
{
    return std::min(0.99, export_duration() / std::max(total_duration(), 1.0));
}

// Runs the whole export on the calling thread and returns true only for a finished file. Failures
// after the container is allocated are collected in failure, so that they all pass through the
// same closing and removal at the end.
bool LMMovieComposition::exportToFile(const QString& path)
{
    // Clears a cancel left from an earlier run; one requested before this point has no effect.
    is_cancelled.store(false);
    export_duration_.store(0.0);
    lastError_.set({});
    // A copy of the list, so tracks inserted meanwhile do not disturb the mapping; the track
    // objects themselves are shared.
    const TrackList list = tracks();
    QString failure;
    auto failWith = [&](const QString& reason) {
        // Keeps the first reason, which later failures in the clean-up must not hide.
        if (failure.isEmpty()) {
            failure = reason;
        }
    };

    QStringList inputs;
    for (const auto& t : list) {
        inputs << t->path();
    }
    // Must come before avio_open, which would empty the file if it were also an input.
    const QString refused = lmconvert::outputOverwritesInput(path, inputs);
    if (!refused.isEmpty()) {
        lastError_.set(refused);
        qWarning().noquote() << "composition:" << refused;
        return false;
    }

    int ret = 0;
    ff::FormatOutput out = lmoutput::allocOutputContext(path, &ret);
    if (!out) {
        lastError_.set(QStringLiteral("no container for %1: %2").arg(path, ff::errorText(ret)));
        qWarning().noquote() << "composition:" << lastError_.get();
        return false;
    }

    double total = 0.0;
    for (const auto& t : list) {
        t->rewind();
        // Stays -1 for a track without a usable stream, and the copy loop passes over it.
        t->setMap(-1);
        const AVStream* in = t->avstream();
        if (!in || !in->codecpar) {
            continue;
        }
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0) {
            failWith(QStringLiteral("cannot add stream %1 of %2").arg(t->track_index()).arg(t->path()));
            break;
        }
        t->setMap(st->index);
        st->codecpar->codec_tag = 0;
        st->r_frame_rate = in->r_frame_rate;
        st->avg_frame_rate = in->avg_frame_rate;
        st->time_base = in->time_base;
        st->sample_aspect_ratio = in->sample_aspect_ratio;
        st->codecpar->sample_aspect_ratio = in->sample_aspect_ratio;
        if (!t->languageCode().isEmpty()) {
            av_dict_set(&st->metadata, "language", t->languageCode().toUtf8().constData(), 0);
        }
        // The composition ends where its last track ends: a 20 s source at position 10 makes it 30
        // s long.
        total = std::max(total, t->position() + t->duration());
    }
    total_duration_.store(total);

    bool opened = false;
    if (failure.isEmpty()) {
        if (out->oformat->flags & AVFMT_NOFILE) {
            failWith(QStringLiteral("the container of %1 writes no file").arg(path));
        } else if ((ret = avio_open(&out->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE)) < 0) {
            failWith(QStringLiteral("cannot open %1: %2").arg(path, ff::errorText(ret)));
        } else {
            // From here on the file on disk is this run's own, so a failure removes it; if opening
            // failed, whatever lies at the path is left alone.
            opened = true;
            if ((ret = avformat_write_header(out.get(), nullptr)) < 0) {
                failWith(QStringLiteral("cannot write the header of %1: %2").arg(path, ff::errorText(ret)));
            }
        }
    }

    if (failure.isEmpty()) {
        // The last decoding time written to each output stream, for packets without one.
        std::map<int, int64_t> lastDts;
        ff::Packet packet = ff::allocPacket();
        bool any = true;
        // Each round covers the output second from t to t + 1 for every mapped track in turn.
        // Without these short turns the muxer would have to queue one track's packets while
        // waiting for another's.
        for (int64_t t = 0; any && failure.isEmpty() && !is_cancelled.load(); ++t) {
            any = false;
            for (const auto& track : list) {
                if (is_cancelled.load() || !failure.isEmpty()) {
                    break;
                }
                if (track->map() < 0) {
                    continue;
                }
                export_duration_.store(double(t));
                const AVStream* in = track->avstream();
                const AVStream* st = out->streams[track->map()];
                // Seconds to add to a source time to get the output time; a source that does not
                // start at 0 is corrected for. A lead of 2.5 s in a 1/1000 time base makes off
                // 2500. It uses the stream's time base as it stands after the header, which may
                // have changed it.
                const double lead = track->position() - track->startTime();
                const int64_t off
                    = av_rescale_q(int64_t(double(AV_TIME_BASE) * lead), AV_TIME_BASE_Q, st->time_base);
                const bool subtitle = st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
                // Reads until the track's output time reaches t + 1. With lead 10 the limit at t =
                // 0 is -9, so nothing is read; at t = 10 it is 1, and the first second of the
                // source is copied.
                while (!track->finished() && track->dts() < double(t) + 1.0 - lead
                    && track->readFrame(packet.get())) {
                    packet->stream_index = track->map();
                    if (packet->pts != AV_NOPTS_VALUE) {
                        packet->pts = av_rescale_q(packet->pts, in->time_base, st->time_base) + off;
                    }
                    if (packet->dts != AV_NOPTS_VALUE) {
                        packet->dts = av_rescale_q(packet->dts, in->time_base, st->time_base) + off;
                    } else if (const auto last = lastDts.find(track->map()); last != lastDts.end()) {
                        // Follows the last written time by one tick, 3000 by 3001, to keep
                        // decoding times rising. A first packet without a time has nothing to
                        // follow and stays unset.
                        packet->dts = last->second + 1;
                    }
                    if (packet->dts != AV_NOPTS_VALUE) {
                        lastDts[track->map()] = packet->dts;
                    }
                    // A subtitle's duration says how long it is shown, so it is carried over; for
                    // other streams 0 means unknown.
                    if (subtitle) {
                        packet->duration = av_rescale_q(packet->duration, in->time_base, st->time_base);
                    } else {
                        packet->duration = 0;
                    }
                    // The byte offset belonged to the input file; -1 means unknown.
                    packet->pos = -1;
                    ret = av_interleaved_write_frame(out.get(), packet.get());
                    av_packet_unref(packet.get());
                    if (ret < 0) {
                        failWith(QStringLiteral("cannot write %1: %2").arg(path, ff::errorText(ret)));
                        break;
                    }
                }
                // A track still waiting for its position is not finished either, so the rounds
                // carry on through gaps.
                any = any || !track->finished();
            }
        }
        // A cancelled or failed export is deleted below, so it gets no trailer.
        if (failure.isEmpty() && !is_cancelled.load()) {
            av_interleaved_write_frame(out.get(), nullptr);
            if ((ret = av_write_trailer(out.get())) < 0) {
                failWith(QStringLiteral("cannot finish %1: %2").arg(path, ff::errorText(ret)));
            }
        }
    }

    // Done on failure too, and before the removal below. Closing writes out buffered data, so an
    // error here means the file is incomplete.
    if ((ret = lmoutput::closeOutputFile(out.get())) < 0) {
        failWith(QStringLiteral("cannot write %1: %2").arg(path, ff::errorText(ret)));
    }
    out.reset();
    // A cancel that arrives after the last packet still counts, and the complete file is removed
    // as well.
    if (is_cancelled.load()) {
        failWith(QStringLiteral("cancelled"));
    }
    if (!failure.isEmpty()) {
        if (opened) {
            QFile::remove(path);
        }
        lastError_.set(failure);
        qWarning().noquote() << "composition:" << failure;
        return false;
    }
    return true;
}
