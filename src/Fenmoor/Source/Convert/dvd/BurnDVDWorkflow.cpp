/*
 * Turns a DVD project into a DVD folder, an ISO image, a burned disc or a mix of these. burn()
 * converts nothing itself: it makes a work folder and lines up weighted steps, so it has to come
 * before start(), which runs them one after another on the caller's thread and returns when the
 * last is over. Title and menu streams land in the work folder, are authored, imaged and burned
 * there, and the final step puts the results in place and removes the folder. A failure or a
 * cancel skips what is left except that final step. cancel() and progress() may come from other
 * threads meanwhile, so the state they share with start() sits in atomics and guarded values.
 */
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/KeptExports.h"
#include "Fenmoor/Source/Convert/VCFileMove.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/ExportController/ExportFolder.h"
#include "Fenmoor/Source/ExportController/ExportWndLogic.h"
#include "QuorvinDVDMake/DVDBurn.h"
#include "QuorvinDVDMake/DVDFSMake.h"
#include "QuorvinDVDMake/DVDImageMake.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuMake.h"
#include "QuorvinMedia/core/lm_time.h"
#include "QuorvinMedia/movie/LMFFMovie.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/FileClone.h"
#include "platform/foundation/Log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace fs = std::filesystem;
using Result = BurnDVDWorkflowWork::Result;

// Names are not unique in a queue: a project with three titles to convert has three steps named
// kTitleStep. fail() and start() compare against kBurnStep and kFinalStep to choose which disk to
// ask about and whether a panel is still due, and the names also stand before the reason in the
// failure message.
const QString BurnDVDWorkflow::kTitleStep = QStringLiteral("convert title");
const QString BurnDVDWorkflow::kMusicStep = QStringLiteral("convert menu music");
const QString BurnDVDWorkflow::kMusicSetStep = QStringLiteral("set menu music");
const QString BurnDVDWorkflow::kMenuVideoStep = QStringLiteral("convert menu");
const QString BurnDVDWorkflow::kMenuStep = QStringLiteral("spumux");
const QString BurnDVDWorkflow::kMenuCleanStep = QStringLiteral("remove menu temporaries");
const QString BurnDVDWorkflow::kAuthorStep = QStringLiteral("dvdauthor");
const QString BurnDVDWorkflow::kStreamCleanStep = QStringLiteral("remove streams");
const QString BurnDVDWorkflow::kImageStep = QStringLiteral("mkisofs");
const QString BurnDVDWorkflow::kBurnStep = QStringLiteral("burn");
const QString BurnDVDWorkflow::kFinalStep = QStringLiteral("final");

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// Weights are measured in fftime of content, a title counting once its length. The shares below
// scale other work against that: with 1000 units of titles and menus, authoring and imaging add 30
// each.
constexpr double kAuthorShare = 0.03;
constexpr double kMenuStepShare = 0.04;
constexpr double kMusicShare = 0.1;
// Applied to a page's length: a 30 s page weighs as much as 90 s of title.
constexpr double kMenuVideoFactor = 3.0;

// Runs fn on the GUI thread and waits for its answer (at once without an application).
template <typename F> auto onGuiThread(F fn) -> decltype(fn())
{
    // Queueing and then waiting here would block the very thread that has to run the task.
    if (fm::dispatch::isMainThread()) {
        return fn();
    }
    using R = decltype(fn());
    // A packaged_task can only be moved, so the queued lambda holds it through a shared pointer.
    // Whatever fn throws is carried by the future and thrown again from get() on the waiting
    // thread.
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> answer = task->get_future();
    fm::dispatch::mainQueue([task] { (*task)(); });
    return answer.get();
}

// The summed trimmed length, used as a step's weight. A movie listed several times, as the menu
// music loop does, counts each time; a negative duration counts as zero so that it cannot take
// away from the others.
fftime contentLength(const VCVideoConverter::SourceList& movies)
{
    fftime length = 0;
    for (const auto& movie : movies) {
        length += std::max<fftime>(movie->trimDuration(), 0);
    }
    return length;
}

// Makes a blocking step of a converter that works on its own thread: start() launches it and polls
// until it is over, while cancel() arrives from another thread.
class ConverterWork final : public BurnDVDWorkflowWork {
public:
    // The interval is held by reference to the workflow's own atomic, so a new value takes effect
    // at the next sleep, and the workflow has to outlive this work.
    ConverterWork(std::shared_ptr<VCVideoConverter> converter, const std::atomic<int64_t>& pollMs,
        std::function<void()> sourcesEnded)
        : converter_(std::move(converter))
        , pollMs_(pollMs)
        , sourcesEnded_(std::move(sourcesEnded))
    { }
    Result start(QString* error) override
    {
        // Covers a cancel that came before the step began: the converter is then not started at
        // all.
        if (cancelled_.load()) {
            return Result::Cancelled;
        }
        if (!converter_->isReady()) {
            *error = QStringLiteral("the converter is not ready");
            return Result::Failed;
        }
        converter_->startConvert();
        while (!converter_->isFinished() && !converter_->isCanceled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs_.load()));
        }
        // A cancelled run stops at once but removes its partial movie on its own thread:
        // the step is over only once that is done, so nothing outlives the workflow.
        while (converter_->isRunThreadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pollMs_.load()));
        }
        // A stopped converter does not flush its sources: a menu page still being drawn
        // ends on the page's threads (the pages asked for after it are dropped).
        if (sourcesEnded_) {
            sourcesEnded_();
        }
        // Asked before isFailed(): a run that was stopped and also reports an error counts as
        // cancelled, so no failure is shown for something the person ended.
        if (converter_->isCanceled() || cancelled_.load()) {
            return Result::Cancelled;
        }
        if (converter_->isFailed()) {
            *error = converter_->errorString();
            return Result::Failed;
        }
        return Result::Ok;
    }
    void cancel() override
    {
        // The flag goes first, so that a start() that has not reached its check yet sees it even
        // when the converter has nothing running to stop.
        cancelled_.store(true);
        converter_->cancel();
    }
    double progress() const override { return converter_->progress(); }

private:
    std::shared_ptr<VCVideoConverter> converter_;
    const std::atomic<int64_t>& pollMs_;
    const std::function<void()> sourcesEnded_;
    std::atomic<bool> cancelled_ {false};
};

// Wraps a DVDStep. Its result is read as soon as its start() returns, so that call has to last as
// long as the tool does; a result other than Ok or Cancelled is passed on as a failure with the
// step's own words.
class ToolWork final : public BurnDVDWorkflowWork {
public:
    explicit ToolWork(std::shared_ptr<DVDStep> step)
        : step_(std::move(step))
    { }
    Result start(QString* error) override
    {
        step_->start();
        switch (step_->result()) {
        case DVDStep::Result::Ok:
            return Result::Ok;
        case DVDStep::Result::Cancelled:
            return Result::Cancelled;
        default:
            *error = step_->errorString();
            return Result::Failed;
        }
    }
    void cancel() override { step_->cancel(); }
    double progress() const override { return step_->progress(); }

private:
    std::shared_ptr<DVDStep> step_;
};

// Runs a short function on the workflow's thread. It has no cancel() or progress() of its own,
// which fits the zero weight such steps are queued with.
class BlockWork final : public BurnDVDWorkflowWork {
public:
    explicit BlockWork(std::function<bool(QString*)> block)
        : block_(std::move(block))
    { }
    Result start(QString* error) override { return block_(error) ? Result::Ok : Result::Failed; }

private:
    std::function<bool(QString*)> block_;
};

// A page made while the title converted: waits for it and moves its menu into place.
class AheadWork final : public BurnDVDWorkflowWork {
public:
    AheadWork(std::shared_ptr<DVDMenuAhead> ahead, size_t page, QString target)
        : ahead_(std::move(ahead))
        , page_(page)
        , target_(std::move(target))
    { }
    Result start(QString* error) override
    {
        // The lambda lets the wait end early when cancel() sets the flag. It may capture this
        // because takePage() is called and left within start().
        switch (ahead_->takePage(page_, target_, error, [this] { return cancelled_.load(); })) {
        case DVDMenuAhead::PageState::Made:
            return Result::Ok;
        case DVDMenuAhead::PageState::Failed:
            return Result::Failed;
        default:
            return Result::Cancelled;
        }
    }
    void cancel() override
    {
        cancelled_.store(true);
        // This stops the whole of the work ahead and not just this page, since cancel() takes no
        // page number.
        ahead_->cancel();
    }
    double progress() const override { return ahead_->pageProgress(page_); }

private:
    std::shared_ptr<DVDMenuAhead> ahead_;
    size_t page_;
    QString target_;
    std::atomic<bool> cancelled_ {false};
};

// Reports the burner's progress but runs the action it was given, which is runBurn() with its
// questions and retries.
class BurnWork final : public BurnDVDWorkflowWork {
public:
    BurnWork(std::shared_ptr<DVDBurn> burner, std::function<Result(QString*)> action)
        : burner_(std::move(burner))
        , action_(std::move(action))
    { }
    Result start(QString* error) override { return action_(error); }
    // A burn once begun runs to its end: cancelling it would spoil the disc.
    double progress() const override { return burner_->progress(); }

private:
    std::shared_ptr<DVDBurn> burner_;
    std::function<Result(QString*)> action_;
};

// A path that is not there counts as removed. Links are removed without being followed, which
// matters for the work folder: its title streams may be links to finished title files that have to
// survive.
bool removePath(const QString& path)
{
    std::error_code ec;
    fs::remove_all(fs::path(path.toStdString()), ec);
    return !ec;
}

// Looks at the path itself and not at what a link points to, so a link whose target is gone still
// counts as something in the way.
bool existsOrLink(const QString& path)
{
    std::error_code ec;
    return fs::symlink_status(fs::path(path.toStdString()), ec).type() != fs::file_type::not_found && !ec;
}

// Every file under root, with its size, relative to root.
std::map<std::string, uintmax_t> listing(const fs::path& root, std::error_code& ec)
{
    std::map<std::string, uintmax_t> files;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Only files are recorded, so empty folders play no part in the comparison moveFolder()
        // makes, and files are told apart by relative path and size, not by content.
        if (it->is_regular_file(ec)) {
            files[fs::relative(it->path(), root, ec).string()] = it->file_size(ec);
        }
    }
    return files;
}

// Copies a folder's tree; false with *error naming the file and the system's reason (a
// full disk says "No space left on device", not the library's "Input/output error").
bool copyTree(const fs::path& source, const fs::path& target, QString* error)
{
    std::error_code ec;
    fs::create_directory(target, ec);
    for (auto it = fs::recursive_directory_iterator(source, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path to = target / fs::relative(it->path(), source, ec);
        if (ec) {
            break;
        }
        // The iterator gives a folder before what lies in it, so the parent is there by the time
        // its files are copied.
        if (it->is_directory(ec)) {
            fs::create_directory(to, ec);
            continue;
        }
        const fm::CloneResult copied
            = fm::cloneOrCopyFile(QFile::decodeName(it->path().c_str()), QFile::decodeName(to.c_str()));
        if (!copied.ok()) {
            *error = QStringLiteral("%1: %2").arg(
                QFile::decodeName(to.c_str()), QString::fromLocal8Bit(std::strerror(copied.error)));
            return false;
        }
    }
    // Reached when walking the tree or making a folder failed; a failed file copy has already
    // returned above with the file's name.
    if (ec) {
        *error = QString::fromStdString(ec.message());
        return false;
    }
    return true;
}

// Moves a folder; across file systems: copies it beside the target under a hidden name,
// checks every file arrived whole, renames it into place and only then removes the
// source. On failure the source stays and nothing is left at the target.
// The folder a finished DVD folder or image goes into, made ready as a movie export's
// folder is (made with its parents when it is not there); empty when it is, else what
// stands in the way, naming the folder.
QString targetFolderProblem(const QString& target)
{
    const QString folder = QFileInfo(target).absolutePath();
    return fm::exporting::ExportWndLogic::folderProblem(fm::exporting::prepareExportFolder(folder), folder);
}

// A rename is tried first, as it is a single step within one file system. Only the error for
// crossing file systems leads on to the copy; any other is reported at once, with the source
// untouched.
bool moveFolder(const QString& from, const QString& to, QString* error)
{
    const fs::path source(from.toStdString());
    const fs::path target(to.toStdString());
    // Checked explicitly because a rename may quietly replace an empty folder of the same name.
    if (existsOrLink(to)) {
        *error = QStringLiteral("%1 already exists").arg(to);
        return false;
    }
    std::error_code ec;
    fs::rename(source, target, ec);
    if (!ec) {
        return true;
    }
    if (ec != std::errc::cross_device_link) {
        *error = QStringLiteral("%1 cannot be moved to %2: %3")
                     .arg(from, to, QString::fromStdString(ec.message()));
        return false;
    }
    // Beside the target, so that the last rename stays within one file system: for /Movies/Show
    // the copy grows in /Movies/.Show.part. A leftover of that name from an interrupted copy is
    // cleared first, or its files would upset the comparison.
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".part");
    fs::remove_all(partial, ec);
    ec.clear();
    QString copyError;
    const bool copied = copyTree(source, partial, &copyError);
    std::error_code listEc;
    const bool whole = copied && listing(source, listEc) == listing(partial, listEc) && !listEc;
    // The target is looked for again because a long copy leaves time for something else to appear
    // there.
    if (!whole || existsOrLink(to)) {
        fs::remove_all(partial, listEc);
        *error = QStringLiteral("%1 could not be copied whole to %2%3")
                     .arg(from, to, copyError.isEmpty() ? QString() : QStringLiteral(": ") + copyError);
        return false;
    }
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove_all(partial, listEc);
        *error
            = QStringLiteral("%1 cannot be put in place: %2").arg(to, QString::fromStdString(ec.message()));
        return false;
    }
    // Failing to remove the source does not fail the move: the target is already complete and in
    // place.
    fs::remove_all(source, ec);
    return true;
}

} // namespace

// --- BurnDVDWorkflowItem ---

BurnDVDWorkflowItem::BurnDVDWorkflowItem(
    QString name, std::shared_ptr<BurnDVDWorkflowWork> work, double weight, bool canCancel)
    : name_(std::move(name))
    , work_(std::move(work))
    , weight_(weight)
    , canCancel_(canCancel)
{ }

Result BurnDVDWorkflowItem::start(QString* error)
{
    // An item cancelled while it waited in the queue does not start its work.
    if (cancelled_.load()) {
        return Result::Cancelled;
    }
    return work_->start(error);
}

void BurnDVDWorkflowItem::cancel()
{
    // An item that cannot be cancelled ignores the call altogether, flag included. That is why the
    // final step still runs after BurnDVDWorkflow::cancel() has gone through the whole list.
    if (canCancel_) {
        cancelled_.store(true);
        work_->cancel();
    }
}

double BurnDVDWorkflowItem::progress() const
{
    // In the queue's weight units, not a fraction: half of a step weighing 400 gives 200. The
    // clamp keeps a work that reports outside 0 to 1 from counting for more than its weight.
    return std::clamp(work_->progress(), 0.0, 1.0) * weight_;
}

// --- BurnDVDWorkflow ---

BurnDVDWorkflow::BurnDVDWorkflow() = default;
BurnDVDWorkflow::~BurnDVDWorkflow() = default;

void BurnDVDWorkflow::setPollIntervals(std::chrono::milliseconds converter, std::chrono::milliseconds sheet)
{
    converterPollMs_.store(converter.count());
    sheetPollMs_.store(sheet.count());
}

// How often a piece has to be played to cover the menu, rounded up: a 30 s menu with a 12 s piece
// needs ceil(2.5) = 3. A piece longer than the menu counts as the menu's length and gives 1. When
// either lasts half a second or less the answer is 0 and the menu gets no music, which also keeps
// the division away from zero.
int BurnDVDWorkflow::musicRepeatCount(double menuSeconds, double pieceSeconds)
{
    const double p = std::min(menuSeconds, pieceSeconds);
    if (p <= 0.5) {
        return 0;
    }
    return static_cast<int>(std::ceil(menuSeconds / p));
}

std::shared_ptr<VCVideoConverter> BurnDVDWorkflow::convertMovies(
    const VCVideoConverter::SourceList& movies, const QString& path) const
{
    // Depends on the project burn() has stored; without one the converter gets a default format.
    const auto project = dvd();
    return makeConverter(
        movies, path, project ? dvdext::dvdVideoFormat(*project) : LMFFMovieFileOutputFormat {});
}

std::shared_ptr<VCVideoConverter> BurnDVDWorkflow::makeConverter(
    const VCVideoConverter::SourceList& movies, const QString& path, const LMFFMovieFileOutputFormat& format)
{
    auto converter = VCVideoConverter::create();
    converter->setMovies(movies);
    converter->setPath(path);
    // Clears an earlier file at this path before the converter writes there. If the path is a
    // link, only the link goes.
    QFile::remove(path);
    converter->setMovieOutputFormat(format);
    return converter;
}

VCVideoConverter::SourceList BurnDVDWorkflow::menuMusicLoop(const DVDMenu& page)
{
    const auto music = std::dynamic_pointer_cast<VCMovie>(page.music());
    if (!music) {
        return {};
    }
    // A separate movie object over the same media, with the trim and fades copied, so the
    // converter is not handed the page's own music object.
    auto piece = std::make_shared<VCMovie>();
    piece->setMovie(music->ffmovie());
    piece->setFadeIn(music->fadeIn());
    piece->setFadeOut(music->fadeOut());
    piece->setTrimStart(music->trimStart());
    piece->setTrimStop(music->trimStop());
    const int copies
        = musicRepeatCount(page.duration(), lm_ff_time_to_double(std::max<fftime>(piece->trimDuration(), 0)));
    // The list repeats one shared piece, so its trim and fades apply in each round. With a count
    // of 0 the list is empty, and burn() then queues no music steps.
    return VCVideoConverter::SourceList(static_cast<size_t>(std::max(copies, 0)), piece);
}

void BurnDVDWorkflow::addStep(
    const QString& name, std::shared_ptr<BurnDVDWorkflowWork> work, double weight, bool canCancel)
{
    works_.update([&](auto& list) {
        list.push_back(std::make_shared<BurnDVDWorkflowItem>(name, std::move(work), weight, canCancel));
    });
}

void BurnDVDWorkflow::addConverterStep(const QString& name,
    const std::shared_ptr<VCVideoConverter>& converter, double weight, std::function<void()> sourcesEnded)
{
    addStep(
        name, std::make_shared<ConverterWork>(converter, converterPollMs_, std::move(sourcesEnded)), weight);
}

void BurnDVDWorkflow::addBlockStep(const QString& name, std::function<bool(QString*)> block)
{
    addStep(name, std::make_shared<BlockWork>(std::move(block)), 0.0);
}

// Prepares a build without running it. False means it was refused; the queue then holds just the
// final step, and start() still has to be called, since it reports the reason and tells the
// delegate.
bool BurnDVDWorkflow::burn(const std::shared_ptr<DVDLibrary>& project, const QString& name,
    const QString& work, const QString& folder, const QString& iso, const std::shared_ptr<DVDBurn>& burner)
{
    dvd_.set(project);
    burnSuccess_.store(false);
    folderTarget_.set(folder);
    isoTarget_.set(iso);
    works_.set({});
    progressComplete_.store(0.0);
    totalProgress_.store(0.0);
    zeroProgress_.store(0.0);

    // The time in the name keeps builds begun at different times in separate folders under the
    // same work path.
    const QString folderPath = work + QString::asprintf("/%f", DVDBurn::referenceTimeNow());
    workFolder_.set(folderPath);
    // Keeps the reason for start() to report and queues the final step alone, not cancellable, so
    // a refused build ends the same way as any other.
    const auto refuse = [&](const QString& why) {
        prepareError_.set(why);
        addStep(kFinalStep, std::make_shared<BlockWork>([this](QString*) {
            runFinalStep();
            return true;
        }),
            0.0, false);
        return false;
    };
    if (!project) {
        return refuse(QStringLiteral("There is no DVD project."));
    }
    // With an empty work path the folder would come out directly under the root. Clearing
    // workFolder_ also makes runFinalStep() return before it removes anything.
    if (work.isEmpty() || !QDir::isAbsolutePath(work)) {
        // Never a folder beside the file system's root or the current one.
        workFolder_.set(QString());
        return refuse(QStringLiteral("There is no work folder for the DVD."));
    }
    // Both targets are checked, and their parent folders made, before any conversion, so a target
    // that cannot be used is found out before the long work and not after it.
    for (const QString& target : {folder, iso}) {
        if (!target.isEmpty() && existsOrLink(target)) {
            // Never replaced: it may be the person's own folder.
            return refuse(QStringLiteral("%1 already exists.").arg(target));
        }
        if (!target.isEmpty()) {
            if (const QString problem = targetFolderProblem(target); !problem.isEmpty()) {
                return refuse(problem);
            }
        }
    }
    removePath(folderPath);
    // The folder is looked at as well as asked for, since everything that follows writes into it.
    if (!FileManagerExtention::createDirectoryAtPathIfCan(folderPath) || !QFileInfo(folderPath).isDir()) {
        return refuse(QStringLiteral("The work folder %1 cannot be made.").arg(folderPath));
    }

    QStringList streams;
    const auto titles = project->titles();
    for (size_t n = 0; n < titles.size(); ++n) {
        // Numbered by the title's place in the project, from title0.dvd. The author step is handed
        // the project and the folder but not this list, which only serves to remove the streams
        // later.
        const QString path = folderPath + QString::asprintf("/title%ld.dvd", static_cast<long>(n));
        streams << path;
        // A title of another type gives null here; it then has neither a finished file nor movies
        // and ends up with the empty movie below.
        const auto title = std::dynamic_pointer_cast<DVDTitleData>(titles[n]);
        const QString finished = title ? title->outputTitleFile() : QString();
        if (!finished.isEmpty() && QFileInfo(finished).isFile()) {
            removePath(path);
            // A title that is already converted is linked into the work folder instead of copied
            // or converted again. If the link cannot be made, the title is converted below like
            // the others.
            if (QFile::link(QFileInfo(finished).absoluteFilePath(), path)) {
                // A linked title has no step, so its size goes into the total and the zero
                // progress alike and cancels out in progress(). It still raises the shares taken
                // from the total: 2000 MiB of linked titles give an author step weighing 60
                // instead of 0.
                const double mib = static_cast<double>(QFileInfo(finished).size()) / kMiB;
                totalProgress_.store(totalProgress_.load() + mib);
                zeroProgress_.store(zeroProgress_.load() + mib);
                continue;
            }
        }
        VCVideoConverter::SourceList movies;
        if (title) {
            for (const auto& movie : title->vcmovies()) {
                movies.push_back(movie);
            }
        }
        // A title without movies still gets a stream, made from an empty movie with a set end, so
        // that each title of the project has its file under its own number.
        if (movies.empty()) {
            auto empty = std::make_shared<VCMovie>();
            empty->setMovie(LMFFMovie::create());
            empty->setTrimStop(lm_default_time_base());
            movies.push_back(empty);
        }
        const auto converter = convertMovies(movies, path);
        const double weight = static_cast<double>(contentLength(movies));
        addConverterStep(kTitleStep, converter, weight);
        totalProgress_.store(totalProgress_.load() + weight);
    }

    const auto pages = project->menus();
    // Pages made while the title converted are taken as they are, when they are this
    // project's pages.
    const auto ahead = ahead_.get();
    // The page list has to match in order as well, because a page is taken from the work ahead by
    // its index.
    const bool madeAhead = ahead && ahead->project() == project && ahead->pages() == pages;
    for (size_t n = 0; n < pages.size(); ++n) {
        const auto& page = pages[n];
        auto video = std::make_shared<DVDMenuVideo>();
        video->setMenu(page);
        video->setPictureSize(project->dvdVideoSize().toSize());

        const QString musicPath
            = folderPath + QString::asprintf("/menu-music-temp-%ld.dvd", static_cast<long>(n));
        const QString tempPath = folderPath + QString::asprintf("/menu-temp-%ld.dvd", static_cast<long>(n));
        const QString menuPath = folderPath + QString::asprintf("/menu%ld.dvd", static_cast<long>(n));

        // A page made ahead is taken finished, so there is no music to convert for it here.
        const VCVideoConverter::SourceList loop
            = madeAhead ? VCVideoConverter::SourceList {} : menuMusicLoop(*page);
        if (!loop.empty()) {
            const auto converter = convertMovies(loop, musicPath);
            // Ten percent of the looped length: three rounds of a 12 s piece weigh 3.6 s of title.
            const double weight = kMusicShare * static_cast<double>(contentLength(loop));
            addConverterStep(kMusicStep, converter, weight);
            totalProgress_.store(totalProgress_.load() + weight);
            // The converted music can only be opened once the step before has written it, so it is
            // attached when this step runs and not while the queue is built. It has to stay ahead
            // of the menu video step, which draws from the same video object.
            addBlockStep(kMusicSetStep, [video, musicPath](QString* error) {
                auto converted = LMSegmentMovie::movieWithPath<VCMovie>(musicPath);
                if (!converted) {
                    *error = QStringLiteral("the menu music %1 cannot be opened").arg(musicPath);
                    return false;
                }
                video->setAudioMovie(converted);
                return true;
            });
        }

        const VCVideoConverter::SourceList menuMovies = video->vcmovies();
        streams << menuPath;
        const double weight = kMenuVideoFactor * static_cast<double>(contentLength(menuMovies));
        if (madeAhead) {
            // Made with its buttons while the title converted: only taken here.
            const double made = (1.0 + kMenuStepShare) * weight;
            // One step stands for two, so it carries the weight of both: a 30 s page has 90 s for
            // the video and 3.6 s for the buttons, 93.6 s together.
            addStep(kMenuVideoStep, std::make_shared<AheadWork>(ahead, n, menuPath), made);
            totalProgress_.store(totalProgress_.load() + made);
        } else {
            auto menuStep = std::make_shared<DVDMenuMake>();
            // Takes the converted menu at tempPath and writes the finished one to menuPath, so it
            // is queued after the conversion that makes tempPath.
            menuStep->makeMenu(page, menuPath, tempPath, folderPath);
            // A page held up past the bound stays counted as work under way.
            addConverterStep(kMenuVideoStep, convertMovies(menuMovies, tempPath), weight,
                [video] { video->waitUntilIdle(DVDMenuVideo::kEndWait); });
            totalProgress_.store(totalProgress_.load() + weight);
            addStep(kMenuStep, std::make_shared<ToolWork>(menuStep), kMenuStepShare * weight);
            totalProgress_.store(totalProgress_.load() + kMenuStepShare * weight);
        }
        // Files that were not made, as for a page without music or one made ahead, are no error:
        // the result of the removal is not looked at.
        addBlockStep(kMenuCleanStep, [tempPath, musicPath](QString*) {
            QFile::remove(tempPath);
            QFile::remove(musicPath);
            return true;
        });
    }

    // Taken before the author step is added, so authoring and imaging get the same weight, each 3%
    // of the titles and menus.
    const double w = kAuthorShare * totalProgress_.load();
    auto author = std::make_shared<DVDFSMake>();
    author->dvd(project, folderPath);
    addStep(kAuthorStep, std::make_shared<ToolWork>(author), w);
    totalProgress_.store(totalProgress_.load() + w);
    // Has to follow the author step, which reads these streams. It frees their room before the
    // image is made, and where a title was linked only the link goes.
    addBlockStep(kStreamCleanStep, [streams](QString*) {
        for (const QString& path : streams) {
            QFile::remove(path);
        }
        return true;
    });

    // Burning needs the image too, even when the person asked for no ISO file; it then stays in
    // the work folder and is removed with it.
    if (!iso.isEmpty() || burner) {
        auto image = std::make_shared<DVDImageMake>();
        image->volume(name, folderPath);
        addStep(kImageStep, std::make_shared<ToolWork>(image), w);
        totalProgress_.store(totalProgress_.load() + w);
    }

    if (burner) {
        // The burn weighs as much as everything before it, which gives it about the second half of
        // the bar: 1060 units so far become 2120.
        const double t = totalProgress_.load();
        burner->prepareForBurn();
        const QString image = folderPath + QStringLiteral("/dvd.iso");
        addStep(kBurnStep,
            std::make_shared<BurnWork>(
                burner, [this, burner, image](QString* error) { return runBurn(*burner, image, error); }),
            t, false);
        totalProgress_.store(totalProgress_.load() + t);
    }

    // Stays last and cannot be cancelled: start() picks it out by its position, and it is what
    // clears the work folder.
    addStep(kFinalStep, std::make_shared<BlockWork>([this](QString*) {
        runFinalStep();
        return true;
    }),
        0.0, false);
    return true;
}

QStringList BurnDVDWorkflow::stepNames() const
{
    QStringList names;
    for (const auto& item : works_.get()) {
        names << item->name();
    }
    return names;
}

QString BurnDVDWorkflow::currentStepName() const
{
    const auto list = works_.get();
    // current_ is -1 once start() has gone through the list, and the range check turns that into
    // an empty name.
    const int now = current_.load();
    return now >= 0 && now < static_cast<int>(list.size()) ? list[static_cast<size_t>(now)]->name()
                                                           : QString();
}

void BurnDVDWorkflow::fail(const QString& step, const QString& why)
{
    qWarning().noquote() << "BurnDVDWorkflow: failed:" << step << why;
    // The tools say little of a full disk ("Error 0 -- Success -- writing data",
    // "Input/output error"): the disk where the step wrote is asked.
    QStringList written;
    // The final step writes beside the targets, and the burn writes to a disc, so no disk is asked
    // for it. Every other step, and a refusal with its empty name, is checked against the work
    // folder.
    if (step == kFinalStep) {
        for (const QString& target : {folderTarget_.get(), isoTarget_.get()}) {
            if (!target.isEmpty()) {
                written << QFileInfo(target).absolutePath();
            }
        }
    } else if (step != kBurnStep) {
        written << workFolder_.get();
    }
    const QString full = KeptExports::diskFullReason(written);
    failedStep_.set(step);
    // A full disk is named first and the tool's own words follow in brackets on the next line.
    errorString_.set(full.isEmpty() ? why : full + QStringLiteral("\n(") + why + QLatin1Char(')'));
    outcome_.store(Outcome::Failed);
}

int BurnDVDWorkflow::ask(const fm::AskRequest& request) const
{
    // Without an asker the text is logged and -1 returned, which matches no button. A question
    // such as erasing a disc is therefore never taken as answered with yes.
    fm::Asker* asker = services_.get().asker;
    if (!asker) {
        qCInfo(fmLog).noquote() << "BurnDVDWorkflow:" << request.message << request.informative;
        return -1;
    }
    // The workflow's thread waits here until the person has answered.
    return onGuiThread([asker, request] { return asker->ask(request); });
}

void BurnDVDWorkflow::start()
{
    const auto list = works_.get();
    const QString refused = prepareError_.get();
    if (!refused.isEmpty()) {
        // Refused before any step ran: the reason alone is said.
        fail(QString(), refused);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& item = list[i];
        current_.store(static_cast<int>(i));
        const bool last = i + 1 == list.size();
        const bool stopped = outcome_.load() == Outcome::Failed || cancelled_.load();
        // After a failure or a cancel the loop goes on without running the steps, up to the last,
        // which cleans up.
        if (!stopped || last) {
            QString error;
            // A step that throws (no memory, no thread) fails with its reason; the last
            // step, which cleans up, still runs.
            Result result = Result::Failed;
            fm::runCatching(
                [&] { result = item->start(&error); }, [&](const QString& reason) { error = reason; });
            // The first failure is kept: one that a later step returns does not replace its step
            // name and reason.
            if (result == Result::Failed && outcome_.load() != Outcome::Failed) {
                fail(item->name(), error.isEmpty() ? QStringLiteral("unknown error") : error);
            } else if (result == Result::Cancelled) {
                // A step can end the build by itself, as when the person declines to erase the
                // disc; setting the flag makes the loop skip what follows.
                cancelled_.store(true);
            }
        }
        // Counted for skipped steps too, so the sum reaches the full weight at the end of the
        // loop.
        progressComplete_.store(progressComplete_.load() + item->weight());
    }
    current_.store(-1);
    // A failure already recorded, also one the final step reported through fail(), wins over a
    // cancel.
    if (outcome_.load() == Outcome::NotRun) {
        outcome_.store(cancelled_.load() ? Outcome::Cancelled : Outcome::Succeeded);
    }
    // Set before the panel below, so progress() reads 1 while the person is still reading it.
    finished_.store(true);
    const QString failedStep = failedStep_.get();
    // Burn and final step failures are left out because runBurn() and runFinalStep() deal with
    // telling the person themselves.
    if (outcome_.load() == Outcome::Failed && failedStep != kBurnStep && failedStep != kFinalStep
        && !services_.get().callerReportsFailure) {
        ask(fm::AskRequest {QStringLiteral("The DVD could not be made."),
            failedStep.isEmpty() ? errorString_.get()
                                 : QStringLiteral("%1: %2").arg(failedStep, errorString_.get()),
            {QStringLiteral("OK")}, fm::AskStyle::Critical});
    }
    // Called on the thread that ran start(), as the last thing done with this object here.
    if (BurnDVDWorkflowDelegate* delegate = delegate_.load()) {
        delegate->burnWorkflowFinished(this);
    }
}

void BurnDVDWorkflow::cancel()
{
    // The flag comes first, so the loop in start() begins no further step while the items are
    // being told.
    cancelled_.store(true);
    const auto list = works_.get();
    for (const auto& item : list) {
        item->cancel();
    }
    const int now = current_.load();
    if (now >= 0 && now < static_cast<int>(list.size())) {
        // The running step is told a second time, so a work's cancel() has to bear repeated calls.
        list[static_cast<size_t>(now)]->cancel();
    }
}

double BurnDVDWorkflow::progress() const
{
    double value = 1.0;
    if (!finished_.load()) {
        const auto list = works_.get();
        const int now = current_.load();
        const double running = now >= 0 && now < static_cast<int>(list.size())
            ? list[static_cast<size_t>(now)]->progress()
            : 0.0;
        // Linked titles are taken out again, as no step stands for them. With a title of 100 done
        // and an author step of 3 half done, the value is 101.5 / 103, about 0.985. The floor of 1
        // keeps an empty queue from dividing by zero.
        const double divisor = std::max(totalProgress_.load() - zeroProgress_.load(), 1.0);
        value = std::clamp((running + progressComplete_.load()) / divisor, 0.0, 1.0);
    }
    // Never back: a step's own measure may end a little short of its weight.
    double shown = shownProgress_.load();
    // Raises the stored maximum without a lock. When another thread changes it first, the exchange
    // reloads shown and the loop ends as soon as the stored value is no longer smaller.
    while (value > shown && !shownProgress_.compare_exchange_weak(shown, value)) { }
    return std::max(value, shown);
}

Result BurnDVDWorkflow::runBurn(DVDBurn& burner, const QString& image, QString* error)
{
    const int64_t size = QFileInfo(image).size();
    burner.refreshMedia();
    // The room has to be larger than the image; an exact fit is turned down as well.
    if (!(burner.mediaWritableSpace() > size)) {
        ask(fm::AskRequest {QStringLiteral("DVD Disc space is not enough."),
            QStringLiteral("you can remove some video and try again."), {QStringLiteral("OK")}});
        *error = QStringLiteral("DVD Disc space is not enough.");
        return Result::Failed;
    }
    // Each round is one attempt to burn; only the Retry button leads to another.
    for (;;) {
        if (burner.mediaHoldsData() && !burner.overwriteConfirmed()) {
            const bool erase = ask(fm::AskRequest {QStringLiteral("The disc in the burner holds data."),
                                   QStringLiteral("Burning the DVD erases everything on it."),
                                   {QStringLiteral("Erase and Burn"), QStringLiteral("Cancel")}})
                == 0;
            // Anything but the first button, a missing asker included, leaves the disc alone and
            // ends the build as cancelled, not failed.
            if (!erase) {
                return Result::Cancelled;
            }
            burner.setOverwriteConfirmed(true);
        }
        const bool begun = burner.burnISOPath(image);
        qCInfo(fmLog).noquote() << "BurnDVDWorkflow: burn.status" << burner.statusText();
        // Only a burn that began and then failed offers a retry. One that did not begin goes on to
        // the final check below, where isFinished() decides.
        if (begun && burner.isFailed()) {
            const QString why = burner.errorString();
            burner.prepareForBurn();
            // Another disc may come in: its data is not erased on the strength of this one.
            burner.setOverwriteConfirmed(false);
            qWarning().noquote() << QStringLiteral("failed:%1").arg(why);
            fm::AlertSheet* sheet = services_.get().sheet;
            if (!sheet) {
                *error = why;
                return Result::Failed;
            }
            // Lies outside the button numbers and differs from the -1 that ask() uses, so it can
            // only mean that the sheet is still open.
            constexpr int kNoAnswer = -2;
            auto answer = std::make_shared<std::atomic<int>>(kNoAnswer);
            const fm::AskRequest request {QStringLiteral("Burn Failed"),
                QStringLiteral(
                    "It maybe caused by the DVD Disc or the DVD Driver. You can insert a blank disc and "
                    "try again."),
                {QStringLiteral("Retry"), QStringLiteral("Cancel")}, fm::AskStyle::Critical};
            // The sheet is touched on the GUI thread alone, and the answer comes back through the
            // shared atomic. The queued calls hold a plain pointer, so the sheet has to outlive
            // them.
            fm::dispatch::mainQueue([sheet, request, answer] {
                sheet->begin(request, [answer](int chosen) { answer->store(chosen); });
                // Retry starts out disabled, matching lastEnabled below; the loop enables it once
                // a fitting disc is in.
                sheet->setButtonEnabled(0, false);
            });
            bool lastEnabled = false;
            while (answer->load() == kNoAnswer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(sheetPollMs_.load()));
                burner.refreshMedia();
                // Stricter than the first attempt: the disc has to be blank here, while a disc
                // with data could be confirmed for erasing before.
                const bool ready = burner.mediaIsBlank() && burner.mediaWritableSpace() > size;
                // The GUI thread is only bothered when the state changes, not at every poll.
                if (ready != lastEnabled) {
                    lastEnabled = ready;
                    fm::dispatch::mainQueue([sheet, ready] { sheet->setButtonEnabled(0, ready); });
                }
            }
            if (answer->load() == 0) {
                continue;
            }
            *error = why;
            return Result::Failed;
        }
        burnSuccess_.store(burner.isFinished());
        ask(fm::AskRequest {
            burnSuccess_.load() ? QStringLiteral("DVD Burn Success") : QStringLiteral("DVD Burn Failed"),
            QString(), {QStringLiteral("OK")},
            burnSuccess_.load() ? fm::AskStyle::Informational : fm::AskStyle::Critical});
        if (!burnSuccess_.load()) {
            *error = burner.errorString();
            return Result::Failed;
        }
        return Result::Ok;
    }
}

void BurnDVDWorkflow::runFinalStep()
{
    const QString work = workFolder_.get();
    if (work.isEmpty()) {
        return; // nothing was made
    }
    const QString media = work + QStringLiteral("/dvd.dvdmedia");
    const QString image = work + QStringLiteral("/dvd.iso");
    const QString folder = folderTarget_.get();
    const QString iso = isoTarget_.get();
    bool keepWork = false;
    QStringList written;
    // Targets are filled only by a build without failure or cancel. A failed or declined burn
    // counts among these, so the folder and image made before it are then removed with the work
    // folder.
    if (outcome_.load() != Outcome::Failed && !cancelled_.load() && prepareError_.get().isEmpty()) {
        QString error;
        // The targets' folder was ready when the build began; removed since, it is made
        // again.
        for (const QString& target : {folder, iso}) {
            if (!target.isEmpty() && !keepWork) {
                if (const QString problem = targetFolderProblem(target); !problem.isEmpty()) {
                    keepWork = true;
                    fail(kFinalStep, problem);
                }
            }
        }
        if (!folder.isEmpty() && !keepWork) {
            // The folder goes first. If it fails, the image is not moved either and both are
            // handed to keepOne() below; if only the image fails, the folder stays where it was
            // put.
            if (moveFolder(media, folder, &error)) {
                written << folder;
            } else {
                keepWork = true;
                fail(kFinalStep, error);
            }
        }
        if (!iso.isEmpty() && !keepWork) {
            if (VCFileMove::moveItemAtPath(image, iso, &error)) {
                written << iso;
            } else {
                keepWork = true;
                fail(kFinalStep, error);
            }
        }
        writtenTargets_.set(written);
    }
    if (keepWork) {
        // The work folder lies in the temporary folder, which the next launch empties:
        // what was made and not put in place is kept where nothing empties it, or the
        // person is told that it is gone.
        QStringList kept;
        QStringList lost;
        // Skips what was not asked for, what already reached its target and what was never made.
        // With the folder in place and the image refused, only the image is kept.
        const auto keepOne = [&](const QString& made, const QString& target) {
            if (target.isEmpty() || written.contains(target) || !QFileInfo::exists(made)) {
                return;
            }
            QString why;
            const QString at = KeptExports::keep(made, QFileInfo(target).fileName(), &why);
            if (at.isEmpty()) {
                lost << why;
            } else {
                kept << at;
            }
        };
        keepOne(media, folder);
        keepOne(image, iso);
        // Begins with the reason fail() stored, and the lines about what was kept or lost are
        // added to it, so the panel and later readers of errorString_ get the same text.
        QString said = errorString_.get();
        if (!kept.isEmpty()) {
            said += QStringLiteral("\nIt is kept at %1.").arg(kept.join(QStringLiteral(" and ")));
        }
        if (!lost.isEmpty()) {
            said += QStringLiteral("\nWhat was made could not be kept (%1) and is gone.")
                        .arg(lost.join(QStringLiteral("; ")));
        }
        errorString_.set(said);
        if (!services_.get().callerReportsFailure) {
            ask(fm::AskRequest {QStringLiteral("The DVD was made but could not be put in its place."),
                errorString_.get(), {QStringLiteral("OK")}});
        }
        // The panel has told where it is; the failure needs no second one.
        failedStep_.set(kFinalStep);
    }
    // Has to come after the keeping above, which works on these same paths. What was moved away
    // already is no error for removePath().
    removePath(media);
    removePath(image);
    // Takes along whatever skipped or broken steps left behind. Converter steps return only after
    // their run thread has ended, so none of them is still writing here.
    removePath(work);
}
