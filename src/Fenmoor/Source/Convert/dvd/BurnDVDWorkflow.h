#pragma once
// BurnDVDWorkflow: turns one prepared DVD project into a DVD folder, an ISO image or a
// burned disc. burn() lays out an ordered list of weighted steps; start() runs them one
// after another on its thread:
//
//   per title   link "title<n>.dvd" to its finished file (no step), else convert it;
//   per page    [convert the looped music, hand it to the menu video,] convert the menu
//               video to "menu-temp-<n>.dvd", put the buttons in with spumux
//               ("menu<n>.dvd"), remove the menu temporaries; or take the menu made
//               with its buttons while the title converted (DVDMenuAhead) as
//               "menu<n>.dvd";
//   then        dvdauthor ("dvd.dvdmedia"), remove the stream files, mkisofs ("dvd.iso";
//               with an image target or a burner), the burn (with a burner), and the
//               final step: move the results to their targets, remove the work folder.
//
// The first step that fails (a converter, a tool, a full disc) ends the build: the steps
// after it do not run, the final step makes no target, and a panel names the step and
// what went wrong. cancel() makes every cancellable step end or not start (a burn once
// begun runs on); the final step always runs and the delegate is always told.
//
// Nothing is lost: a target that exists is refused (never replaced); a move that cannot
// rename (another file system) copies, checks and only then removes the source; a move
// that fails keeps the work folder and tells the person where the DVD is.
//
// Progress = (the running step's share + the finished steps' weights) / the total less
// the linked titles (at least 1); it never goes back and ends at exactly 1.
//
// Threads: burn() on the GUI thread; start() on one background thread (it blocks until
// the end); cancel, progress and the queries from any thread. Panels and the "Burn
// Failed" sheet are shown on the GUI thread through the asker and the alert sheet, by
// queued calls: the workflow thread waits for a panel, and polls the sheet's answer.
// The delegate is told on the workflow thread.

#include "Fenmoor/Source/Control/AlertSheet.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "platform/foundation/Guarded.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class BurnDVDWorkflow;
class DVDBurn;
class DVDLibrary;
class DVDMenu;
class DVDMenuAhead;

class BurnDVDWorkflowDelegate {
public:
    virtual ~BurnDVDWorkflowDelegate() = default;
    // Once, on the workflow thread, after the final step.
    virtual void burnWorkflowFinished(BurnDVDWorkflow* workflow) = 0;
};

// What one step does. start runs it on the workflow thread.
class BurnDVDWorkflowWork {
public:
    enum class Result { Ok, Failed, Cancelled };
    virtual ~BurnDVDWorkflowWork() = default;
    virtual Result start(QString* error) = 0;
    // From any thread: the work ends early, or does nothing when started later.
    virtual void cancel() { }
    // 0..1 of this step; from any thread.
    virtual double progress() const { return 0.0; }
};

class BurnDVDWorkflowItem {
public:
    BurnDVDWorkflowItem(
        QString name, std::shared_ptr<BurnDVDWorkflowWork> work, double weight, bool canCancel = true);

    const QString& name() const { return name_; }
    double weight() const { return weight_; }
    bool canCanel() const { return canCancel_; }
    const std::shared_ptr<BurnDVDWorkflowWork>& work() const { return work_; }

    BurnDVDWorkflowWork::Result start(QString* error);
    void cancel();
    // The work's progress clamped to 0..1, times the weight.
    double progress() const;

private:
    QString name_;
    std::shared_ptr<BurnDVDWorkflowWork> work_;
    double weight_;
    bool canCancel_;
    std::atomic<bool> cancelled_ {false};
};

class BurnDVDWorkflow {
public:
    enum class Outcome { NotRun, Succeeded, Failed, Cancelled };

    // The step names, as stepNames() lists them.
    static const QString kTitleStep; // "convert title"
    static const QString kMusicStep; // "convert menu music"
    static const QString kMusicSetStep; // "set menu music"
    static const QString kMenuVideoStep; // "convert menu"
    static const QString kMenuStep; // "spumux"
    static const QString kMenuCleanStep; // "remove menu temporaries"
    static const QString kAuthorStep; // "dvdauthor"
    static const QString kStreamCleanStep; // "remove streams"
    static const QString kImageStep; // "mkisofs"
    static const QString kBurnStep; // "burn"
    static const QString kFinalStep; // "final"

    struct Services {
        fm::Asker* asker = nullptr; // waiting panels; none: the panel is only logged
        fm::AlertSheet* sheet = nullptr; // the "Burn Failed" sheet; none: no retry
        // The caller tells the person why a build failed (from failedStep and
        // errorString): the workflow shows no failure panel of its own.
        bool callerReportsFailure = false;
    };

    BurnDVDWorkflow();
    ~BurnDVDWorkflow();
    BurnDVDWorkflow(const BurnDVDWorkflow&) = delete;
    BurnDVDWorkflow& operator=(const BurnDVDWorkflow&) = delete;

    void setDelegate(BurnDVDWorkflowDelegate* delegate) { delegate_.store(delegate); }
    void setServices(const Services& services) { services_.set(services); }
    // How often the waits look: converters (1 s), the failure sheet (1 s).
    void setPollIntervals(std::chrono::milliseconds converter, std::chrono::milliseconds sheet);

    // Pages made while the title converted (DVDMenuAhead, over the same project): burn()
    // then takes each page's menu, buttons in, from it instead of making the page.
    void setMenusMadeAhead(const std::shared_ptr<DVDMenuAhead>& ahead) { ahead_.set(ahead); }

    // Prepares the work folder (work + "/" + the time in seconds since 2001) and the
    // step list; runs nothing. False when the build cannot begin (a target exists, the
    // work folder cannot be made): start() then only runs the final step and tells why.
    bool burn(const std::shared_ptr<DVDLibrary>& dvd, const QString& name, const QString& work,
        const QString& folder, const QString& iso, const std::shared_ptr<DVDBurn>& burner);
    // Runs the steps; returns when the last has run and the delegate has been told.
    void start();
    void cancel();
    double progress() const;

    std::shared_ptr<DVDLibrary> dvd() const { return dvd_.get(); }
    QString workFolder() const { return workFolder_.get(); }
    QStringList stepNames() const;
    // The running step's name; empty before start and after the end.
    QString currentStepName() const;
    double totalProgress() const { return totalProgress_.load(); }
    double zeroProgress() const { return zeroProgress_.load(); }
    bool burnSuccess() const { return burnSuccess_.load(); }
    bool isFinished() const { return finished_.load(); }
    Outcome outcome() const { return outcome_.load(); }
    // The step that failed and what went wrong (empty unless outcome() is Failed).
    QString failedStep() const { return failedStep_.get(); }
    QString errorString() const { return errorString_.get(); }
    // The folder and image targets that were written.
    QStringList writtenTargets() const { return writtenTargets_.get(); }

    // The converter of a list of movie sources into path, with the project's DVD format.
    std::shared_ptr<VCVideoConverter> convertMovies(
        const VCVideoConverter::SourceList& movies, const QString& path) const;
    // A converter of the movies into path in that format (any file at path is removed).
    static std::shared_ptr<VCVideoConverter> makeConverter(const VCVideoConverter::SourceList& movies,
        const QString& path, const LMFFMovieFileOutputFormat& format);
    // The page's music repeated to fill the page (musicRepeatCount); empty without music.
    static VCVideoConverter::SourceList menuMusicLoop(const DVDMenu& page);
    // How many copies of a piece of music of pieceSeconds fill a menu of menuSeconds: the
    // whole numbers i from 0 with i < menu / piece; 0 when either is 0.5 s or less.
    static int musicRepeatCount(double menuSeconds, double pieceSeconds);

private:
    struct Build;
    void addStep(
        const QString& name, std::shared_ptr<BurnDVDWorkflowWork> work, double weight, bool canCancel = true);
    // sourcesEnded, when given, waits (within a bound) until the converter's sources draw
    // nothing any more (a menu page's threads): the step ends only then, after a cancel
    // too.
    void addConverterStep(const QString& name, const std::shared_ptr<VCVideoConverter>& converter,
        double weight, std::function<void()> sourcesEnded = {});
    void addBlockStep(const QString& name, std::function<bool(QString*)> block);
    BurnDVDWorkflowWork::Result runBurn(DVDBurn& burner, const QString& image, QString* error);
    void runFinalStep();
    void fail(const QString& step, const QString& why);
    // A panel on the GUI thread; the workflow thread waits for its answer.
    int ask(const fm::AskRequest& request) const;

    std::atomic<BurnDVDWorkflowDelegate*> delegate_ {nullptr};
    fm::Guarded<Services> services_;
    std::atomic<int64_t> converterPollMs_ {1000};
    std::atomic<int64_t> sheetPollMs_ {1000};

    fm::Guarded<std::shared_ptr<DVDLibrary>> dvd_;
    fm::Guarded<std::shared_ptr<DVDMenuAhead>> ahead_;
    fm::Guarded<std::vector<std::shared_ptr<BurnDVDWorkflowItem>>> works_;
    fm::Guarded<QString> workFolder_;
    fm::Guarded<QString> folderTarget_;
    fm::Guarded<QString> isoTarget_;
    fm::Guarded<QString> prepareError_;
    std::atomic<int> current_ {-1};
    std::atomic<double> progressComplete_ {0.0};
    std::atomic<double> totalProgress_ {0.0};
    std::atomic<double> zeroProgress_ {0.0};
    mutable std::atomic<double> shownProgress_ {0.0};
    std::atomic<bool> burnSuccess_ {false};
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<Outcome> outcome_ {Outcome::NotRun};
    fm::Guarded<QString> failedStep_;
    fm::Guarded<QString> errorString_;
    fm::Guarded<QStringList> writtenTargets_;
};
