/*
 * Carries what a recording leaves behind back to the test that made it. The recorder's writer
 * thread calls the delegate, which appends to string lists under one mutex, and the test reads
 * them under that same mutex or through a copy. The written file itself is decoded frame by frame
 * into two lists of doubles, so one set of comparisons serves different codecs and sample layouts.
 * Both are meaningful only once the writer has caught up, so tests wait for it first.
 */
#pragma once
// The audio recorder's test support: the fakes of audio_input_fakes.h, a delegate that
// collects the file reports, and a reader of both channels of a written file.

#include "QuorvinARecord/audio/AudioRecorder.h"
#include "arecord/audio_input_fakes.h"
#include "output/output_probe.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace recordtest {

class FileReports : public AudioRecorderDelegate {
public:
    void audioRecordDidFail(AudioRecorder*, const QString& path, const QString& error) override
    {
        std::lock_guard lock(mutex);
        failed << path + QStringLiteral(": ") + error;
    }
    void audioRecordDidFinishFile(AudioRecorder*, const QString& path, const QString& error) override
    {
        // One lock covers both appends, so entry i of errors belongs to entry i of finished.
        std::lock_guard lock(mutex);
        finished << path;
        errors << error;
    }
    // Returns a copy made under the lock, so the caller may go through it while the writer still
    // reports. It must not be called with the mutex already held, since std::mutex cannot be
    // locked twice by one thread.
    QStringList failedCopy()
    {
        std::lock_guard lock(mutex);
        return failed;
    }

    std::mutex mutex; // guards the lists (the writer thread reports)
    QStringList failed;
    QStringList finished;
    QStringList errors;
};

struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
    int sampleRate = 0;
    size_t frames() const { return left.size(); }
};

// Both channels of the first audio stream, as doubles in [-1, 1).
inline Stereo readStereo(const QString& path)
{
    Stereo s;
    outtest::decodeFrames(path, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* frame, double) {
        s.sampleRate = frame->sample_rate;
        const auto fmt = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(fmt);
        const int channels = frame->ch_layout.nb_channels;
        auto at = [&](int ch, int i) -> double {
            // Planar audio has one plane for each channel; packed audio interleaves them in plane
            // 0, so frame 3 of channel 1 in stereo is index 3 * 2 + 1 = 7.
            const int plane = planar ? ch : 0;
            const int index = planar ? i : i * channels + ch;
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_FLT:
                return reinterpret_cast<const float*>(frame->extended_data[plane])[index];
            case AV_SAMPLE_FMT_S32:
                return reinterpret_cast<const int32_t*>(frame->extended_data[plane])[index] / 2147483648.0;
            case AV_SAMPLE_FMT_S16:
                return reinterpret_cast<const int16_t*>(frame->extended_data[plane])[index] / 32768.0;
            default:
                return 0.0;
            }
        };
        for (int i = 0; i < frame->nb_samples; ++i) {
            s.left.push_back(at(0, i));
            // A mono stream has no channel 1, so its one channel fills both sides and the lists
            // stay equally long.
            s.right.push_back(at(channels > 1 ? 1 : 0, i));
        }
    });
    return s;
}

} // namespace recordtest
