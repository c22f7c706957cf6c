/*
 * Answers the export window's questions about writers and discs from a shared DVDBurn, and turns
 * its requests into calls on the notifier. Writers are addressed by their position in the burner's
 * current device list. News travels the other way: the notifier calls this object as its delegate,
 * which passes the call on to the listener, if one is set.
 */
#include "Fenmoor/Source/ExportController/LibraryExportBurner.h"

#include "QuorvinDVDMake/DVDBurn.h"

LibraryExportBurner::LibraryExportBurner(
    std::shared_ptr<DVDBurn> burner, std::chrono::milliseconds pollInterval)
    : burner_(burner ? std::move(burner) : std::make_shared<DVDBurn>())
    , notifier_(std::make_unique<DVDBurnNotification>(burner_, pollInterval))
{
    notifier_->setDelegate(this);
}

LibraryExportBurner::~LibraryExportBurner()
{
    // Detached while the members still exist, so the notifier has no delegate left to call once
    // they start to go.
    notifier_->setDelegate(nullptr);
}

QStringList LibraryExportBurner::deviceNames() const
{
    QStringList names;
    for (const DVDBurn::Device& device : burner_->devices()) {
        names << device.displayName;
    }
    return names;
}

bool LibraryExportBurner::selectDevice(int index)
{
    // One copy serves both the range check and the pick. With two writers, 0 and 1 pass; -1 or 2
    // returns false and leaves the choice as it was.
    const std::vector<DVDBurn::Device> devices = burner_->devices();
    if (index < 0 || index >= static_cast<int>(devices.size())) {
        return false;
    }
    burner_->setDevice(devices[static_cast<size_t>(index)]);
    notifier_->requestStatusCheck();
    return true;
}

int LibraryExportBurner::selectedDevice() const
{
    const std::optional<DVDBurn::Device> chosen = burner_->device();
    if (!chosen) {
        return -1;
    }
    const std::vector<DVDBurn::Device> devices = burner_->devices();
    for (size_t i = 0; i < devices.size(); ++i) {
        // Matched by address rather than a remembered index, so the answer follows a writer that
        // moves in the list; one that has left it gives -1.
        if (devices[i].address == chosen->address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ExportBurner::Disc LibraryExportBurner::disc() const
{
    Disc d;
    d.present = burner_->mediaIsPresent();
    d.blank = burner_->mediaIsBlank();
    d.holdsData = burner_->mediaHoldsData();
    d.writableSpace = burner_->mediaWritableSpace();
    return d;
}

void LibraryExportBurner::setEraseConfirmed(bool confirmed)
{
    burner_->setOverwriteConfirmed(confirmed);
}

void LibraryExportBurner::requestDeviceScan()
{
    notifier_->requestDeviceScan();
}

void LibraryExportBurner::requestStatusCheck()
{
    notifier_->requestStatusCheck();
}

void LibraryExportBurner::deviceStatusDidChanged()
{
    if (listener_) {
        listener_->deviceStatusDidChanged();
    }
}

void LibraryExportBurner::devicesDidChanged()
{
    if (listener_) {
        listener_->devicesDidChanged();
    }
}
