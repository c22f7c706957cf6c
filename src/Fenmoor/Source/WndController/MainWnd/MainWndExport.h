#pragma once
// MainWndExport: the main window's exporting, put in place with one line where the main
// window is made. It answers the export's questions from the main window (ExportHost:
// the timeline's length and frames, every clip's files, the music, video-sound and voice-over clips, save,
// new small images for photos changed on disk, pause, stop a voice-over recording, rebuild the video
// sound, clear the preview), owns
// the ExportCoordinator, and gives the Export button its action: the export menu by the
// button, and the window's close its export stop (ask, stop, wait for the end). The menu bar's Export menu
// holds the five export items (exportTo...()), each enabled only while the timeline is long enough to export
// and no export runs. Unless given others, the DVD target burns with the DVD library's writers
// (LibraryExportBurner) and makes its DVD with the DVD exporter (DVDExporterJob).
//
// Threads: GUI thread only, except getVideoImageAtTime and getVideoFrameAtTime (the work
// thread, as the main window's own). Ownership: a child of the main window; the services are the caller's.

#include "Fenmoor/Shell/ExportCoordinator.h"

#include "platform/foundation/Guarded.h"

#include <QObject>

#include <array>
#include <memory>

class MainWndController;
class PhotoTrackBlocks;
class QAction;
class QMenu;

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
    // The menu bar's Export menu and its item for a share type (0 DVD ... 4 the second
    // video site).
    QMenu* exportMenu() const { return exportMenu_; }
    QAction* exportAction(int shareType) const;
    // Enables the export items when something can be exported (done as the menu opens).
    void updateExportActions();

    // ExportHost
    double getVideoLength() override;
    QImage getVideoImageAtTime(double seconds) override;
    DeferredFrame getVideoFrameAtTime(double seconds) override;
    std::vector<fm::exporting::ExportAudioClip> exportAudioClips() override;
    // Every clip's files, named as the opening's check names them.
    std::vector<MediaUse> exportMedia() override;
    void mediaFoundReadable(const std::vector<fm::MediaEntry>& readable) override;
    QString clipAtTime(double seconds) override;
    void saveProject() override;
    void whenImportsPlaced(std::function<void(bool placed)> then) override;
    void whenProjectFilesSettled(std::function<void()> then) override;
    void renewSmallImages(std::function<void()> then) override;
    void pausePreview() override;
    void stopVoiceoverRecording() override;
    void flushPhotoAudioPlay() override;
    void clearPlay() override;

private:
    void buildExportMenu();

    MainWndController& window_;
    QMenu* exportMenu_ = nullptr;
    std::array<QAction*, 5> exportActions_ {};
    std::unique_ptr<fm::QtAlertSheet> alertSheet_;
    std::unique_ptr<ExportCoordinator> coordinator_;
    // The photo track's blocks, taken on the GUI thread when an export starts, for the
    // work thread's clipAtTime.
    fm::Guarded<std::shared_ptr<const PhotoTrackBlocks>> blocks_;
};
