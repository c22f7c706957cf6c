/*
 * Runs a disc burn through a backend and turns its polled status into progress that other threads
 * can read. burnISOPath() is the main path: it checks the image and the disc, starts the write,
 * polls until the drive is idle, and then optionally has verify() compare the disc with the image.
 * Cancelling only sets a flag, which the polling and verify loops pick up. Results travel through
 * atomics and guarded values, so prepareForBurn() has to clear them before each new burn.
 */
#include "QuorvinDVDMake/DVDBurn.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A multiple of the 2048-byte sector (512 of them), so every offset in verify() meets the
// alignment that readBack requires.
constexpr int64_t kVerifyChunk = 1024 * 1024;

QString stateName(DVDBurn::State state)
{
    switch (state) {
    case DVDBurn::State::None:
        return QStringLiteral("none");
    case DVDBurn::State::Burning:
        return QStringLiteral("burning");
    case DVDBurn::State::Verifying:
        return QStringLiteral("verifying");
    case DVDBurn::State::Finished:
        return QStringLiteral("done");
    case DVDBurn::State::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace

DVDBurn::DVDBurn(std::shared_ptr<DVDBurnBackend> backend)
    : backend_(std::move(backend))
{ }

DVDBurn::~DVDBurn() = default;

double DVDBurn::referenceTimeNow()
{
    // 978307200 is the number of seconds from 1970-01-01 to 2001-01-01 UTC.
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

bool DVDBurn::refreshDevices()
{
    QString error;
    const std::vector<DVDBurnBackend::Drive> drives = backend_->scanDrives(&error);
    // A failed scan leaves the previous device list in place.
    if (!error.isEmpty()) {
        qWarning().noquote() << "DVDBurn: no drive list:" << error;
        return false;
    }
    std::vector<Device> writers;
    for (const DVDBurnBackend::Drive& drive : drives) {
        if (drive.writesDVD) {
            writers.push_back(
                Device {drive.address, (drive.vendor + QLatin1Char(' ') + drive.product).trimmed()});
        }
    }
    devices_.set(writers);
    return true;
}

void DVDBurn::setDevice(const std::optional<Device>& device)
{
    if (device && device->address.isEmpty()) {
        device_.set(std::nullopt);
    } else {
        device_.set(device);
    }
    // The old answers describe the disc in the previous drive, so they must not outlive the
    // choice.
    media_.set({});
}

bool DVDBurn::refreshMedia()
{
    const std::optional<Device> chosen = device_.get();
    if (!chosen) {
        media_.set({});
        return false;
    }
    media_.set(backend_->media(chosen->address));
    return true;
}

bool DVDBurn::mediaIsPresent() const
{
    return media_.get().present;
}

bool DVDBurn::mediaIsBlank() const
{
    const DVDBurnBackend::Media m = media_.get();
    return m.present && (m.blank || m.overwritable);
}

bool DVDBurn::mediaHoldsData() const
{
    const DVDBurnBackend::Media m = media_.get();
    return m.present && m.overwritable && !m.blank && m.capacityBytes > 0;
}

int64_t DVDBurn::mediaWritableSpace() const
{
    const DVDBurnBackend::Media m = media_.get();
    // Integer division rounds down to whole sectors: 5000 bytes become 2 * 2048 = 4096.
    return m.present ? m.writableBytes / kSectorBytes * kSectorBytes : 0;
}

int64_t DVDBurn::mediaFreeSpace() const
{
    const DVDBurnBackend::Media m = media_.get();
    return m.present ? m.freeBytes / kSectorBytes * kSectorBytes : 0;
}

int64_t DVDBurn::mediaUsedSpace() const
{
    const DVDBurnBackend::Media m = media_.get();
    // Blank media have capacity 0 but may have free bytes, so the difference is kept from going
    // negative.
    return m.present ? std::max<int64_t>(0, m.capacityBytes - m.freeBytes) : 0;
}

void DVDBurn::prepareForBurn()
{
    writeProgress_.store(0.0);
    verifyingProgress_.store(0.0);
    writeDiscStartTime_.store(0.0);
    burnFileSize_.store(0);
    // burnISOPath() does not clear this flag itself; left set from an earlier burn, it would fail
    // the next one before the write starts.
    cancelled_.store(false);
    state_.store(State::None);
    errorString_.set({});
}

void DVDBurn::fail(const QString& why)
{
    qWarning().noquote() << "DVDBurn:" << why;
    // Stored before the state, so a thread that sees Failed finds the matching text already there.
    errorString_.set(why);
    state_.store(State::Failed);
}

// False means that the request was refused and state_ left untouched. Once state_ is Burning the
// result is true even for a failed burn, so callers must look at isFailed().
bool DVDBurn::burnISOPath(const QString& path)
{
    const QFileInfo image(path);
    const std::optional<Device> chosen = device_.get();
    if (!image.isFile() || image.size() <= 0 || !chosen) {
        errorString_.set(chosen ? QStringLiteral("There is no image to burn at %1.").arg(path)
                                : QStringLiteral("No DVD writer is chosen."));
        return false;
    }
    burnFileSize_.store(image.size());
    state_.store(State::Burning);

    // The disc may have been swapped since the caller last asked, so the overwrite check uses a
    // fresh answer.
    refreshMedia();
    if (mediaHoldsData() && !overwriteConfirmed_.load()) {
        fail(QStringLiteral("The disc holds data; it was not written over without consent."));
        return true;
    }
    QString error;
    // A cancel that came before this point skips startWrite altogether, so the disc is not
    // touched.
    if (cancelled_.load() || !backend_->startWrite(chosen->address, path, &error)) {
        fail(cancelled_.load() ? QStringLiteral("The burn was cancelled.") : error);
        return true;
    }

    bool cancelSent = false;
    for (;;) {
        // The backend is told once, but polling goes on until the drive is idle, because it may
        // need time to stop.
        if (cancelled_.load() && !cancelSent) {
            backend_->cancel(chosen->address);
            cancelSent = true;
        }
        const DVDBurnBackend::Status status = backend_->status(chosen->address);
        if (status.state == DVDBurnBackend::State::Idle) {
            break;
        }
        if (status.state == DVDBurnBackend::State::Closing) {
            writeProgress_.store(1.0);
            // 0 stands for "not yet seen", so only the first poll that finds the drive closing
            // sets the time from which progress() counts.
            if (writeDiscStartTime_.load() == 0.0) {
                writeDiscStartTime_.store(referenceTimeNow());
            }
        } else if (status.state == DVDBurnBackend::State::Writing && status.sectors > 0) {
            writeProgress_.store(std::clamp(static_cast<double>(status.sector) / status.sectors, 0.0, 1.0));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Tested before wroteWell(), so a stopped write is reported as cancelled and not as a bad
    // disc.
    if (cancelSent) {
        fail(QStringLiteral("The burn was cancelled."));
        return true;
    }
    if (!backend_->wroteWell(chosen->address)) {
        fail(QStringLiteral("The drive reported that the disc was not written well."));
        return true;
    }
    writeProgress_.store(1.0);
    if (allowVerify_.load()) {
        state_.store(State::Verifying);
        if (!verify(path, chosen->address)) {
            return true;
        }
    }
    state_.store(State::Finished);
    return true;
}

bool DVDBurn::verify(const QString& path, const QString& address)
{
    // The drive has no verify of its own: read the written sectors back and compare.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("The image cannot be read again to verify the disc."));
        return false;
    }
    const int64_t total = file.size();
    std::vector<char> disc(static_cast<size_t>(kVerifyChunk));
    for (int64_t offset = 0; offset < total; offset += kVerifyChunk) {
        if (cancelled_.load()) {
            fail(QStringLiteral("The verify was cancelled."));
            return false;
        }
        // The last chunk may be shorter: an image of 2621440 bytes is read as two chunks of
        // 1048576 and one of 524288.
        const int64_t size = std::min(kVerifyChunk, total - offset);
        const QByteArray expected = file.read(size);
        // The length is tested first, so memcmp never reads past a short file read. The offset
        // reported is the start of the chunk, not the exact byte that differs.
        if (expected.size() != size || !backend_->readBack(address, offset, disc.data(), size)
            || std::memcmp(disc.data(), expected.constData(), static_cast<size_t>(size)) != 0) {
            fail(QStringLiteral("The disc differs from the image at byte %1.").arg(offset));
            return false;
        }
        verifyingProgress_.store(static_cast<double>(offset + size) / static_cast<double>(total));
    }
    return true;
}

double DVDBurn::progress() const
{
    double e = referenceTimeNow() - writeDiscStartTime_.load();
    // Before closing begins the start time is 0 and e spans all the time since 2001, far over the
    // limit. It is then taken as 1 second, so the closing part is 1/300 and not full.
    if (e > kStaleSeconds) {
        e = 1.0;
    }
    const double s = static_cast<double>(burnFileSize_.load()) / kBytesPerSecond;
    // An image of 4050000000 bytes gives s = 3000, total = 3300 and w = 0.091; half written
    // without verify, the bar stands near 0.455. Both branches give 330 at s = 30, so the estimate
    // does not jump there.
    const double total = s < 30.0 ? kShortBurnSeconds : s + kCloseSeconds;
    const double w = kCloseSeconds / total;
    const double verifying = verifyingProgress_.load();
    // Verifying starts only after the drive has gone idle, so closing must be over by then,
    // however short it was.
    const double closing = verifying > kVerifyStarted ? 1.0 : std::clamp(e / kCloseSeconds, 0.0, 1.0);
    // With verify on, a finished write counts for 0.5 and the read-back supplies the rest.
    const double writing
        = allowVerify_.load() ? 0.5 * verifying + 0.5 * writeProgress_.load() : writeProgress_.load();
    return (1.0 - w) * writing + w * closing;
}

QString DVDBurn::statusText() const
{
    return QStringLiteral("%1 write %2 verify %3")
        .arg(stateName(state()))
        .arg(writeProgress(), 0, 'f', 3)
        .arg(verifyingProgress(), 0, 'f', 3);
}
