#include "QuorvinMedia/demux/LMMediaSource.h"

#include "QuorvinMedia/core/ff_error.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/demux/LMFFMedia.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "QuorvinMedia/demux/LMReadableLength.h"
#include "QuorvinMedia/demux/LMStreamSuccession.h"
#include "QuorvinMedia/demux/LMTrackChoice.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/Log.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int64_t kWvProbeSeekSeconds = 36000;
constexpr int kWvProbePackets = 10;
// How far before the time asked about the audio's reach is read from.
constexpr fftime kAudioReachLead = 1000000;

// Whether the sources this thread opens are opened for a first picture
// (FirstPictureOnThisThread).
thread_local bool firstPictureOnThisThread = false;

QString fourCC(uint32_t tag)
{
    char text[5] = {static_cast<char>(tag & 0xff), static_cast<char>((tag >> 8) & 0xff),
        static_cast<char>((tag >> 16) & 0xff), static_cast<char>((tag >> 24) & 0xff), 0};
    return QString::fromLatin1(text, 4);
}

// Whether the file is told as short for the first time this run: each of its opens finds
// it so, and once is enough for the log.
bool firstToldShort(const QString& path)
{
    // Never destroyed: a source may open on a worker during the exit.
    static auto* told = new fm::Guarded<QSet<QString>>;
    bool first = false;
    told->update([&](QSet<QString>& paths) {
        first = !paths.contains(path);
        paths.insert(path);
    });
    return first;
}

} // namespace

LMMediaSource::FirstPictureOnThisThread::FirstPictureOnThisThread()
    : before_(firstPictureOnThisThread)
{
    firstPictureOnThisThread = true;
}

LMMediaSource::FirstPictureOnThisThread::~FirstPictureOnThisThread()
{
    firstPictureOnThisThread = before_;
}

int LMMediaSource::findStreamsFromKeyPictures(AVFormatContext* context)
{
    std::vector<AVDictionary*> options(context->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options) {
        av_dict_set(&streamOptions, "skip_frame", "nokey", 0);
    }
    const int err = avformat_find_stream_info(context, options.empty() ? nullptr : options.data());
    for (AVDictionary*& streamOptions : options) {
        av_dict_free(&streamOptions);
    }
    return err;
}

std::shared_ptr<LMMediaSource> LMMediaSource::mediaWithPath(const QString& path)
{
    lm_ffmpeg_setup();
    return std::make_shared<LMMediaSource>(path);
}

LMMediaSource::LMMediaSource(QString path)
    : fullpath(std::move(path))
{ }

LMMediaSource::~LMMediaSource() = default;

QString LMMediaSource::name() const
{
    return QFileInfo(fullpath).completeBaseName();
}

QString LMMediaSource::sourceKey() const
{
    return QString("path-source:%1").arg(fullpath);
}

std::shared_ptr<LMMediaSource> LMMediaSource::copy() const
{
    auto source = std::make_shared<LMMediaSource>(fullpath);
    source->writtenHere_ = writtenHere_;
    return source;
}

void LMMediaSource::clearInterrupt()
{
    interrupted_->store(false);
    // An interrupted read leaves its error on the I/O context, which would end every
    // later read at once.
    AVIOContext* pb = formatContext_ ? formatContext_->pb : nullptr;
    if (pb && pb->error == AVERROR_EXIT) {
        pb->error = 0;
        pb->eof_reached = 0;
    }
}

int LMMediaSource::interruptCallback(void* opaque)
{
    return static_cast<const LMMediaSource*>(opaque)->isInterrupted() ? 1 : 0;
}

bool LMMediaSource::open()
{
    if (isOpen()) {
        return true;
    }
    // Given up before it began (a cancelled export's piece): the file is not opened.
    if (isInterrupted()) {
        lastError_ = QString("open %1: interrupted").arg(fullpath);
        return false;
    }
    ff::FormatInput context = openInput();
    if (!context) {
        return false;
    }
    // Without the codec lock: finding the streams reads the file, and a read on a disk
    // that stops answering would hold every codec open and close of the program behind
    // it (the preview's sound among them). The decoders it opens while probing take
    // FFmpeg's own lock where their set-up needs one.
    const int err = firstPictureOnThisThread ? findStreamsFromKeyPictures(context.get())
                                             : avformat_find_stream_info(context.get(), nullptr);
    if (err < 0) {
        // Not fatal: the streams found so far may still be readable.
        qWarning().noquote() << "stream info" << fullpath << ff::errorText(err);
    }
    if (isInterrupted()) {
        lastError_ = QString("open %1: interrupted").arg(fullpath);
        return false;
    }
    if (context->nb_streams == 0) {
        lastError_ = QString("open %1: no streams").arg(fullpath);
        qWarning().noquote() << lastError_;
        return false;
    }
    knownStreams_ = context->nb_streams;
    if (!measureStreams(context.get())) {
        return false;
    }
    if (context->iformat) {
        applyRealStartTime(context.get());
    }
    if (context->iformat && qstrcmp(context->iformat->name, "wv") == 0) {
        probeStreamDurations(context.get());
    }
    formatContext_ = std::move(context);
    lastError_.clear();
    return true;
}

ff::FormatInput LMMediaSource::openInput()
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        lastError_ = "out of memory";
        return ff::FormatInput();
    }
    raw->interrupt_callback.callback = &LMMediaSource::interruptCallback;
    raw->interrupt_callback.opaque = this;
    if (AVIOContext* io = avio_context()) {
        raw->pb = io;
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else if (requiresCustomIO()) {
        avformat_free_context(raw);
        lastError_ = QString("open %1: no input").arg(fullpath);
        qWarning().noquote() << lastError_;
        return ff::FormatInput();
    }
    const QByteArray path = fullpath.toUtf8();
    // On failure avformat_open_input frees the context itself.
    const int err = avformat_open_input(&raw, path.constData(), nullptr, nullptr);
    if (err < 0) {
        lastError_ = QString("open %1: %2").arg(fullpath, ff::errorText(err));
        qWarning().noquote() << lastError_;
        return ff::FormatInput();
    }
    return ff::FormatInput(raw);
}

bool LMMediaSource::measureStreams(AVFormatContext* context)
{
    // Only a file of its own, read from the disk and able to seek, is measured.
    const bool ownFile = context->iformat && !isDVD() && !avio_context() && !writtenHere_ && context->pb
        && (context->pb->seekable & AVIO_SEEKABLE_NORMAL);
    if (!ownFile) {
        return true;
    }
    lm_find_missing_picture_sizes(context, {&LMMediaSource::interruptCallback, this});
    // A first picture needs no measurement of its file, but of one whose header tells no
    // length at all (a recording written to a pipe), which its data places: found near
    // its end, never by reading it through.
    if (firstPictureOnThisThread && context->duration != AV_NOPTS_VALUE) {
        return true;
    }
    measure_ = obtainMeasure(context);
    if (isInterrupted()) {
        measure_.reset();
        lastError_ = QString("open %1: interrupted").arg(fullpath);
        return false;
    }
    if (measure_) {
        applyMeasure(context, *measure_);
    }
    return true;
}

std::shared_ptr<const LMFileMeasure> LMMediaSource::obtainMeasure(AVFormatContext* context)
{
    LMMeasureControl control;
    control.interrupted = [this] { return isInterrupted(); };
    auto measure = lm_obtain_measure(
        lm_file_identity(fullpath.toUtf8().constData()), [context] { return context; }, control);
    // One kept for the file that does not match what its demuxer found (its streams) is
    // not used: it would misplace the seeks.
    if (measure && !fits(*measure, context, knownStreams_)) {
        qWarning().noquote() << fullpath << ": its kept measurement does not match its streams";
        return nullptr;
    }
    // Used for what was read before the failure, this time only.
    if (measure && measure->readError != 0) {
        qWarning().noquote() << QStringLiteral("%1: the file could not be read from %2 s: %3")
                                    .arg(fullpath)
                                    .arg(lm_ff_time_to_double(measure->readErrorAt), 0, 'f', 2)
                                    .arg(ff::errorText(measure->readError));
    }
    return measure;
}

bool LMMediaSource::fits(const LMFileMeasure& measure, const AVFormatContext* context, unsigned known)
{
    if (measure.streams.size() != known || known > context->nb_streams) {
        return false;
    }
    for (unsigned i = 0; i < known; ++i) {
        if (measure.streams[i].type != context->streams[i]->codecpar->codec_type) {
            return false;
        }
    }
    return true;
}

void LMMediaSource::applyMeasure(AVFormatContext* context, const LMFileMeasure& measure)
{
    if (measure.streams.size() != knownStreams_ || knownStreams_ > context->nb_streams) {
        return;
    }
    const fftime start = measuredStart(context, measure);
    fftime end = 0;
    fftime claimedEnd = 0;
    bool cut = false;
    bool longer = false;
    for (unsigned i = 0; i < knownStreams_; ++i) {
        AVStream* st = context->streams[i];
        const LMStreamLength length = measure.length(int(i));
        if (length.stream < 0 || measure.streams[i].type != st->codecpar->codec_type) {
            continue;
        }
        const fftime first = lm_stream_start(context, st);
        end = std::max(end, lm_add_sat(first, length.readable));
        claimedEnd = std::max(claimedEnd, lm_add_sat(first, length.claimed));
        const fftime said = lm_claimed_length(context, st);
        if (length.cut()) {
            cut = true;
            if (firstToldShort(fullpath)) {
                qWarning().noquote() << QStringLiteral(
                    "%1: the data of stream %2 ends at %3 s of the %4 s its header says")
                                            .arg(fullpath)
                                            .arg(i)
                                            .arg(lm_ff_time_to_double(length.readable), 0, 'f', 2)
                                            .arg(lm_ff_time_to_double(length.claimed), 0, 'f', 2);
            }
        }
        // A stream whose data holds other than its header says (cut short, read on past a
        // header written early, a guess or a clock measured by reading it through) lasts
        // what its data holds.
        if (length.readable > 0
            && (length.cut() || std::abs(length.readable - said) > LMStreamLength::kSlack)) {
            longer = longer || length.readable > said + LMStreamLength::kSlack;
            st->duration = av_rescale_q(length.readable, AV_TIME_BASE_Q, st->time_base);
        }
    }
    if (cut) {
        claimedDuration_ = context->duration != AV_NOPTS_VALUE ? context->duration : claimedEnd - start;
        if (context->duration != AV_NOPTS_VALUE) {
            context->duration = std::min(context->duration, std::max<fftime>(end - start, 0));
        }
    } else if (longer || context->duration == AV_NOPTS_VALUE
        || context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || !measure.keys.empty()) {
        context->duration = std::max<fftime>(end - start, 0);
    }
}

fftime LMMediaSource::measuredStart(const AVFormatContext* context, const LMFileMeasure& measure)
{
    const fftime fileStart = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
    // A multiplex of services is measured for the one its clip plays, whose clock may run
    // far from the others': it starts with its own streams.
    if (context->nb_programs < 2) {
        return fileStart;
    }
    std::optional<fftime> start;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (measure.length(int(i)).stream >= 0) {
            const fftime first = lm_stream_start(context, context->streams[i]);
            start = start ? std::min(*start, first) : first;
        }
    }
    return start.value_or(fileStart);
}

void LMMediaSource::applyRealStartTime(AVFormatContext* context)
{
    // The start of the picture the clip shows: a file whose picture starts after its sound
    // is placed by its picture. A picture at 0 leaves an earlier sound's start (an
    // encoder's priming) as it is; a start below 0 is a clock the demuxer mended over its
    // wrap, and the picture places the file as it would have.
    // A stream carrying on another (a service's picture on a new PID) starts partway: the
    // start its demuxer gives it, found near the file's end, is the file's.
    int video = playedVideoStream(context);
    if (video >= 0) {
        video = LMStreamSuccession(measure_ ? measure_->successors : std::vector<LMStreamSuccessor> {})
                    .carries(context, video);
    }
    const AVStream* st = video >= 0 ? context->streams[video] : nullptr;
    if (!st || st->start_time == AV_NOPTS_VALUE) {
        return;
    }
    const AVRational tb = st->time_base;
    const int64_t start
        = tb.num > 0 && tb.den > 0 ? av_rescale_q(st->start_time, tb, AV_TIME_BASE_Q) : st->start_time;
    if (start != 0) {
        context->start_time = start;
    }
}

int LMMediaSource::playedVideoStream(AVFormatContext* context)
{
    // A multiplex of services: the best picture of the one its clip plays.
    const std::optional<std::set<int>> service = lm_largest_picture_service(context);
    return lm_best_stream(context, AVMEDIA_TYPE_VIDEO, service ? *service->begin() : -1);
}

void LMMediaSource::probeStreamDurations(AVFormatContext* context)
{
    if (av_seek_frame(context, -1, kWvProbeSeekSeconds * AV_TIME_BASE, AVSEEK_FLAG_BACKWARD) < 0) {
        return;
    }
    ff::Packet pkt = ff::allocPacket();
    for (int i = 0; i < kWvProbePackets && av_read_frame(context, pkt.get()) >= 0; ++i) {
        if (pkt->pts != AV_NOPTS_VALUE && pkt->stream_index >= 0
            && pkt->stream_index < static_cast<int>(context->nb_streams)) {
            AVStream* st = context->streams[pkt->stream_index];
            if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) {
                const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
                st->duration = std::max<int64_t>(pkt->pts - start + pkt->duration, 0);
            }
        }
        av_packet_unref(pkt.get());
    }
    // Back to the beginning, so a reader that does not seek first starts at the start.
    av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
}

std::vector<std::shared_ptr<LMFFMedia>> LMMediaSource::createMedias()
{
    return createMediasWithStreams(std::nullopt);
}

std::vector<std::shared_ptr<LMFFMedia>> LMMediaSource::createMediasWithStreams(
    const std::optional<std::set<int>>& streams)
{
    // A multiplex of services (a broadcast recording, each service on a clock of its own)
    // is one clip: the service of its largest picture, its picture and its sound.
    std::optional<std::set<int>> selected = streams;
    if (!selected && open()) {
        selected = lm_largest_picture_service(formatContext_.get());
    }
    auto media = std::make_shared<LMFFMedia>(shared_from_this());
    media->setSelectStreams(selected);
    if (!media->open()) {
        return {};
    }
    const auto [video, audios] = playedStreams(*media);
    if (video >= 0 && !audios.empty()) {
        std::shared_ptr<LMFFMedia> audio = media->copy();
        if (const std::shared_ptr<LMMediaSource> other = audio->source()) {
            other->interrupted_ = interrupted_;
        }
        audio->setSelectStreams(audios);
        audio->open();
        media->setSelectStreams(std::set<int> {video});
        media->updateSelectStreams();
        return {media, audio};
    }
    if (video < 0 && audios.empty()) {
        return {};
    }
    media->setSelectStreams(video >= 0 ? std::set<int> {video} : audios);
    media->updateSelectStreams();
    return {media};
}

LMMediaSource::PlayedStreams LMMediaSource::playedStreams(const LMFFMedia& media)
{
    std::set<int> videos;
    std::set<int> audios;
    for (size_t i = 0; i < media.streams().size(); ++i) {
        const LMFFMediaStream* s = media.streams()[i].get();
        if (!s->enable) {
            continue;
        }
        if (s->isVideo()) {
            videos.insert(static_cast<int>(i));
        } else if (s->isAudio()) {
            audios.insert(static_cast<int>(i));
        }
    }
    PlayedStreams played;
    // One picture: every video stream decoded would hold pictures nobody shows.
    if (!videos.empty()) {
        const int best = playedVideoStream(formatContext_.get());
        played.video = videos.count(best) > 0 ? best : *videos.begin();
    }
    played.audios = lm_played_sound_tracks(formatContext_.get(), audios, lm_person_language());
    return played;
}

bool LMMediaSource::isDRM() const
{
    if (!formatContext_) {
        return false;
    }
    if (getMetadataValueForKey("ASF_Protection_Type", formatContext_->metadata) == "DRM") {
        return true;
    }
    for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
        if (fourCC(formatContext_->streams[i]->codecpar->codec_tag) == "drms") {
            return true;
        }
    }
    return false;
}

fftime LMMediaSource::start_time() const
{
    return formatContext_ && formatContext_->start_time != AV_NOPTS_VALUE ? formatContext_->start_time : 0;
}

fftime LMMediaSource::duration() const
{
    return formatContext_ && formatContext_->duration != AV_NOPTS_VALUE ? formatContext_->duration : 0;
}

fftime LMMediaSource::audioReachesTo(fftime t)
{
    AVFormatContext* context = formatContext();
    if (!context) {
        return 0;
    }
    lastError_.clear();
    const fftime start = start_time();
    // A demuxer that cannot seek there is read from where it stands: slower, as true.
    av_seek_frame(context, -1, start + std::max<fftime>(t - kAudioReachLead, 0), AVSEEK_FLAG_BACKWARD);
    ff::Packet pkt = ff::allocPacket();
    fftime reached = 0;
    while (reached < t) {
        const int err = av_read_frame(context, pkt.get());
        if (err < 0) {
            if (err != AVERROR_EOF) {
                lastError_ = ff::errorText(err);
            }
            break;
        }
        const AVStream* st
            = pkt->stream_index >= 0 && pkt->stream_index < static_cast<int>(context->nb_streams)
            ? context->streams[pkt->stream_index]
            : nullptr;
        if (st && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && pkt->pts != AV_NOPTS_VALUE) {
            const fftime end = av_rescale_q(pkt->pts + pkt->duration, st->time_base, AV_TIME_BASE_Q) - start;
            reached = std::max(reached, end);
        }
        av_packet_unref(pkt.get());
    }
    av_seek_frame(context, -1, start, AVSEEK_FLAG_BACKWARD);
    return std::min(reached, t);
}

QString LMMediaSource::formatName() const
{
    return formatContext_ && formatContext_->iformat ? QString::fromUtf8(formatContext_->iformat->name)
                                                     : QString();
}

QStringList LMMediaSource::codecs() const
{
    QStringList out;
    if (formatContext_) {
        for (unsigned i = 0; i < formatContext_->nb_streams; ++i) {
            out << fourCC(formatContext_->streams[i]->codecpar->codec_tag);
        }
    }
    return out;
}

int LMMediaSource::find_best_video_stream() const
{
    if (!formatContext_) {
        return AVERROR_DECODER_NOT_FOUND;
    }
    return av_find_best_stream(formatContext_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
}

QList<QVariantMap> LMMediaSource::find_chapters() const
{
    QList<QVariantMap> out;
    if (!formatContext_) {
        return out;
    }
    for (unsigned i = 0; i < formatContext_->nb_chapters; ++i) {
        const AVChapter* c = formatContext_->chapters[i];
        QVariantMap record;
        record["index"] = static_cast<int>(i);
        record["id"] = static_cast<int>(c->id);
        record["start"] = static_cast<qlonglong>(av_rescale_q(c->start, c->time_base, AV_TIME_BASE_Q));
        record["stop"] = static_cast<qlonglong>(av_rescale_q(c->end, c->time_base, AV_TIME_BASE_Q));
        const QString title = getMetadataValueForKey("title", c->metadata);
        if (!title.isNull()) {
            record["title"] = title;
        }
        out << record;
    }
    return out;
}

QString LMMediaSource::getMetadataValueForKey(const QString& key, const AVDictionary* dict)
{
    const AVDictionaryEntry* e = av_dict_get(dict, key.toUtf8().constData(), nullptr, 0);
    return e && e->value ? QString::fromUtf8(e->value) : QString();
}

void LMMediaSource::logMedadata(const AVDictionary* dict)
{
    qCInfo(fmLog).noquote() << QString::asprintf("%d", av_dict_count(dict));
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        qCInfo(fmLog).noquote() << QString::asprintf("%s %s", e->key, e->value);
    }
}

void LMMediaSource::logFormatContext(const AVFormatContext* context)
{
    if (!context) {
        return;
    }
    logMedadata(context->metadata);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const QByteArray tag = fourCC(context->streams[i]->codecpar->codec_tag).toLatin1();
        qCInfo(fmLog).noquote() << QString::asprintf("%4s", tag.constData());
    }
}

void LMMediaSource::print_source_stream_info()
{
    if (!open()) {
        return;
    }
    const AVFormatContext* ctx = formatContext_.get();
    logMedadata(ctx->metadata);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        qCInfo(fmLog).noquote() << QString::asprintf("stream:%d", static_cast<int>(i));
        logMedadata(ctx->streams[i]->metadata);
    }
    for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
        const AVChapter* c = ctx->chapters[i];
        qCInfo(fmLog).noquote() << QString::asprintf(
            "chapter:%d %d", static_cast<int>(i), static_cast<int>(c->id));
        qCInfo(fmLog).noquote() << QString::asprintf("start:%f %f",
            static_cast<double>(c->start) * av_q2d(c->time_base),
            static_cast<double>(c->end) * av_q2d(c->time_base));
        logMedadata(c->metadata);
    }
}
