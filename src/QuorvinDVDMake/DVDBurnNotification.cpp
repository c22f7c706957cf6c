/*
 * A detached worker thread refreshes the burner and reports differences to a delegate on the GUI
 * thread. The notifier and the worker meet in one Shared: the GUI side sets request flags under
 * its mutex and wakes the worker, which clears them, refreshes the burner and compares the result
 * with what it last saw. A difference goes through tell(), which queues the delegate call on the
 * main queue.
 */
#include "QuorvinDVDMake/DVDBurnNotification.h"

#include "QuorvinDVDMake/DVDBurn.h"
#include "platform/foundation/Dispatch.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Compared as a whole. The device is part of it, so choosing another writer counts as a change
// even when both discs look alike.
struct DiscLook {
    std::optional<DVDBurn::Device> device;
    bool present = false;
    bool blank = false;
    bool holdsData = false;
    int64_t writable = 0;
    bool operator==(const DiscLook&) const = default;
};

DiscLook lookAt(const DVDBurn& burner)
{
    return DiscLook {burner.device(), burner.mediaIsPresent(), burner.mediaIsBlank(), burner.mediaHoldsData(),
        burner.mediaWritableSpace()};
}

} // namespace

struct DVDBurnNotification::Shared {
    std::shared_ptr<DVDBurn> burner;
    std::chrono::milliseconds interval;
    // Guards the three requests below.
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool scanRequested = true;
    bool lookRequested = true;
    // GUI thread only.
    DVDBurnNotificationDelegate* delegate = nullptr;

    void tell(bool devices)
    {
        // The queued block holds only a weak pointer, so it does not keep Shared alive. The
        // delegate is read when the block runs, not when it is queued, so one that was cleared
        // meanwhile is not called.
        std::weak_ptr<Shared> self = weakSelf;
        fm::dispatch::mainQueue([self, devices] {
            const std::shared_ptr<Shared> shared = self.lock();
            if (!shared || !shared->delegate) {
                return;
            }
            if (devices) {
                shared->delegate->devicesDidChanged();
            } else {
                shared->delegate->deviceStatusDidChanged();
            }
        });
    }

    void run()
    {
        // Empty optionals rather than empty values: the first successful scan and the first look
        // are reported even if they find no writer and no disc.
        std::optional<std::vector<DVDBurn::Device>> lastDevices;
        std::optional<DiscLook> lastLook;
        for (;;) {
            bool scan = false;
            {
                std::unique_lock lock(mutex);
                wake.wait_for(lock, interval, [this] { return stop || scanRequested || lookRequested; });
                if (stop) {
                    return;
                }
                // lookRequested needs no copy: it only ends the wait early, since a pass looks at
                // the disc whether or not it was asked to. Clearing both flags here also makes a
                // pass that ends at the burning check wait again instead of spinning.
                scan = scanRequested;
                scanRequested = false;
                lookRequested = false;
            }
            const DVDBurn::State state = burner->state();
            if (state == DVDBurn::State::Burning || state == DVDBurn::State::Verifying) {
                continue;
            }
            if (scan && burner->refreshDevices()) {
                const std::vector<DVDBurn::Device> devices = burner->devices();
                if (!lastDevices || *lastDevices != devices) {
                    lastDevices = devices;
                    tell(true);
                }
            }
            burner->refreshMedia();
            const DiscLook look = lookAt(*burner);
            if (!lastLook || *lastLook != look) {
                lastLook = look;
                tell(false);
            }
        }
    }

    std::weak_ptr<Shared> weakSelf;
};

DVDBurnNotification::DVDBurnNotification(
    std::shared_ptr<DVDBurn> burner, std::chrono::milliseconds pollInterval)
    : shared_(std::make_shared<Shared>())
{
    shared_->burner = std::move(burner);
    shared_->interval = pollInterval;
    // Must be set before the thread starts, because tell() reads it on the worker.
    shared_->weakSelf = shared_;
    // The worker holds the shared part, so a scan it is inside outlives the notifier.
    std::thread([shared = shared_] { shared->run(); }).detach();
}

DVDBurnNotification::~DVDBurnNotification()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    // Blocks already queued run on this same GUI thread, so they find null here and do nothing.
    shared_->delegate = nullptr;
    shared_->wake.notify_all();
}

void DVDBurnNotification::setDelegate(DVDBurnNotificationDelegate* delegate)
{
    shared_->delegate = delegate;
}

DVDBurnNotificationDelegate* DVDBurnNotification::delegate() const
{
    return shared_->delegate;
}

void DVDBurnNotification::requestDeviceScan()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->scanRequested = true;
    }
    shared_->wake.notify_all();
}

void DVDBurnNotification::requestStatusCheck()
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->lookRequested = true;
    }
    shared_->wake.notify_all();
}
