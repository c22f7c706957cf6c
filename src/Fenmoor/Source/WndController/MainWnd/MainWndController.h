#pragma once
// MainWndController: the main window, the hub of the application. It creates and owns
// the tracks (through TimelinePorts), the preview clock and its play view, the text
// overlay, the template library, the option panel host and the play-area editors, the
// voice-over window and sequence, the import progress sheet and the project store, places
// their views, and answers all their callbacks: the tracks' TimelineTrackDelegate, the
// preview's PlayControlDelegate, edit coordination's EditWindow, the store's
// ProjectStoreDelegate and ProjectTrackSource, the voice-over sequence's host, the zoom
// slider and the template strip. Nothing else talks to more than one of these.
//
// Split by concern over several files: construction and layout (MainWndController.cpp),
// the project side and closing (MainWndProject.cpp), the timeline (MainWndTimeline.cpp),
// the preview (MainWndPreview.cpp).
//
// Hooks for windows that plug in (docs/windows.md): setMediaPanel (the media panel and
// project list), setExportAction (the export menu and window).
//
// Threads: GUI thread only, except getVideoImageAtTime, getVideoFrameAtTime,
// exportFinishAtTime, flushExportImage and the export's flushPlayImage (the work thread),
// which read only the play control, the text overlay and the shared state; the frames
// they describe are drawn on the export's drawing threads and hold only values.

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Media/ProjectStoreDelegate.h"
#include "Fenmoor/Shell/CountedDebounce.h"
#include "Fenmoor/Shell/EditWindow.h"
#include "Fenmoor/Shell/ImportWaitLogic.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Shell/OutputSizeMenuLogic.h"
#include "Fenmoor/Shell/TimelinePorts.h"
#include "Fenmoor/Source/Convert/DeferredFrame.h"
#include "Fenmoor/Source/View/Input/TemplateButtonBackView.h"
#include "Fenmoor/Source/View/Input/TimelineWheelLogic.h"
#include "Fenmoor/Source/View/Input/ZoomBackView.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportProgressWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/ImportWaitWndController.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"
#include "Fenmoor/Source/WndController/VoiceoverRecordControl.h"
#include "Fenmoor/Timeline/Common/ShellServices.h"
#include "platform/foundation/ModelEdits.h"
#include "platform/foundation/RandomSource.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AudioEditViewController;
class AudioInputBackend;
class BusyWindowSheet;
class CustomExportSizeWndController;
class EditCoordinator;
class ImportProgressWndController;
class ItemEditViewController;
class MotionCropViewController;
class PlayControl;
class ProjectFileSystem;
class PlayShowWidget;
class ProjectStore;
class QComboBox;
class QPropertyAnimation;
class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;
class QWheelEvent;
class QuartzPreviewController;
class RecordAudioWndController;
class StripRows;
class RenderController;
class SlideLineItem;
class TextEditViewController;
class TextPlayControl;
class WndTitleBackView;

namespace ruler {
class TimeLeftSortBackView;
class TimeShowView;
} // namespace ruler

namespace fm {
class Asker;
struct AskRequest;
class ColorChooser;
class FileChooser;
} // namespace fm

class MainWndController : public QMainWindow,
                          public TimelineTrackDelegate,
                          public PlayControlDelegate,
                          public MainWindowServices,
                          public EditWindow,
                          public ProjectStoreDelegate,
                          public ProjectTrackSource,
                          public VoiceoverRecordHost,
                          public ZoomBackViewDelegate,
                          public TemplateButtonBackViewDelegate {
    Q_OBJECT
public:
    using PortsFactory = std::function<TimelinePorts(TimelineTrackDelegate& delegate)>;

    struct Services {
        fm::Asker* asker = nullptr; // required
        fm::FileChooser* chooser = nullptr; // required
        fm::ColorChooser* colors = nullptr; // the editors' colour picker (QColorDialog when null)
        PortsFactory tracks; // the real tracks when empty
        // Where the real photo track's new blocks draw their random motion and transition
        // (Qt's global generator when empty).
        fm::RandomSource random;
        std::shared_ptr<RenderController> renderController; // made when empty
        // The voice-over window's input (the shared SDL backend when empty).
        std::shared_ptr<AudioInputBackend> audioInput;
        // The folders (AppFolders); the store opens projects from projectsFolder.
        QString projectsFolder;
        QString recordAudioFolder;
        // The store's file operations (the real ones when empty).
        std::shared_ptr<ProjectFileSystem> projectFiles;
    };

    static constexpr int kDesignedWidth = 1180;
    static constexpr int kDesignedHeight = 720;
    static constexpr int kLargeWidth = 1350;
    static constexpr int kLargeHeight = 770;
    static constexpr int kLargeScreenWidth = 1400;
    static constexpr int kLargeScreenHeight = 800;
    static constexpr int kSmallestWidth = 1000;
    static constexpr int kSmallestHeight = 560;
    static constexpr int kTitleHeight = 25;
    static constexpr float kZoomMinimum = 0.4f;
    static constexpr int kTimelineExtra = 40;
    static constexpr int kSelectionQuietMs = 300;
    static constexpr int kChangeQuietMs = 200;
    static constexpr int kOutputSizeDelayMs = 50;
    static constexpr int kLibrarySlideMs = 200;
    // How long an opening's own passes take on an idle machine (a wait for tests and benches).
    static constexpr int kOpeningSettleMs = kOutputSizeDelayMs + kChangeQuietMs + 150;
    static inline const QString kPlayImage = QStringLiteral("Play.png");
    static inline const QString kPauseImage = QStringLiteral("Pause.png");
    static inline const QString kCannotSaveNow = QStringLiteral("Cannot Save Now");
    static inline const QString kCloseMessage = QStringLiteral("Warning");
    static inline const QString kCloseInformative = QStringLiteral(
        "Do you want to save changes before closing? If you don\u2019t save, your changes will be lost.");
    static inline const QString kSaveButton = QStringLiteral("Save");
    static inline const QString kDontSaveButton = QStringLiteral("Don't Save");
    static inline const QString kCancelButton = QStringLiteral("Cancel");
    // Closing while an export waits for its start or runs (under kCloseMessage).
    static inline const QString kExportRunningInformative
        = QStringLiteral("An export is running. Do you want to stop it and close? If you stop it, its "
                         "unfinished movie or DVD is removed.");
    static inline const QString kStopExportButton = QStringLiteral("Stop Export");
    // The question put then (Stop Export is the default).
    static fm::AskRequest stopExportRequest();

    explicit MainWndController(Services services, QWidget* parent = nullptr);
    ~MainWndController() override;

    // --- launch ---
    // The window's size for a screen's available area: the large size from 1400 x 800 on,
    // else the designed size; never larger than `room` when one is given (the area the
    // window's own area may take: the available area less the frame). The window can be
    // made as small as kSmallestWidth x kSmallestHeight and smaller, its controls all
    // reachable: the media panels scroll when the window is short.
    static QSize windowSizeForScreen(const QSize& available, const QSize& room = QSize());
    // Applies windowSizeForScreen about the window's centre, kept inside the screen's
    // available area with the frame the window manager puts around it.
    void fitToScreen();
    // The store lists the projects folder and opens the most recent project (or a new one).
    void windowDidLoad();

    // --- hooks for the windows that plug in (docs/windows.md) ---
    // The media panel (recordings, project list): shown in the media area while nothing
    // is edited. The window keeps a placeholder there until it is given.
    void setMediaPanel(QWidget* panel);
    QWidget* mediaPanel() const { return mediaPanel_; }
    // The export action: a button on the control strip runs it. Until given, the strip
    // shows no export button.
    void setExportAction(std::function<void()> action);
    // The export's side of closing. running: an export waits for its start or runs (a
    // close asks whether to stop it). working: that, or a stopped one whose work still
    // ends (a close waits for it). stop: ends the export and calls `stopped` once its
    // work has ended and its partial files are gone (at once when nothing works), or once
    // the stop's bound has passed (its work then still ends, and the close goes on). Until
    // given, no export holds a close up.
    struct ExportStop {
        std::function<bool()> running;
        std::function<bool()> working;
        std::function<void(std::function<void()> stopped)> stop;
    };
    void setExportStop(ExportStop stop) { exportStop_ = std::move(stop); }

    // --- parts (tests, the gallery, the windows that plug in) ---
    ProjectStore& projectStore() const { return *store_; }
    PlayControl& playControl() const { return *playControl_; }
    TextPlayControl& textPlayControl() const { return *textPlayControl_; }
    TimelinePorts& tracks() { return ports_; }
    EditCoordinator& editCoordinator() const { return *edit_; }
    ImportProgressWndController& importProgress() const { return *importProgress_; }
    // The busy window shown over this window while the store opens or saves a project.
    BusyWindowSheet* busySheet() const { return busySheet_; }
    RecordAudioWndController& recordAudioWnd() const { return *recordAudioWnd_; }
    VoiceoverRecordControl* voiceoverRecordControl() const { return voiceover_.get(); }
    ItemEditViewController* itemEditViewController() const { return itemEdit_; }
    QuartzPreviewController* quartzPreviewController() const { return quartz_; }
    PlayShowWidget* playShowView() const { return playShowView_; }
    ruler::TimeShowView* timeShowView() const { return timeShowView_; }
    ruler::TimeLeftSortBackView* timeLeftSortBackView() const { return vTimeLeftSortBackView_; }
    ZoomBackView* zoomSlidView() const { return zoomSlidView_; }
    // The control strip's rows: one, or two on a narrow window.
    const StripRows* stripRows() const { return stripRows_; }
    TemplateButtonBackView* templateButtonBackView() const { return templateButtonBackView_; }
    QComboBox* popExportSize() const { return popExportSize_; }
    QPushButton* btnPlay() const { return btnPlay_; }
    QPushButton* btnEdit() const { return btnEdit_; }
    QPushButton* btnVoiceoverRecord() const { return btnVoiceoverRecord_; }
    QPushButton* btnExport() const { return btnExport_; }
    QWidget* vPlayAreaBackView() const { return vPlayAreaBackView_; }
    QWidget* vMediaBrowserBackView() const { return vMediaBrowserBackView_; }
    QWidget* vQuartzPreviewBackView() const { return vQuartzPreviewBackView_; }
    QScrollArea* scrollTimeLineView() const { return scrollTimeLineView_; }
    QWidget* timeLineView() const { return timeLineView_; }
    WndTitleBackView* itemTitleBack() const { return itemTitleBack_; }
    QAction* quitAction() const { return quitAction_; }
    QAction* saveAction() const { return saveAction_; }
    const fm::OutputSizeMenuLogic& outputSizeMenu() const { return sizeMenu_; }
    bool bIsQuartzVisible() const { return bIsQuartzVisible_; }
    int enumQuartzPreviewType() const { return enumQuartzPreviewType_; }
    QParallelAnimationGroup* oViewsAnimation() const { return oViewsAnimation_; }
    bool bCanSaveNow() const { return bCanSaveNow_; }
    int pendingChanges() const { return changeDebounce_.pending(); }

    // --- project (Part of the window that saves, opens and closes) ---
    void createProject();
    // The menu's Save: refused while importing; "Cannot Save Now" while a save runs.
    void saveProject();
    // Ends any editing (its values go into the model), then saves when edited; the
    // outcome arrives as didSaveProject. While a music or voice-over import is under way
    // the save is written once its clips are in (whenImportsPlaced); a Cancel of that
    // wait ends it as a save that failed, the project left as it is on disk. Without
    // waitForImports (the session's end, where nobody waits) what is there is saved.
    bool saveProjectInMain(bool waitForImports = true);

    // --- sound imports under way (ImportWaitLogic) ---
    // The music and voice-over imports started and not yet placed.
    int soundImportsUnderWay() const;
    // then(true) once none is under way (at once when none is), with the waiting window
    // up meanwhile; then(false) when the person cancels the wait.
    void whenImportsPlaced(std::function<void(bool placed)> then) override;
    // The same without the waiting window, never cancelled (an export's run, whose
    // progress window is up).
    void whenImportsPlacedUnseen(std::function<void()> then);
    // The waiting window, once made.
    ImportWaitWndController* importWaitWindow() const { return importWaitWnd_; }
    // Quit from the menu, Ctrl+Q or the session's end: the same prompt as closing.
    void requestQuit();
    bool isExportRunning() const { return exportStop_.running && exportStop_.running(); }
    // What a quit that was allowed does before the process ends: the store's running
    // work, a voice-over being recorded (stopped, and its file written).
    void finishBeforeQuit();
    void reflushPhotoKeepSourceRate(bool keepSource);
    void updateProjectResolution();
    // The session is ending: the close prompt, waiting for a chosen save; false keeps
    // the session from ending (Cancel, or a failed save).
    bool commitSession();
    // The session is ending and nobody can be asked: a running export is stopped as Stop
    // Export stops it (the close that follows waits for its end, without a question), and
    // an edited project is saved.
    void endSessionWithoutAsking();
    // The program is told to end (a signal) and nobody is asked: a wait for the sound
    // imports under way is given up (as its Cancel), then as the session's end without
    // anyone to ask, then the close, which waits for the stopped export's end and the save
    // as a close does, puts no question, waits for no import, and saves what was edited
    // meanwhile (a voice-over being recorded is written and kept); closeApproved follows
    // once the project is on disk. Called while a close waits for its question (the asker
    // then answers it: AskRequest::onEnd), the rest comes once that close has returned (a
    // window in the middle of its close takes no other). A save that fails keeps the window
    // open (its alert says why).
    void endWithoutAsking();
    // The program's end, before the window goes: the preview is closed, a running export
    // stopped as Stop Export stops it, and what the work thread and the pools still have
    // queued runs out, serving the GUI thread's events, until `until`. False when some of
    // it still runs then (said in the log): the window must not be destroyed, as that
    // work reads its tracks. The destructor does the same without a bound.
    bool finishWork(std::chrono::steady_clock::time_point until);

    // --- the project's media files (MainWndMedia.cpp) ---
    // A clip's files, named for the person, with the clip to mark.
    struct MediaClip {
        fm::MediaEntry entry;
        std::shared_ptr<PhotoLineItem> photo;
        std::shared_ptr<IMusicItemView> sound;
    };
    // Every clip's files: the photo track's clips in track order (each slideshow block's
    // background picture after its photos), then music and voice-over. GUI thread.
    std::vector<MediaClip> projectMedia() const;
    // A photo's small image made again by the opening's check (MainWndMedia.cpp).
    struct SmallImageFix;
    // The opening's check: the files are read on a worker, once an opening; the clips
    // found missing are marked and named in one alert, with the photos that are damaged
    // but decode (kept and used). A photo whose source changed since its small image was
    // made gets a new small image, so the preview draws what the export draws.
    void checkProjectMedia();
    bool isCheckingMedia() const { return mediaCheckRunning_; }
    // The export's part of it: the photos changed on disk since their small images were
    // made (found by a stat) get new small images on a worker, put in place here; then
    // `then`, at once when none changed.
    void renewSmallImages(std::function<void()> then);
    // The marked clips whose files are back lose their marks (a save links them again).
    // Reads only the marked clips' files, on a worker.
    void refreshMissingMarks();
    // The clips of these entries (as projectMedia names them), found readable, lose their
    // marks (the export's check found them so before it renders).
    void markReadable(const std::vector<fm::MediaEntry>& readable);
    // What the last check found.
    const std::vector<fm::MediaEntry>& missingMedia() const { return missingMedia_; }
    const std::vector<fm::MediaEntry>& damagedMedia() const { return damagedMedia_; }

    // --- timeline actions ---
    void importPhotoAndVideo() override;
    void importAudioItem();
    void addText();
    void deleteSelection();
    // Index 0 opens the custom size sheet (window-modal); the others apply their size.
    void chooseExportSize(int index);
    CustomExportSizeWndController& customExportSizeSheet();
    void exportSizeSheetDidEnd(bool applied, const QSizeF& size);
    void flushExportSize(const QSizeF& size);
    void timerForInitExportSizeForPlay();
    void flushPhotoAudioPlay() override;
    int chooseItemType_() const { return chooseItemType__; }

    // --- preview ---
    void playMovie();
    void play();
    void pausePlay() override;
    void stopPlay() override;
    void flushPlayViewFrame();
    void displaySizeDidChange(const QSizeF& size);
    bool isPlayingPreview() const;

    // --- template library ---
    void slideQuartzShow(bool show) override;
    void transQuartzShow(bool show) override;
    void textQuartzShow(bool show) override;
    void switchQuartzToWithAnimation(bool animate);
    void moveInOrOutQuartz();
    // The library's and the timeline scroll view's frames for a visibility.
    QRect quartzFrame(bool visible) const;
    QRect timelineScrollFrame(bool visible) const;

    // --- TimelineTrackDelegate ---
    float getScalePixelForTime(float seconds) override;
    float getTimeForScalePixel(float x) override;
    float getCurrentPointx() override;
    float allSlideshowLength() override;
    float getVideoLength();
    void flushTimeLineBackViewSize() override;
    void flushDrawLine(const std::vector<float>& seconds) override;
    void chooseItemType(int kind) override;
    void changeTheProject() override;
    // The same debounce's refreshes of the clip times and the preview, marking nothing:
    // the model's own changes mark the project (ModelEdits).
    void refreshAfterEdit() override;
    bool isEditing() override;
    void editISelectItem() override;
    void deleteSelectItem() override { deleteSelection(); }
    void startLoadPhoto(int count) override;
    void finishOneItemAdd() override;
    void itemAddProgress(double fraction) override;
    void endLoadPhoto() override;
    void photoFilesSkipped(const QStringList& reasons) override;
    void audioFilesSkipped(const QStringList& reasons) override;
    void audioImportEnded() override;
    void filesShorterThanSaid(const QStringList& lines) override;
    void addPhotoLineMusicItem(
        const QString& path, float audioLength, float startTime, float endTime) override;
    void playVideoOnPixel(float x) override;
    void changeSlideZoomValue(float value) override;
    void flushPlayTime(float seconds) override;

    // --- PlayControlDelegate / MainWindowServices ---
    QImage flushPlayImage(const QImage& frame) override;
    QImage flushExportImage(QImage frame) override;
    QImage getVideoImageAtTime(double seconds) override;
    std::function<QImage(QImage)> exportFinishAtTime(float seconds) override;
    // The export's frame described on the work thread and drawn on another.
    DeferredFrame getVideoFrameAtTime(double seconds);
    void stopEditItem() override;
    void updateTextMotionName(const QString& name) override;

    // --- EditWindow ---
    void endTextEntry() override;
    void pausePreview() override { stopPlay(); }
    fm::ArchivablePtr getChoosePhotoTemplateData() override;
    std::shared_ptr<PhotoLineItem> getChoosePhotoItemViewData() override;
    std::shared_ptr<TextLineItem> chooseTextItemData() override;
    double playHeadTime() override;
    // The chosen text clip's middle time, seconds.
    double getChooseTextItemMiddleTime();
    std::shared_ptr<IMusicItemView> chooseMusicItem() override;
    void requestFrameAtTime(double seconds, std::function<void(const QImage&)> done) override;
    void mediaPanelEndDisplaying() override;
    void mediaPanelStartDisplaying() override;
    void setPlayViewHidden(bool hidden) override;
    void setEditButton(const QString& imageName, const QString& toolTip) override;
    void changeSlideZoomValue() override;
    void showEdit(EditShows change) override;

    // --- ProjectStoreDelegate / ProjectTrackSource ---
    // Marked, or changed by the person with the mark still waiting for its quiet time, or
    // a sound import of theirs still under way (its clip is an edit to come).
    bool isProjectEdited() const override
    {
        return isWindowModified() || personChanged_ || soundImportsUnderWay() > 0;
    }
    // Pauses the preview and closes the editors, whose values go into the model.
    void finishEditing() override;
    void willSaveProject(ProjectInfoItem& record) override;
    void didSaveProject(bool saved) override;
    void didCreateProject() override;
    void willOpenProjectWith(const QVariantMap* tracks) override;
    void willCloseProject() override;
    void willDeleteProject() override;
    void didUpdateProjectName(const QString& name) override;
    void projectStoreBusyChanged(bool busy) override;
    void saveAllDateIntoDic(QVariantMap& dictionary) override;

    // --- VoiceoverRecordHost ---
    bool isPlaying() override { return isPlayingPreview(); }
    void startPlay() override { playMovie(); }
    void setProjectSoundMuted(bool muted) override;
    void setRecordButton(const QString& imageName, const QString& toolTip) override;
    void addRecordedAudio(const QString& path) override;
    bool isRecordingVoiceover() const;
    // A recorded video: into the video recordings page of the media panel, which is shown.
    void loadRecordVideo(const QString& path);
    // The video record button: stops a running voice-over recording; nothing else.
    void videoRecordSet();

signals:
    // The window was allowed to close (after the prompt); the application quits.
    void closeApproved();

protected:
    void closeEvent(QCloseEvent* event) override;
    // What a close does (closeEvent, around it the end that came meanwhile).
    void decideClose(QCloseEvent* event);
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControllers();
    void buildLayout();
    void buildMenus();
    QPushButton* makeStripButton(const QString& name, const QString& toolTip, const QString& image);
    void layoutTimelineRow();
    void placeTrackViews();
    // A mouse event on the ruler, handed to the play head (which seeks from its band).
    bool forwardToPlayHead(QEvent* event);
    // The wheel over the tracks and the ruler (TimelineWheelLogic): along the time axis,
    // or with Ctrl a zoom as the zoom slider makes it, keeping the time under the pointer
    // where it is.
    void turnTimelineWheel(const QWheelEvent& event);
    void zoomTimelineAround(float zoom, double pointerX);
    void applyChosenKind(int kind);
    void projectDidChange();
    // A change report: an edit of the person's marks the window (after the quiet time),
    // other reports only refresh the clip times and the preview.
    void reportChange(bool edit);
    void initExportSizeForPlay();
    // The output-size pop-up as wide as its longest title in the font it is drawn in, so
    // that every title reads whole (the custom entry, shown while the custom size sheet is
    // up, among them).
    void fitOutputSizeMenu();
    void voiceoverRecordSet();
    // Asks Save / Don't Save / Cancel for an edited project; runs the chosen path.
    enum class CloseChoice { Close, Stay, SaveThenClose };
    CloseChoice askBeforeClosing();
    // Asks whether to stop the running export; true for Stop Export.
    bool askToStopExport();
    bool isExportWorking() const { return exportStop_.working && exportStop_.working(); }
    // Stops the export; the window closes again (with its questions) once it has stopped.
    void closeWhenExportStopped();
    // The store's save started at once; false (and saving allowed again) when refused.
    bool startSave();
    // The waiting window up while a shown step waits, down otherwise.
    void showImportWait();

    Services services_;
    TimelinePorts ports_;
    std::shared_ptr<RenderController> renderController_;
    std::unique_ptr<PlayControl> playControl_;
    // Shared with the preview's frame overlay on the work thread.
    std::shared_ptr<TextPlayControl> textPlayControl_;
    std::unique_ptr<EditCoordinator> edit_;
    std::unique_ptr<fm::ColorChooser> ownColors_; // when the services bring none
    std::unique_ptr<VoiceoverRecordControl> voiceover_;
    std::unique_ptr<ProjectStore> store_;
    QPointer<RecordAudioWndController> recordAudioWnd_;
    QPointer<ImportProgressWndController> importProgress_;
    // Saves and exports waiting for the sound imports under way, and their window (made
    // when first needed).
    fm::ImportWaitLogic importWait_ {[this] { return soundImportsUnderWay(); }};
    QPointer<ImportWaitWndController> importWaitWnd_;
    BusyWindowSheet* busySheet_ = nullptr; // a child; the shared busy window's presenter

    // Views.
    QWidget* central_ = nullptr;
    WndTitleBackView* itemTitleBack_ = nullptr;
    QWidget* vMediaBrowserBackView_ = nullptr;
    QScrollArea* mediaScroll_ = nullptr; // in the media area, around its panels
    QWidget* mediaStackView_ = nullptr; // the panels, one shown at a time
    QWidget* mediaPanel_ = nullptr;
    QWidget* mediaPlaceholder_ = nullptr;
    QWidget* vPlayAreaBackView_ = nullptr;
    PlayShowWidget* playShowView_ = nullptr;
    QWidget* vShowTime_ = nullptr;
    ruler::TimeShowView* timeShowView_ = nullptr;
    QPushButton* btnPlay_ = nullptr;
    QPushButton* btnEdit_ = nullptr;
    QPushButton* btnVoiceoverRecord_ = nullptr;
    QPushButton* btnExport_ = nullptr;
    ZoomBackView* zoomSlidView_ = nullptr;
    StripRows* stripRows_ = nullptr;
    TemplateButtonBackView* templateButtonBackView_ = nullptr;
    QComboBox* popExportSize_ = nullptr;
    CustomExportSizeWndController* customExportSizeWndController_ = nullptr; // made when first asked
    QWidget* vTimelineBackView_ = nullptr;
    ruler::TimeLeftSortBackView* vTimeLeftSortBackView_ = nullptr;
    QScrollArea* scrollTimeLineView_ = nullptr;
    QWidget* timeLineView_ = nullptr;
    QWidget* vQuartzPreviewBackView_ = nullptr;
    QuartzPreviewController* quartz_ = nullptr;
    ItemEditViewController* itemEdit_ = nullptr;
    MotionCropViewController* motionEditor_ = nullptr;
    TextEditViewController* textEditor_ = nullptr;
    AudioEditViewController* audioEditor_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* newAction_ = nullptr;
    std::function<void()> exportAction_;
    ExportStop exportStop_;
    // A close waits for a stopped export's end, or for the stop's bound: then it goes on
    // while the export still ends (exportStopAnswered_, for that close only).
    bool closeAfterExport_ = false;
    bool exportStopAnswered_ = false;
    // The work of finishWork has ended.
    bool workFinished_ = false;

    // State.
    fm::OutputSizeMenuLogic sizeMenu_;
    fm::CountedDebounce chooseDebounce_;
    fm::look::TimelineWheelLogic timelineWheel_;
    fm::CountedDebounce changeDebounce_;
    int chooseItemType__ = kTimelineItemNone;
    bool bCanSaveNow_ = true;
    bool storeBusy_ = false;
    bool bIsQuartzVisible_ = false;
    int enumQuartzPreviewType_ = 0;
    QParallelAnimationGroup* oViewsAnimation_ = nullptr;
    // Closing: a Save chosen in the prompt closes when the save has ended well.
    bool closeAfterSave_ = false;
    bool closeApproved_ = false;
    // The close of endWithoutAsking: no question, the edits saved.
    bool endWithoutAsking_ = false;
    // closeEvent is under way (a question it put waits for its answer), and
    // endWithoutAsking came meanwhile: it goes on once the close has returned.
    int closing_ = 0;
    bool endAfterClose_ = false;
    // The change passes of an opening (the tracks' layouts as they read, then the output
    // size's pass) mark nothing, however late a busy machine runs them; a change of the
    // person's marks the window once its quiet time has passed.
    bool openingPasses_ = false;
    bool personChanged_ = false;
    // The window's own passes (a layout again at the same zoom) report changes that are no
    // edit of the person's.
    int quietPasses_ = 0;
    // Every change of the model made on the GUI thread is an edit (ModelEdits).
    std::unique_ptr<fm::ModelEdits::Watch> modelWatch_;
    // The media check of the open project: a newer opening drops an older result, and
    // stops the older check (its reads of a long file too), as the window's end does.
    int mediaCheckGeneration_ = 0;
    bool mediaCheckRunning_ = false;
    std::shared_ptr<std::atomic<bool>> mediaCheckStop_ = std::make_shared<std::atomic<bool>>(false);
    // Stops the check under way and gives the next one a flag of its own.
    LMMeasureControl nextMediaCheck();
    std::vector<fm::MediaEntry> missingMedia_;
    std::vector<fm::MediaEntry> damagedMedia_;
    void didCheckProjectMedia(int generation, std::vector<MediaClip> clips, const fm::MediaFindings& found,
        const std::vector<SmallImageFix>& fixes);
    // Every clip of the photo track in track order with its place (counted from 1, a
    // slideshow block's clips one by one), and after a block's clips the block itself with
    // its number. GUI thread.
    void forEachPhotoClip(
        const std::function<void(int position, const std::shared_ptr<PhotoLineItem>& clip)>& clip,
        const std::function<void(int block, const SlideLineItem& slideshow)>& slideshow = {}) const;
    // Every title of the text track in track order with its place (counted from 1). GUI
    // thread.
    void forEachTitle(const std::function<void(int position, TextLineItem& title)>& title) const;
    // The titles whose stored text held control characters, noted by what the person sees
    // (their text and place) as the tracks have read them.
    void noteTitlesReadWithControlCharacters() const;
    // The clips held, as they were read, to their files now shorter on disk (a video
    // clip, a music or voice-over clip), and the sound clips' values brought back, noted
    // by their file and place.
    void noteClipsOfShorterFiles() const;
    // The photo track's clips' and blocks' values and the titles' brought back as they
    // were read, each named with its clip's place (and file).
    void noteValuesBroughtBackOnRead() const;
    // The photo clips drawn again, and the frame shown, after their pictures changed.
    void redrawPhotoClips();
    // The project folder's files no clip that was read uses go with the first clip that
    // could not be read, so no save deletes them.
    void keepFilesOfUnreadClips(const std::vector<MediaClip>& clips);
    // The session's end waits here for its save.
    std::function<void(bool)> sessionSaveDone_;
};
