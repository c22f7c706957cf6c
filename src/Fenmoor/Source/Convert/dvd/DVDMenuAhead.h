#pragma once
// DVDMenuAhead: the menu pages of a DVD made while its title converts. Each page's video
// (its looped music first, when it has some) is converted into a folder of its own as
// soon as the title's first frame is drawn; the title slots take their pictures from the
// title's frames as they come (the title's DVDTitleRoad), so the page is encoded in step
// with the title instead of after it. Its buttons are then put in (spumux, DVDMenuMake),
// still beside the title's conversion. The DVD build takes each finished menu (takePage)
// and only authors the disc and makes the image.
//
//     auto ahead = DVDMenuAhead::create(project, title, format, folder); // title has its road
//     ahead->start();
//     ... the title converts, its frames handed to title->road()->take ...
//     workflow.setMenusMadeAhead(ahead); workflow.burn(project, ...);
//
// Its threads run below normal priority (nice +5: the page drawing, slot and encoding
// threads it starts inherit it), so the title's conversion comes first on a busy machine.
//
// Failure: the first page that cannot be made (its video or its buttons) ends the
// making; failedStep() and errorString() say why and the failure handler is called once
// (on the making's thread).
// cancel() (any thread) closes the title's road, stops the running conversion or spumux
// and ends the making within about a second (a page still being drawn is waited for up
// to its bound, setPagesEndWait); whatever was made is removed with the folder, as it is
// after a failure and when the object goes.
//
// Threads: create, start and the queries from any thread; the making on one thread of
// its own, which starts each page's converter and waits for it, and for the page's
// drawing threads (DVDMenuVideo) to be idle, within a bound. Ownership: the making's thread keeps the
// object alive until it ends; it is counted as work under way (fm::startWorkThread) and
// isIdle holds only once it has let the object go, so that a last reference dropped
// there (which joins the title's decode queue) is dropped before the export counts as
// stopped.

#include "Fenmoor/Source/Convert/VCVideoConverter.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"
#include "QuorvinMedia/core/lm_format.h"
#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DVDLibrary;
class DVDMenu;
class DVDStep;
class DVDTitleData;
class DVDTitleRoad;

class DVDMenuAhead : public std::enable_shared_from_this<DVDMenuAhead> {
public:
    enum class PageState { Waiting, Made, Failed, Cancelled };

    // The project's pages as they stand, made into `folder` (created, and removed with
    // everything in it at the end) in `format`.
    static std::shared_ptr<DVDMenuAhead> create(const std::shared_ptr<DVDLibrary>& project,
        const std::shared_ptr<DVDTitleData>& title, const LMFFMovieFileOutputFormat& format,
        const QString& folder);
    ~DVDMenuAhead();
    DVDMenuAhead(const DVDMenuAhead&) = delete;
    DVDMenuAhead& operator=(const DVDMenuAhead&) = delete;

    // Called once, on the making's thread, when a page fails.
    void setFailureHandler(std::function<void()> handler) { failureHandler_.set(std::move(handler)); }
    // How often the making looks at a running conversion (20 ms).
    void setPollInterval(std::chrono::milliseconds interval) { pollMs_.store(interval.count()); }
    // How long a stopped page's conversion waits for its drawing threads at most
    // (DVDMenuVideo::kEndWait).
    void setPagesEndWait(std::chrono::milliseconds most) { pagesEndWaitMs_.store(most.count()); }
    void start();
    void cancel();

    const std::shared_ptr<DVDLibrary>& project() const { return project_; }
    const std::shared_ptr<DVDTitleData>& title() const { return title_; }
    QString folder() const { return folder_; }
    // The pages being made, in order.
    const std::vector<std::shared_ptr<DVDMenu>>& pages() const { return pages_; }
    // Waits until page n is made (its menu, buttons in, then moved to `target`), has
    // failed or the making was cancelled; `stop` is asked every poll and gives up the wait.
    PageState takePage(size_t n, const QString& target, QString* error, const std::function<bool()>& stop);
    // 0..1 of page n's video.
    double pageProgress(size_t n) const;
    // The path of page n's menu while it is kept here; empty before it is made.
    QString pagePath(size_t n) const;
    bool isFinished() const { return finished_.load(); }
    // Finished, and the making's thread has ended: nothing of the making runs any more,
    // its converters' threads and the pages' drawing threads included. Without start(),
    // false.
    bool isIdle() const { return threadEnded_->load(); }
    // The flag behind isIdle, for an owner that lets the making go before it has ended.
    std::shared_ptr<const std::atomic<bool>> threadEnded() const { return threadEnded_; }
    bool isFailed() const { return failed_.load(); }
    QString failedStep() const { return failedStep_.get(); }
    QString errorString() const { return errorString_.get(); }

private:
    DVDMenuAhead(const std::shared_ptr<DVDLibrary>& project, const std::shared_ptr<DVDTitleData>& title,
        const LMFFMovieFileOutputFormat& format, const QString& folder);
    void run();
    // Every page made in turn; false when one could not be (or on a cancel).
    bool makePages();
    // The end of the making: pages not made marked failed or cancelled, the folder
    // removed unless every page was made, the failure handler told.
    void end(bool ok);
    // Converts the movies into path and waits, for the converter's thread and for the
    // page's drawing threads (`drawing`, when the movies are a page's video) too; false
    // when it failed or was cancelled.
    bool convert(const VCVideoConverter::SourceList& movies, const QString& path, size_t page,
        const QString& step, const std::shared_ptr<DVDMenuVideo>& drawing = nullptr);
    // Puts the page's buttons into its video (spumux) as the menu at path; false when it
    // failed (told) or was cancelled.
    bool putButtons(const std::shared_ptr<DVDMenu>& page, const QString& video, const QString& path);
    void fail(const QString& step, const QString& why);
    void setState(size_t n, PageState state, const QString& path = {});
    void removeFolder();

    const std::shared_ptr<DVDLibrary> project_;
    const std::shared_ptr<DVDTitleData> title_;
    const LMFFMovieFileOutputFormat format_;
    const QString folder_;
    const std::vector<std::shared_ptr<DVDMenu>> pages_;
    fm::Guarded<std::function<void()>> failureHandler_;
    std::atomic<int64_t> pollMs_ {20};
    std::atomic<int64_t> pagesEndWaitMs_ {std::chrono::milliseconds(DVDMenuVideo::kEndWait).count()};
    std::atomic<bool> started_ {false};
    std::atomic<bool> cancelled_ {false};
    std::atomic<bool> failed_ {false};
    std::atomic<bool> finished_ {false};
    // Set by the making's thread once it has let the object go (shared, as the object
    // may be gone by then).
    const std::shared_ptr<std::atomic<bool>> threadEnded_ = std::make_shared<std::atomic<bool>>(false);
    fm::Guarded<QString> failedStep_;
    fm::Guarded<QString> errorString_;
    fm::Guarded<std::shared_ptr<VCVideoConverter>> running_;
    fm::Guarded<std::shared_ptr<DVDStep>> runningStep_;
    fm::Guarded<std::vector<double>> progress_;

    mutable std::mutex mutex_; // guards states_ and paths_
    std::condition_variable changed_;
    std::vector<PageState> states_;
    std::vector<QString> paths_;
};
