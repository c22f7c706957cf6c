#pragma once
// MainWndExport: the main window's exporting, put in place with one line where the main
// window is made. It answers the export's questions from the main window (ExportHost:
// the timeline's length and frames, the music, video-sound and voice-over clips, save,
// pause, stop a voice-over recording, rebuild the video sound, clear the preview), owns
// the ExportCoordinator, and gives the Export button its action: the export menu by the
// button. The application menu's export items call coordinator().exportTo...(). Unless
// given others, the DVD target burns with the DVD library's writers (LibraryExportBurner)
// and makes its DVD with the DVD exporter (DVDExporterJob).
//
// Threads: GUI thread only, except getVideoImageAtTime (the work thread, as the main
// window's own). Ownership: a child of the main window; the services are the caller's.

#include "Fenmoor/Shell/ExportCoordinator.h"

#include <QObject>

#include <memory>

class MainWndController;

namespace fm {
class QtAlertSheet;
}

class MainWndExport : public QObject, public ExportHost {
    Q_OBJECT
public:
    // extra: the conversion, DVD job, burner and folders of ExportCoordinator::Services;
    // the host, asker, chooser, desktop services and window are filled in here.
    MainWndExport(MainWndController& window, fm::Asker& asker, fm::FileChooser& chooser,
        fm::DesktopServices& desktop, ExportCoordinator::Services extra = {});
    ~MainWndExport() override;

    ExportCoordinator& coordinator() { return *coordinator_; }

    // ExportHost
    double getVideoLength() override;
    QImage getVideoImageAtTime(double seconds) override;
    std::vector<fm::exporting::ExportAudioClip> exportAudioClips() override;
    void saveProject() override;
    void pausePreview() override;
    void stopVoiceoverRecording() override;
    void flushPhotoAudioPlay() override;
    void clearPlay() override;

private:
    MainWndController& window_;
    std::unique_ptr<fm::QtAlertSheet> alertSheet_;
    std::unique_ptr<ExportCoordinator> coordinator_;
};
