#pragma once
// DVDExporter: the application's entry to DVD output, one per DVD export. The main
// window drives it:
//
//     auto exporter = DVDExporter::create({asker, sheet, desktop});
//     exporter->buildDVDMenu(page, aspect, format);   // page null: a DVD without menu
//     converter->setFormat(exporter->dvdVideoFormat()); // the timeline as the DVD title
//     auto tap = exporter->startMenusFromTitle(seconds);  // with a menu: made as the title converts
//     ... the timeline converter writes the title file (frames through fitFrameToDiscPicture,
//         each then handed to tap(t, frame)) ...
//     exporter->startBurnDVDVideo(titleFile, target, name);       // a folder or ".iso"
//     exporter->startBurnDVDVideo(titleFile, burner, volumeName); // or a disc
//     every 1 s: show 0.5 + 0.5 * exporter->progress() until exporter->isFinished()
//     exporter->cancel() when the progress window is closed
//
// startMenusFromTitle lays the menu pages out for the title to come and starts making
// their videos at once (DVDMenuAhead), their title slots fed from the title's frames as
// the export draws them: the returned tap takes every frame handed to the title's
// converter, on the drawing threads. A page that cannot be made ends the DVD at once with
// its reason (outcome(), the finished handler), before the title is done; a cancel or the
// end of the export stops the making and removes what it made.
//
// startBurnDVDVideo makes the converted file the disc's one title (refused, with the
// panel "Convert failed", when it has no video or lasts under 1 s), lays out the menu
// pages, and runs the DVD build (BurnDVDWorkflow) on a thread of its own. A target path
// whose extension is exactly "iso" is an image, any other a folder. When the build ends,
// on the GUI thread, the exporter releases its project (isFinished becomes true), calls
// the finished handler with the outcome (the caller's progress window closes there),
// then reveals the image and the folder that were written (never a target that failed;
// where the desktop cannot show one, the asker says where it is, with "Copy Path", as
// the movie's end does).
//
// Threads: GUI thread, except progress, isFinished, isIdle and cancel (any thread). The
// services (asker, alert sheet, desktop) are GUI-thread objects that must outlive the
// export. Ownership: make it with create(); the build's thread keeps it alive until its
// end, and counts as work under way (fm::startWorkThread) until then.

#include "Fenmoor/Source/Control/AlertSheet.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"
#include "platform/foundation/Guarded.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class BurnDVDWorkflow;
class DVDBurn;
class DVDMenuAhead;
class DVDLibrary;
class DVDMenu;
class DVDTitleData;
class MediaData;

class DVDExporter : public std::enable_shared_from_this<DVDExporter> {
public:
    // Said when the finished folder or image cannot be shown (no file manager).
    static inline const QString kDVDReady = QStringLiteral("Your DVD is ready.");

    struct Services {
        fm::Asker* asker = nullptr;
        fm::AlertSheet* sheet = nullptr;
        fm::DesktopServices* desktop = nullptr;
        // The caller tells the person why an export failed (outcome()): no failure
        // panel of the exporter's own ("Convert failed", "The DVD could not be made.").
        bool callerReportsFailure = false;
    };

    // How a build ended, for the finished handler.
    struct Outcome {
        enum class Kind { Succeeded, Failed, Cancelled, NotStarted };
        Kind kind = Kind::NotStarted;
        QString failedStep; // the step that failed ("Convert failed" when no title)
        QString message; // what went wrong
        QStringList writtenTargets; // folder and image targets that were made
        bool burnSuccess = false;
    };

    static std::shared_ptr<DVDExporter> create(const Services& services);
    static std::shared_ptr<DVDExporter> create();
    ~DVDExporter();
    DVDExporter(const DVDExporter&) = delete;
    DVDExporter& operator=(const DVDExporter&) = delete;

    // The work path of every build: the application's private temporary folder +
    // "/temp/dvd-temp-work" (the build adds a folder per run).
    static QString workPath();
    // A timeline frame fitted whole into the disc's picture: for a disc whose aspect
    // differs from the frame's, the frame is centred on black with bars (letterbox or
    // pillarbox), so that the disc shows it undistorted when it stretches the picture
    // to its display aspect. Frames of the disc's aspect come back as they are.
    static QImage fitFrameToDisc(const QImage& frame, float discAspect);
    // The same fitting made straight at the disc's stored picture (720 x 480 or 720 x 576,
    // shown at discAspect): the frame scaled once into its place, the bars black, so the
    // converter gets a frame of its own size and copies it as it is. An RGB32 frame (a
    // translucent pixel as if drawn on black); a null frame, an empty picture or a disc
    // aspect of 0 give the frame back as it is. Any thread.
    static QImage fitFrameToDiscPicture(const QImage& frame, float discAspect, const QSize& picture);

    // aspect 1 = 16:9, else 4:3; format non-zero = PAL, else NTSC.
    void buildDVDMenu(const std::shared_ptr<DVDMenu>& page, int aspect, int format);
    // All zeros without a project.
    LMFFMovieFileOutputFormat dvdVideoFormat() const;

    // A frame of the title as its converter gets it (at the disc's picture), at its time.
    using TitleFrameTap = std::function<void(fftime t, const QImage& frame)>;
    // GUI thread, after buildDVDMenu and before the title converts, for a title of
    // `seconds`: empty without a menu page (the build then makes the menu as before).
    TitleFrameTap startMenusFromTitle(double seconds);
    std::shared_ptr<DVDMenuAhead> menusAhead() const { return ahead_.get(); }

    // Folder or image target; false when the build did not start (no title: the panel
    // "Convert failed" was shown and the exporter has finished).
    bool startBurnDVDVideo(const QString& moviePath, const QString& outputPath, const QString& name);
    // Disc target, burned with the burner (its device chosen) under the volume name.
    bool startBurnDVDVideo(
        const QString& moviePath, const std::shared_ptr<DVDBurn>& burner, const QString& name);

    void cancel();
    double progress() const;
    // True once there is no project: before buildDVDMenu, and after the end.
    bool isFinished() const { return !hasProject_.load(); }
    // Nothing of the export runs any more: no build (its end told, and its thread gone with
    // what it held), and the menus made ahead, if any, at their end (their making's thread
    // gone, with its converters' and the pages' drawing threads; a cancel has removed what
    // they made). A cancel before the build leaves the project, so isFinished stays false;
    // this becomes true.
    bool isIdle() const;
    // What is not idle yet, in words for the person ("the DVD's menus to stop"); empty
    // when idle.
    QString stillAtWork() const;

    std::shared_ptr<DVDLibrary> dvd() const { return dvd_.get(); }
    QString outputfolder() const { return outputfolder_.get(); }
    QString outputIso() const { return outputIso_.get(); }
    Outcome outcome() const { return outcome_.get(); }
    // The work folder of the last build (gone after a normal end; kept, and named in a
    // panel, when its DVD could not be moved to the target).
    QString workFolder() const { return workFolder_.get(); }
    // GUI thread; called once at the end of a build (or after "Convert failed").
    void setFinishedHandler(std::function<void(const Outcome&)> handler)
    {
        finishedHandler_ = std::move(handler);
    }

    // The disc's title made of the converted file, put into the project (null when the
    // file has no video or lasts under 1 s): the title the pages were laid out for while
    // it converted gets its movie, and its road is closed; else a new title, and the pages
    // laid out for it.
    std::shared_ptr<DVDTitleData> takeConvertedTitle(const QString& moviePath);

    // The converted title's file, opened as written (not measured by a read through).
    static std::shared_ptr<MediaData> createMediaWithPath(const QString& path);
    // Null when the movie has no video or lasts under 1 s.
    static std::shared_ptr<DVDTitleData> createNewTitleByPath(const QString& path);

private:
    explicit DVDExporter(const Services& services);
    bool start(const QString& moviePath, const QString& folder, const QString& iso,
        const std::shared_ptr<DVDBurn>& burner, const QString& name);
    void finish(const Outcome& outcome);
    // On the GUI thread, when the workflow has ended.
    void workflowEnded(const std::shared_ptr<BurnDVDWorkflow>& workflow);
    // On the GUI thread, when the pages made ahead have failed.
    void menusFailed(const std::shared_ptr<DVDMenuAhead>& ahead);

    Services services_;
    fm::Guarded<std::shared_ptr<DVDLibrary>> dvd_;
    std::atomic<bool> hasProject_ {false};
    fm::Guarded<std::shared_ptr<BurnDVDWorkflow>> workflow_;
    fm::Guarded<std::shared_ptr<DVDMenuAhead>> ahead_;
    // Whether the making of the menus made ahead has ended (DVDMenuAhead::isIdle), kept
    // after the exporter has let the making go.
    fm::Guarded<std::shared_ptr<const std::atomic<bool>>> aheadEnded_;
    // Build threads that have not yet let go of their workflow.
    std::atomic<int> buildThreads_ {0};
    fm::Guarded<QString> outputfolder_;
    fm::Guarded<QString> outputIso_;
    fm::Guarded<Outcome> outcome_;
    fm::Guarded<QString> workFolder_;
    std::function<void(const Outcome&)> finishedHandler_;
};
