#pragma once
// ExportCoordinator: the main window's side of exporting. It offers the export menu
// (the Export button) and the five export actions (the application menu), opens the
// export window for a target, and when the person shares, runs the export to its end
// with the progress window up from the moment of Share (while the run waits for the
// save that Export ▸ Movie… started, too, when its Cancel starts nothing):
// the format from the output size and the window's rates (the exact rate: 29.97 is
// 30000/1001), the timeline's conversion to a movie (MovieConversion) with the progress
// window polled every second, then, the progress window closed first, the target's
// after-action on this desktop (reveal the movie in the file manager, open it in the
// default player, or reveal it and open the service's upload page; where the desktop
// cannot, the message that says where the movie is); for a DVD, the title converted in the DVD job's format,
// each frame fitted whole into the disc's picture (DVDExporter::fitFrameToDiscPicture: a 16:9
// show on a 4:3 disc gets black bars above and below) and handed to the DVD job, which
// makes its menu from them while the title converts (a menu that cannot be made ends the
// run at once), then the DVD work (DVDExportJob) as the second half of the bar; its end
// closes the progress window before the job says where the DVD is.
//
// Nothing is lost or claimed falsely: music or a voice-over still being added when an
// export is chosen is waited for (ExportHost::whenImportsPlaced, the host showing the
// wait with its Cancel) before the save and the export window, so both hold its clips;
// an empty timeline, and one longer than the timeline holds, is refused with an alert;
// media the frames need that are missing or unreadable are named before anything is
// rendered (checked on a worker, the progress window saying so and its Cancel ending the
// run meanwhile; looked at once the save that Export ▸ Movie…
// started has ended, never while it swaps the project's folder; a picture changed on disk
// since it was checked is decoded again, as the opening checks it, and one damaged but
// decoding is named; the photos changed since their small images were
// made get new ones, so that the preview and the movie agree; a photo changed on disk
// after that, during the conversion, is judged by the conversion's own reading of it in
// the same words: one that no longer reads fails the run by name, one damaged but
// decoding is named when the run ends, unless it was named before its first frame);
// a movie or sound file whose data ends before its clip plays it to is named before
// anything is rendered too ("the file is 6 s long, and the clip plays 12 s of it"), and
// a stretch of a sound file that does not decode is named, with its seconds, when the run
// ends; a conversion that fails or ends without its file, and DVD work that fails, close the
// progress window and say why; closing the progress window while the run goes on asks
// "Stop Export" / "Cancel" first, and Stop cancels the work (which leaves no file) as its
// Cancel button does. A Share while the cancelled work of the run before still ends waits,
// with its progress window up, until that work has ended (its clean-up never meets the
// new run's files). A DVD's title movie ("tempVideo.dvd") is removed when the run ends,
// however it ends. An export never writes over a file (the window numbers the name).
// stopExport ends a run for a window that closes, and says when its work has really
// stopped and its partial files are gone, or, when that has not come within its bound
// (a read of a source on a disk that does not answer), that the close may go on while
// the work still ends; meanwhile the progress window stays up saying what it waits for,
// and the log says it when the bound has passed.
//
// The main window makes one, gives it an ExportHost (itself) and the outside world, and
// calls exportMovie(button) from its Export button and the exportTo... actions from its
// menu. Windows open modal without a nested event loop (open()).
//
// Threads: GUI thread only. The host's getVideoImageAtTime is called on the serial work
// thread while a conversion runs.
// Ownership: the host, asker, chooser and desktop services are the caller's and outlive
// the coordinator; the coordinator owns its windows, the conversion and the DVD job.

#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/ExportController/DVDExportJob.h"
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"
#include "Fenmoor/Source/ExportController/ExportBurner.h"
#include "Fenmoor/Source/ExportController/ExportFolder.h"
#include "Fenmoor/Source/ExportController/ExportMenuViewController.h"
#include "Fenmoor/Source/ExportController/MovieConversion.h"
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"
#include "QuorvinMedia/core/lm_format.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class DVDMenu;
class ExportWndController;
class ProgressWndController;
class QWidget;

namespace fm {
class Asker;
class DesktopServices;
class FileChooser;
} // namespace fm

// What the export asks of the main window.
class ExportHost {
public:
    // A file the timeline's frames are made from, named by its clip for the person.
    struct MediaUse {
        QString clip; // its place, e.g. "photo 3 of the photo track"
        QString path;
        bool picture = false; // a photo: its header must read as an image
        bool sound = false; // music or voice-over: it must hold sound
        bool movie = false; // a video clip: it must hold a picture stream
        QString name; // the file's name as the person knows it (the path when empty)
        double reach = 0.0; // how far into the movie or sound the clip plays (0: not asked)
    };

    virtual ~ExportHost() = default;
    // The timeline's length in seconds.
    virtual double getVideoLength() = 0;
    // The frame at that time with the text track over it, at the export size. Called on
    // the serial work thread.
    virtual QImage getVideoImageAtTime(double seconds) = 0;
    // The same frame described on the work thread, drawn on another (the frame drawn at
    // once unless the host can describe it).
    virtual DeferredFrame getVideoFrameAtTime(double seconds)
    {
        return deferred::ready(getVideoImageAtTime(seconds));
    }
    // The clips of the music track, the video clips' sound and the voice-over track, in
    // that order.
    virtual std::vector<fm::exporting::ExportAudioClip> exportAudioClips() = 0;
    // The files the movie is made from (photos, videos, backgrounds, music, voice-over),
    // as the tracks name them: nothing is read.
    virtual std::vector<MediaUse> exportMedia() { return {}; }
    // The check before the first frame found these readable (on a worker): a clip marked
    // missing whose file is back is drawn again.
    virtual void mediaFoundReadable(const std::vector<fm::MediaEntry>& /*readable*/) { }
    // The clip at that time and its file, in words, for a frame that could not be made;
    // empty when unknown. Called on the serial work thread.
    virtual QString clipAtTime(double /*seconds*/) { return {}; }
    virtual void saveProject() { } // saves when edited
    // then(true) once the sound imports under way have put their clips on the timeline
    // (at once when none runs), the host showing the wait; then(false) when the person
    // cancelled it.
    virtual void whenImportsPlaced(std::function<void(bool placed)> then) { then(true); }
    // Runs `then` once the project's files are settled: at once when no save (or other
    // work of the project store) runs, else when it has ended, and no sound import is
    // under way. A save swaps the project's folder, and its files looked at meanwhile
    // can seem missing.
    virtual void whenProjectFilesSettled(std::function<void()> then) { then(); }
    // Runs `then` on the GUI thread once the photos changed on disk since their small
    // images were made have new ones (made on a worker), so that the preview draws what
    // the movie will: at once when none changed.
    virtual void renewSmallImages(std::function<void()> then) { then(); }
    virtual void pausePreview() { }
    virtual void stopVoiceoverRecording() { }
    virtual void flushPhotoAudioPlay() { } // rebuilds the video clips' sound track
    virtual void clearPlay() { } // the preview drops its cached state
};

class ExportCoordinator : public QObject, public ExportMenuDelegate {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;
    static constexpr double kShortestTimeline = 0.1;
    static inline const QString kNullVideo
        = QStringLiteral("The export video is null, please load your photo or video.");
    // A show whose clips add up to no positive length (a damaged project's durations).
    static inline const QString kNoShowLength = QStringLiteral("The show cannot be exported.");
    static inline const QString kNoShowLengthDetails
        = QStringLiteral("Its clips add up to %1 seconds, which is no length a movie can have. Give the "
                         "clips of the photo track their durations again, then export.");
    // A show longer than the timeline holds (a damaged project's many clips).
    static inline const QString kShowTooLong = QStringLiteral("The show is too long to be exported.");
    static inline const QString kShowTooLongDetails = QStringLiteral(
        "It is %1 long, and a movie can be made of a show up to %2 long. Shorten it, then export.");
    static inline const QString kCannotExport = QStringLiteral("The movie cannot be exported.");
    static inline const QString kCannotMakeDVD = QStringLiteral("The DVD cannot be made.");
    // The place of a photo the run's media do not list.
    static inline const QString kPhotoOfTheShow = QStringLiteral("a photo of the show");
    // The end of a movie made with sound whose data did not decode in the middle.
    static inline const QString kUndecodedSoundTitle
        = QStringLiteral("Some sound of the movie could not be read");
    static inline const QString kUndecodedSound = QStringLiteral(
        "The movie was made, but stretches of these files could not be decoded, and their sound is not in "
        "it:\n%1\n\nReplace the files and export again to have all of it.");
    // The place of a sound file the run's media do not list.
    static inline const QString kSoundOfTheShow = QStringLiteral("a sound file of the show");
    static inline const QString kMediaProblem = QStringLiteral(
        "These files are missing or cannot be read:\n%1\n\nReplace or remove their clips, then "
        "export again.");
    static inline const QString kExportFailed = QStringLiteral("The movie could not be exported.");
    static inline const QString kNoFile = QStringLiteral("The export ended without making its file.");
    static inline const QString kDVDFailed = QStringLiteral("The DVD could not be made.");
    static inline const QString kNoDVD = QStringLiteral("DVD making is not available in this version.");
    // Said when the finished movie cannot be shown (no file manager, no default player).
    static inline const QString kMovieReady = QStringLiteral("Your movie is ready.");
    // %1 the folder, %2 the movie's name; the folder stands on a line of its own.
    static inline const QString kMovieIsIn = fm::kIsInTheFolder;
    static inline const QString kCopyPath = fm::kCopyPath;
    static inline const QString kBurnISOName = QStringLiteral("burnDVDISOPath.iso");
    // A stop that waits: what the progress window says, and (%1) what it waits for.
    static inline const QString kStopping = QStringLiteral("Stopping the export\u2026");
    static inline const QString kStillWaitingFor = QStringLiteral("It still waits for %1.");
    // How long a stop waits for the work's end at most; after a moment of it, the
    // progress window says what it waits for.
    static constexpr std::chrono::seconds kStopWait {10};
    static constexpr std::chrono::milliseconds kStopSaidAfter {500};

    struct Services {
        ExportHost* host = nullptr; // required
        fm::Asker* asker = nullptr; // required
        fm::FileChooser* chooser = nullptr; // required
        fm::DesktopServices* desktop = nullptr; // required
        QWidget* window = nullptr; // the windows' parent (the main window)
        MovieConversionFactory conversions; // the timeline export when empty
        DVDExportJobFactory dvdJobs; // none: the DVD target says it is not available
        std::shared_ptr<ExportBurner> burner; // no writer when empty
        // The DVD menu template pages (the DVD library's catalogue when empty).
        std::function<std::vector<std::shared_ptr<DVDMenu>>()> menuPages;
        QString dataFolder; // the movie's first folder (the shared data folder when empty)
        QString tempFolder; // the DVD title's folder (the shared temporary folder when empty)
        QLocale::Territory territory = QLocale::system().territory();
        fm::exporting::FolderCheck prepareFolder; // for tests; the file system's when empty
        // How long a stop waits for the work's end before it lets the close go on.
        std::chrono::milliseconds stopWait = kStopWait;
    };

    enum class Phase { Idle, Choosing, Converting, DVDWork };

    explicit ExportCoordinator(Services services, QObject* parent = nullptr);
    ~ExportCoordinator() override;

    // --- entry points of the main window ---
    // The Export button: pauses the preview, stops a voice-over recording and shows the
    // export menu by the button.
    void exportMovie(QWidget* anchor);
    // The application menu's actions: save, pause, then the export window.
    void exportToDVD() { menuAction(0); }
    void exportToiTunes() { menuAction(1); }
    void exportToMovie() { menuAction(2); }
    void exportToFacebook() { menuAction(3); }
    void exportToYouTube() { menuAction(4); }
    // False, after the alert, for a timeline of 0.1 s or less or longer than the
    // timeline holds.
    bool canExportvideo();

    // --- ExportMenuDelegate: the menu's tiles open the export window without saving ---
    void ExportBurnDVD() override { openOnceImportsPlaced(0); }
    void ExportiTunes() override { openOnceImportsPlaced(1); }
    void ExportMovie() override { openOnceImportsPlaced(2); }
    void ExportFacebook() override { openOnceImportsPlaced(3); }
    void ExportYouTube() override { openOnceImportsPlaced(4); }
    void closeExportMenu() override;

    // --- the run ---
    // The export window's Share (after its checks).
    void startConverting();
    // The polls (every second while a run goes on; tests call them directly).
    void updateConverterProgress();
    void burnDVDProcess();

    // Ends the run as the progress window's Cancel does (whether it still waits for the
    // save or converts or makes its DVD), and calls `stopped` on the GUI thread once its
    // work has ended and its partial files are gone: the movie being written, the
    // temporary pieces, the DVD's title and work folder. At once when nothing runs. The
    // GUI thread never waits for it. When the work has not ended within stopWait (a read
    // that does not return holds it), `stopped` is called all the same and the log says
    // what the work still does; the work goes on ending (isWorking). While the stop waits
    // (after kStopSaidAfter), the progress window, over a visible main window, says that
    // the export stops and what it still waits for.
    void stopExport(std::function<void()> stopped);
    // What the work of the run (or of a stopped one) still does, in words; empty when
    // nothing works.
    QString stillAtWork() const;
    // A run waits for the save or runs, or the work of one that ended still stops.
    bool isWorking() const { return isExporting() || isEnding(); }

    Phase phase() const { return phase_; }
    // The run's media check is out on a worker (the progress window says it checks).
    bool isCheckingMedia() const { return checking_; }
    // From Share (its wait for the save included) to the run's end.
    bool isExporting() const { return phase_ == Phase::Converting || phase_ == Phase::DVDWork; }
    QString exportVideoPath() const { return exportVideoPath_; }
    LMFFMovieFileOutputFormat lastFormat() const { return format_; }
    float frameRate() const { return frameRate_; }
    MovieConversion* conversion() const { return conversion_.get(); }
    DVDExportJob* dvdJob() const { return dvdJob_.get(); }
    ExportMenuViewController& exportMenu();
    ExportWndController& exportWindow();
    ProgressWndController& progressWindow();
    ExportBurner& burner() { return *services_.burner; }
    QTimer& pollTimer() { return poll_; }

signals:
    // The run has ended; succeeded when its movie (or DVD) was made.
    void exportEnded(const QString& path, bool succeeded);
    // Quit was chosen in the progress window, which keeps the main window's shortcuts
    // from reaching it while it is up: the main window's Quit answers it.
    void quitRequested();

private:
    class FrameSource;

    // How often a stop looks whether the work has ended.
    static constexpr int kStopWatchMs = 50;

    void poll();
    void menuAction(int shareType);
    // The run, once the project's files are settled and the work of the run before has
    // ended.
    void convertOnceEnded(int run);
    // The run, once the project's files are settled: the media checked on a worker (the
    // pictures changed since they were judged decoded there), the small images renewed,
    // then the conversion started.
    void convert();
    // The media as the worker found them; `judged`: for each, whether the worker read a
    // picture's data anew (new bytes).
    void mediaChecked(const fm::MediaFindings& found, const std::vector<bool>& judged);
    void renewThenStart();
    void startConversion();
    // The run `run` still waits for its conversion to start.
    bool isStarting(int run) const;
    // The files the movie is made from, as the media check takes them.
    std::vector<fm::MediaEntry> mediaUses() const;
    // The damaged photos the checks before the first frame found (named by then).
    void noteDamaged(const fm::MediaFindings& found);
    // The photos the conversion's reading found, named as the check names them (by the
    // run's media entries), with its reasons.
    std::vector<fm::MediaEntry> photosFound(const std::vector<PhotoDecodeReport::Found>& found) const;
    // The alert's words for the photos the conversion found refused; empty when none is.
    QString refusedPhotos() const;
    // For those it found damaged but decoding and not named before; empty when none is.
    QString damagedPhotos() const;
    // Names those at the run's end, then the stretches of sound that did not decode,
    // each with its file's clip and the seconds of the file.
    void tellDamagedPhotos();
    QString undecodedSound() const;
    void openExportWindow(int shareType);
    // The export window, once music or a voice-over still being added is on the timeline
    // (none when the person cancels that wait).
    void openOnceImportsPlaced(int shareType);
    // What the alert says of the entries found unreadable; empty when none is.
    static QString mediaProblem(const fm::MediaFindings& found);
    LMFFMovieFileOutputFormat movieFormat() const;
    // The target's after-action for the finished movie at path.
    void afterExport(int shareType, const QString& path);
    // Where the movie is, in words, with a button that copies its path.
    void tellWhereTheMovieIs(const QString& path);
    void failRun(const QString& message, const QString& reason);
    void finishRun();
    void exportDidEnd();
    void removeDVDTitle();
    // The work of the last run still stops (cancelled, its threads not yet at their end).
    bool isEnding() const;
    // The stops waiting in stopped_ are told once nothing works any more.
    void checkStopped();

    Services services_;
    std::shared_ptr<FrameSource> source_;
    QPointer<ExportMenuViewController> menu_;
    QPointer<ExportWndController> window_;
    QPointer<ProgressWndController> progress_;
    std::unique_ptr<MovieConversion> conversion_;
    std::unique_ptr<DVDExportJob> dvdJob_;
    LMFFMovieFileOutputFormat format_ {};
    QString exportVideoPath_;
    QString dvdOutputPath_;
    float frameRate_ = 30.0f;
    int shareType_ = 2;
    bool succeeded_ = false;
    int runNumber_ = 0; // counts the runs, so that a late clean-up knows its own
    int convertedRun_ = 0; // the last run whose conversion was started
    Phase phase_ = Phase::Idle;
    bool checking_ = false;
    // Set as the run ends: its media check stops reading (a long file's read too).
    std::shared_ptr<std::atomic<bool>> checkStop_ = std::make_shared<std::atomic<bool>>(false);
    // The run's media as checked before its first frame, and the damaged photos named then.
    std::vector<fm::MediaEntry> runMedia_;
    QSet<QString> damagedKnown_;
    QTimer poll_;
    QTimer stopWatch_;
    std::vector<std::function<void()>> stopped_;
    // When the stops waiting in stopped_ began.
    std::chrono::steady_clock::time_point stopSince_;
};
