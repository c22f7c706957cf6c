#pragma once
// DVDBurn: one DVD writer and the disc in it, for one job: burn an ISO image and report a
// smoothed progress while it runs.
//
//     DVDBurn burner;                       // the libburn backend
//     burner.refreshDevices();              // worker thread: scans (seconds)
//     burner.setDevice(burner.devices().front());
//     burner.refreshMedia();                // worker thread: asks the drive
//     if (burner.mediaIsBlank() && burner.mediaWritableSpace() > imageSize) {
//         burner.prepareForBurn();
//         burner.burnISOPath(image);        // blocks until written (and verified)
//     }
//
// The device list and the media answers are what the last refreshDevices/refreshMedia
// found: reading them never touches the drive, so the GUI thread may ask them at any
// time. The refresh calls and burnISOPath block and belong on a worker thread (the
// burner notifier's, the DVD workflow's).
//
// A rewritable disc that holds data counts as ready (it can be written over from its
// start), but burnISOPath writes over it only after setOverwriteConfirmed(true): the
// caller asks the person first. A burn that cannot start, or that the drive reports as
// failed, or whose read-back differs (allowVerify), ends failed with errorString.
//
// Progress: writing assumed at 1,350,000 bytes a second and closing the session at 300 s;
// see progress().
//
// Threads: refresh*, burnISOPath on one worker thread at a time; cancel, progress and
// every query from any thread (atomics and Guarded values).

#include "QuorvinDVDMake/DVDBurnBackend.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class DVDBurn {
public:
    struct Device {
        QString address;
        QString displayName; // vendor and product
        bool operator==(const Device&) const = default;
    };

    enum class State { None, Burning, Verifying, Finished, Failed };

    static constexpr double kBytesPerSecond = 1350000.0;
    static constexpr double kCloseSeconds = 300.0;
    static constexpr double kShortBurnSeconds = 330.0;
    static constexpr double kStaleSeconds = 360000.0;
    static constexpr double kVerifyStarted = 0.01;
    static constexpr int64_t kSectorBytes = 2048;

    explicit DVDBurn(std::shared_ptr<DVDBurnBackend> backend = DVDBurnBackend::libburn());
    ~DVDBurn();
    DVDBurn(const DVDBurn&) = delete;
    DVDBurn& operator=(const DVDBurn&) = delete;

    // --- devices ---
    // The DVD writers the last refreshDevices found, in the backend's order.
    std::vector<Device> devices() const { return devices_.get(); }
    // Scans for drives (slow; never on the GUI thread). False when the scan failed.
    bool refreshDevices();
    // Chooses the writer (any address the backend knows, a "stdio:" pseudo-drive too);
    // an empty address chooses none. The media answers are forgotten until the next
    // refreshMedia.
    void setDevice(const std::optional<Device>& device);
    std::optional<Device> device() const { return device_.get(); }
    bool isValid() const { return device_.get().has_value(); }

    // --- the disc in the chosen writer, as the last refreshMedia found it ---
    bool refreshMedia();
    bool mediaIsPresent() const;
    // Blank, or overwritable (which may hold data: see mediaHoldsData).
    bool mediaIsBlank() const;
    // An overwritable disc that is not blank: burning erases what it holds.
    bool mediaHoldsData() const;
    int64_t mediaWritableSpace() const;
    int64_t mediaFreeSpace() const;
    int64_t mediaUsedSpace() const;

    // --- the burn ---
    // Forgets the last burn's state and progress (the overwrite consent stays).
    void prepareForBurn();
    void setOverwriteConfirmed(bool confirmed) { overwriteConfirmed_.store(confirmed); }
    bool overwriteConfirmed() const { return overwriteConfirmed_.load(); }
    // Burns the image from the disc's start and returns when the burn (and the verify)
    // has ended; false without writing anything when there is no image or no writer.
    // The outcome is isFinished / isFailed.
    bool burnISOPath(const QString& path);
    // Stops a running burn (the disc is then unusable); from any thread.
    void cancel() { cancelled_.store(true); }

    State state() const { return state_.load(); }
    bool isFinished() const { return state() == State::Finished; }
    bool isFailed() const { return state() == State::Failed; }
    bool isDeviceFree() const { return state() == State::None; }
    QString errorString() const { return errorString_.get(); }
    // A line for the log: the state and how far it is.
    QString statusText() const;

    // The bar: (1 - w) * P + w * C, with T the estimated total (330 s for images under
    // 30 s of writing, else that time + 300 s), w = 300 / T the closing share, P the
    // writing part (half writing, half verifying with allowVerify) and C the closing part
    // (done once verifying has passed 1 %, else the time since closing began / 300).
    double progress() const;

    bool allowVerify() const { return allowVerify_.load(); }
    void setAllowVerify(bool v) { allowVerify_.store(v); }
    double writeProgress() const { return writeProgress_.load(); }
    void setWriteProgress(double v) { writeProgress_.store(v); }
    double verifyingProgress() const { return verifyingProgress_.load(); }
    void setVerifyingProgress(double v) { verifyingProgress_.store(v); }
    // Seconds since 2001-01-01 UTC when closing was first seen; 0 = not yet.
    double writeDiscStartTime() const { return writeDiscStartTime_.load(); }
    void setWriteDiscStartTime(double v) { writeDiscStartTime_.store(v); }
    int64_t burnFileSize() const { return burnFileSize_.load(); }
    void setBurnFileSize(int64_t v) { burnFileSize_.store(v); }

    // Now, in seconds since 2001-01-01 UTC.
    static double referenceTimeNow();

private:
    void fail(const QString& why);
    bool verify(const QString& path, const QString& address);

    std::shared_ptr<DVDBurnBackend> backend_;
    fm::Guarded<std::vector<Device>> devices_;
    fm::Guarded<std::optional<Device>> device_;
    fm::Guarded<DVDBurnBackend::Media> media_;
    std::atomic<bool> allowVerify_ {false};
    std::atomic<bool> overwriteConfirmed_ {false};
    std::atomic<bool> cancelled_ {false};
    std::atomic<State> state_ {State::None};
    std::atomic<double> writeProgress_ {0.0};
    std::atomic<double> verifyingProgress_ {0.0};
    std::atomic<double> writeDiscStartTime_ {0.0};
    std::atomic<int64_t> burnFileSize_ {0};
    fm::Guarded<QString> errorString_;
};
