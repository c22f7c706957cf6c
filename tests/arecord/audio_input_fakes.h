#pragma once
// Test doubles of the audio recorder's outside world: an input backend whose buffers the
// test hands in on its own thread, and a clock the test sets. Header-only, for any test
// area.

#include "QuorvinARecord/audio/AudioInputBackend.h"
#include "QuorvinARecord/audio/AudioRecordClock.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace recordtest {

class FakeAudioInputBackend : public AudioInputBackend {
public:
    struct Device {
        QString name;
        AudioInputFormat format;
    };

    explicit FakeAudioInputBackend(std::vector<Device> devices = {})
        : devices(std::move(devices))
    { }

    QStringList inputDeviceNames() override
    {
        QStringList names;
        for (const Device& d : devices) {
            names << d.name;
        }
        return names;
    }

    std::unique_ptr<AudioInputStream> openInput(
        const QString& name, AudioInputSink* to, QString* error) override
    {
        for (const Device& d : devices) {
            if (d.name == name) {
                sink = to;
                format = d.format;
                opened = name;
                return std::make_unique<Stream>(this);
            }
        }
        if (error) {
            *error = QStringLiteral("no device %1").arg(name);
        }
        return nullptr;
    }

    // One callback's buffer of interleaved samples, delivered on the calling thread.
    void deliver(const std::vector<float>& interleaved)
    {
        if (sink) {
            const int channels = format.channels;
            sink->audioInputReceived(
                interleaved.data(), int(interleaved.size()) / channels, channels, format.sampleRate);
        }
    }

    std::vector<Device> devices;
    AudioInputSink* sink = nullptr;
    AudioInputFormat format;
    QString opened;

private:
    class Stream : public AudioInputStream {
    public:
        explicit Stream(FakeAudioInputBackend* owner)
            : owner_(owner)
        { }
        ~Stream() override { owner_->sink = nullptr; }
        AudioInputFormat format() const override { return owner_->format; }

    private:
        FakeAudioInputBackend* owner_;
    };
};

class FakeClock : public AudioRecordClock {
public:
    int64_t nowNanoseconds() const override { return now.load(); }
    void advance(int64_t ns) { now += ns; }
    std::atomic<int64_t> now {1'000'000'000};
};

// The time `frames` frames last at `rate`, rounded up to whole nanoseconds.
inline int64_t nanosecondsFor(int64_t frames, int rate)
{
    return int64_t(std::ceil(double(frames) * 1e9 / double(rate)));
}

// Lowers this process's file size limit for one scope: writes past it fail (EFBIG,
// SIGXFSZ ignored meanwhile) as on a disk that filled up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }
    void lift()
    {
        if (ok_) {
            setrlimit(RLIMIT_FSIZE, &saved_);
            std::signal(SIGXFSZ, oldHandler_);
            ok_ = false;
        }
    }

private:
    rlimit saved_ {};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace recordtest
