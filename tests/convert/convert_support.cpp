/*
 * Makes the media files the converter tests read and gives them the means to judge what was
 * written. The movie makers pass ffmpeg arguments to the fixture cache under a fixed name, so
 * changed arguments need a changed name to be sure of a new file. A test usually takes a path from
 * one of them, runs a converter, and reads the result back as a list of packets, which the second
 * packetsOf narrows to one media type. No state is shared between the functions.
 */
#include "convert/convert_support.h"

#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cmath>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace convtest {

QString h264AacMovie()
{
    return fmtest::cachedFixture("convert-h264-aac.mov",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=4", "-ac", "2", "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

QString twoAudioMovie()
{
    return fmtest::cachedFixture("convert-two-audio.mov",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=660:sample_rate=44100:duration=2", "-map", "0", "-map", "1", "-map", "2", "-c:v",
            "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
}

QString silentVideo()
{
    return fmtest::cachedFixture("convert-silent.mov",
        {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p"});
}

QString longMovie()
{
    return fmtest::cachedFixture("convert-long.mov",
        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

QString tone(int seconds)
{
    return fmtest::cachedFixture(QString("convert-tone-%1.wav").arg(seconds),
        {"-f", "lavfi", "-i",
            QString("aevalsrc='0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t)':s=44100:d=%1").arg(seconds), "-c:a",
            "pcm_f32le"});
}

std::vector<Packet> packetsOf(const QString& path)
{
    std::vector<Packet> out;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        // A file that cannot be opened gives an empty list, the same as a file without packets.
        // FFmpeg frees the context itself when opening fails, so nothing is left to close.
        return out;
    }
    avformat_find_stream_info(ctx, nullptr);
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(ctx, p) >= 0) {
        const AVStream* st = ctx->streams[p->stream_index];
        Packet packet;
        packet.type = st->codecpar->codec_type;
        // Covers the payload alone: two packets with the same bytes but different times have equal
        // hashes.
        packet.hash = std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(p->data), size_t(p->size)));
        packet.key = (p->flags & AV_PKT_FLAG_KEY) != 0;
        // The unset mark is a huge negative integer that would pass for a time once scaled. NaN
        // instead fails every comparison made with it. Otherwise 1024 ticks of 1/44100 s become
        // about 0.0232 s.
        packet.pts = p->pts == AV_NOPTS_VALUE ? NAN : double(p->pts) * av_q2d(st->time_base);
        packet.dts = p->dts == AV_NOPTS_VALUE ? NAN : double(p->dts) * av_q2d(st->time_base);
        out.push_back(packet);
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&ctx);
    return out;
}

std::vector<Packet> packetsOf(const std::vector<Packet>& all, AVMediaType type)
{
    std::vector<Packet> out;
    for (const Packet& p : all) {
        if (p.type == type) {
            out.push_back(p);
        }
    }
    return out;
}

bool runToFinish(const std::shared_ptr<LMVideoConverter>& converter, double seconds)
{
    converter->startConvert();
    QElapsedTimer timer;
    timer.start();
    while (!converter->isFinished()) {
        // Running out of time only ends the wait; the converter is not cancelled.
        if (timer.elapsed() > qint64(seconds * 1000)) {
            return false;
        }
        // The finish is delivered through the event loop, so a wait that only slept would run
        // until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString unwritableFolder(const QString& inside)
{
    if (::geteuid() == 0) {
        // Permissions do not hold for root; nothing can be made under /proc.
        return "/proc/fenmoor-unwritable";
    }
    const QString dir = inside + "/read-only";
    // The folder has to exist before its write permission is taken away for everybody.
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    return dir;
}

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    // A missing file and an empty one both give an empty array; tests that care have to ask for
    // existence separately.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace convtest
