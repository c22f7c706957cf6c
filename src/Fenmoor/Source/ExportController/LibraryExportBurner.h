#pragma once
// LibraryExportBurner: the export window's DVD writer over the DVD library's burner and
// its notifier. The writers and the disc are what the notifier's worker last found; the
// listener hears of changes on the GUI thread. The disc export burns with the same burner
// (dvdBurn()).
//
// Threads: GUI thread only (the burner's own work runs on the notifier's worker and on
// the DVD build's thread).

#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "QuorvinDVDMake/DVDBurnNotification.h"

#include <memory>

class DVDBurn;

class LibraryExportBurner : public ExportBurner, private DVDBurnNotificationDelegate {
public:
    // The libburn burner when none is given.
    explicit LibraryExportBurner(std::shared_ptr<DVDBurn> burner = {},
        std::chrono::milliseconds pollInterval = DVDBurnNotification::kPollInterval);
    ~LibraryExportBurner() override;

    QStringList deviceNames() const override;
    bool selectDevice(int index) override;
    int selectedDevice() const override;
    Disc disc() const override;
    void setEraseConfirmed(bool confirmed) override;
    void requestDeviceScan() override;
    void requestStatusCheck() override;
    void setListener(ExportBurnerListener* listener) override { listener_ = listener; }

    const std::shared_ptr<DVDBurn>& dvdBurn() const { return burner_; }

private:
    void deviceStatusDidChanged() override;
    void devicesDidChanged() override;

    std::shared_ptr<DVDBurn> burner_;
    std::unique_ptr<DVDBurnNotification> notifier_;
    ExportBurnerListener* listener_ = nullptr;
};
