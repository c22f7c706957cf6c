#include "Fenmoor/Source/Convert/dvd/DVDMenuAhead.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"
#include "Fenmoor/Source/Convert/VCMovie.h"
#include "Fenmoor/Source/Convert/dvd/BurnDVDWorkflow.h"
#include "Fenmoor/Source/Convert/dvd/DVDMenuVideo.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleData.h"
#include "Fenmoor/Source/Convert/dvd/DVDTitleRoad.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuMake.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ExceptionReason.h"
#include "platform/foundation/WorkUnderWay.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace {

// Below the title's threads, as the preview's work done ahead.
void lowerThisThread()
{
    fm::dispatch::nameThisThread("dvd menu");
    fm::dispatch::lowerThisThread(fm::dispatch::kAheadNice);
}

} // namespace

std::shared_ptr<DVDMenuAhead> DVDMenuAhead::create(const std::shared_ptr<DVDLibrary>& project,
    const std::shared_ptr<DVDTitleData>& title, const LMFFMovieFileOutputFormat& format,
    const QString& folder)
{
    return std::shared_ptr<DVDMenuAhead>(new DVDMenuAhead(project, title, format, folder));
}

DVDMenuAhead::DVDMenuAhead(const std::shared_ptr<DVDLibrary>& project,
    const std::shared_ptr<DVDTitleData>& title, const LMFFMovieFileOutputFormat& format,
    const QString& folder)
    : project_(project)
    , title_(title)
    , format_(format)
    , folder_(folder)
    , pages_(project ? project->menus() : std::vector<std::shared_ptr<DVDMenu>> {})
    , progress_(std::vector<double>(pages_.size(), 0.0))
    , states_(pages_.size(), PageState::Waiting)
    , paths_(pages_.size())
{ }

DVDMenuAhead::~DVDMenuAhead()
{
    removeFolder();
}

void DVDMenuAhead::start()
{
    if (started_.exchange(true)) {
        return;
    }
    try {
        fm::startWorkThread([self = shared_from_this(), ended = threadEnded_]() mutable {
            self->run();
            // The last owner may be this thread: the object goes here, before the making
            // counts as idle.
            self.reset();
            ended->store(true);
        });
    } catch (const std::system_error& e) {
        fail(BurnDVDWorkflow::kMenuVideoStep,
            QStringLiteral("no thread could be started for the menus: ") + QString::fromLocal8Bit(e.what()));
        end(false);
        threadEnded_->store(true);
    }
}

void DVDMenuAhead::cancel()
{
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true);
        if (finished_.load()) {
            // Made, and not wanted any more.
            removeFolder();
        }
    }
    if (title_) {
        if (const auto road = title_->road()) {
            road->close();
        }
    }
    if (const auto converter = running_.get()) {
        converter->cancel();
    }
    if (const auto step = runningStep_.get()) {
        step->cancel();
    }
    changed_.notify_all();
}

void DVDMenuAhead::run()
{
    lowerThisThread();
    bool ok = false;
    // Nothing leaves the thread: what stops the making fails it with its reason.
    fm::runCatching([&] { ok = makePages(); },
        [this](const QString& reason) { fail(BurnDVDWorkflow::kMenuVideoStep, reason); });
    end(ok && !failed_.load());
}

bool DVDMenuAhead::makePages()
{
    const auto road = title_ ? title_->road() : nullptr;
    bool ok = !folder_.isEmpty() && FileManagerExtention::createDirectoryAtPathIfCan(folder_)
        && QFileInfo(folder_).isDir();
    if (!ok) {
        fail(BurnDVDWorkflow::kMenuVideoStep, QStringLiteral("The folder %1 cannot be made.").arg(folder_));
    }
    for (size_t n = 0; ok && n < pages_.size(); ++n) {
        const auto& page = pages_[n];
        auto video = std::make_shared<DVDMenuVideo>();
        video->setMenu(page);
        video->setPictureSize(project_->dvdVideoSize().toSize());
        const QString musicPath = folder_ + QString::asprintf("/menu-music-%ld.dvd", static_cast<long>(n));
        const QString videoPath = folder_ + QString::asprintf("/menu-%ld.dvd", static_cast<long>(n));

        const VCVideoConverter::SourceList music = BurnDVDWorkflow::menuMusicLoop(*page);
        if (!music.empty()) {
            ok = convert(music, musicPath, n, BurnDVDWorkflow::kMusicStep);
            auto converted = ok ? LMSegmentMovie::movieWithPath<VCMovie>(musicPath) : nullptr;
            if (ok && !converted) {
                fail(BurnDVDWorkflow::kMusicSetStep,
                    QStringLiteral("the menu music %1 cannot be opened").arg(musicPath));
                ok = false;
            }
            video->setAudioMovie(converted);
        }
        // The page's encoder starts with the title's frames, so that it never waits on a
        // title that has not begun drawing (its sound is made first).
        ok = ok && (!road || road->waitForFirstFrame()) && !cancelled_.load();
        ok = ok && convert(video->vcmovies(), videoPath, n, BurnDVDWorkflow::kMenuVideoStep, video);
        QFile::remove(musicPath);
        // Its buttons too, so that after the title only the disc is authored.
        const QString menuPath = folder_ + QString::asprintf("/menu-buttons-%ld.dvd", static_cast<long>(n));
        ok = ok && putButtons(page, videoPath, menuPath);
        QFile::remove(videoPath);
        if (ok) {
            setState(n, PageState::Made, menuPath);
        }
    }
    return ok;
}

void DVDMenuAhead::end(bool ok)
{
    // Told before the making counts as finished, so that a caller who waits for the end
    // has heard of the failure.
    if (failed_.load()) {
        if (const auto handler = failureHandler_.get()) {
            handler();
        }
    }
    const PageState end = failed_.load() ? PageState::Failed : PageState::Cancelled;
    {
        std::lock_guard lock(mutex_);
        for (PageState& state : states_) {
            if (state == PageState::Waiting) {
                state = end;
            }
        }
        if (!ok || cancelled_.load()) {
            removeFolder();
        }
        finished_.store(true);
    }
    changed_.notify_all();
}

bool DVDMenuAhead::convert(const VCVideoConverter::SourceList& movies, const QString& path, size_t page,
    const QString& step, const std::shared_ptr<DVDMenuVideo>& drawing)
{
    if (cancelled_.load()) {
        return false;
    }
    auto converter = BurnDVDWorkflow::makeConverter(movies, path, format_);
    running_.set(converter);
    if (cancelled_.load()) {
        running_.set(nullptr);
        return false;
    }
    converter->startConvert();
    // The converter is finished once its end has reached the GUI thread; its own thread
    // has put the file in place (or removed it) before.
    while (!converter->isFinished() && !converter->isCanceled() && !converter->isFailed()) {
        progress_.update([&](std::vector<double>& list) { list[page] = converter->progress(); });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(pollMs_.load()), [&] { return cancelled_.load(); });
    }
    // A cancelled run removes its partial video on its own thread: the making is over only
    // once that is done.
    while (converter->isRunThreadActive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    running_.set(nullptr);
    bool ok = false;
    if (converter->isFailed()) {
        fail(step, converter->errorString()); // closes the title's road: a slot waiting there wakes
    } else if (!converter->isCanceled() && !cancelled_.load()) {
        progress_.update([&](std::vector<double>& list) { list[page] = 1.0; });
        ok = true;
    }
    // A stopped converter does not flush its source: the pages it had asked for are
    // dropped on the page's threads, and the one being drawn ends there. The making (and
    // so the export) is over once nothing draws any more, or once the bound has passed: a
    // page held up (a slot's read that does not return) is still counted as work under
    // way, which the program's end waits for.
    if (drawing && !drawing->waitUntilIdle(std::chrono::milliseconds(pagesEndWaitMs_.load()))) {
        qWarning().noquote() << "DVDMenuAhead: the making of page" << page + 1
                             << "ends while a page is still being drawn";
    }
    return ok;
}

bool DVDMenuAhead::putButtons(const std::shared_ptr<DVDMenu>& page, const QString& video, const QString& path)
{
    if (cancelled_.load()) {
        return false;
    }
    auto buttons = std::make_shared<DVDMenuMake>();
    buttons->makeMenu(page, path, video, folder_);
    runningStep_.set(buttons);
    if (cancelled_.load()) {
        buttons->cancel();
    }
    buttons->start();
    runningStep_.set(nullptr);
    switch (buttons->result()) {
    case DVDStep::Result::Ok:
        return !cancelled_.load();
    case DVDStep::Result::Failed:
        fail(BurnDVDWorkflow::kMenuStep, buttons->errorString());
        return false;
    default:
        return false;
    }
}

void DVDMenuAhead::fail(const QString& step, const QString& why)
{
    if (failed_.exchange(true)) {
        return;
    }
    qWarning().noquote() << "DVDMenuAhead: failed:" << step << why;
    failedStep_.set(step);
    errorString_.set(why.isEmpty() ? QStringLiteral("unknown error") : why);
    if (title_) {
        if (const auto road = title_->road()) {
            road->close();
        }
    }
}

void DVDMenuAhead::setState(size_t n, PageState state, const QString& path)
{
    {
        std::lock_guard lock(mutex_);
        states_[n] = state;
        paths_[n] = path;
    }
    changed_.notify_all();
}

DVDMenuAhead::PageState DVDMenuAhead::takePage(
    size_t n, const QString& target, QString* error, const std::function<bool()>& stop)
{
    if (n >= pages_.size()) {
        *error = QStringLiteral("no menu page %1 was made").arg(n);
        return PageState::Failed;
    }
    std::unique_lock lock(mutex_);
    while (states_[n] == PageState::Waiting) {
        if (stop && stop()) {
            return PageState::Cancelled;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(pollMs_.load()));
    }
    const PageState state = states_[n];
    const QString made = paths_[n];
    lock.unlock();
    if (state == PageState::Failed) {
        *error = errorString();
        return state;
    }
    if (state != PageState::Made) {
        return state;
    }
    QFile::remove(target);
    if (!QFile::rename(made, target) && !(QFile::copy(made, target) && QFile::remove(made))) {
        *error = QStringLiteral("the menu video %1 cannot be moved to %2").arg(made, target);
        return PageState::Failed;
    }
    setState(n, PageState::Made);
    return PageState::Made;
}

double DVDMenuAhead::pageProgress(size_t n) const
{
    const auto list = progress_.get();
    return n < list.size() ? list[n] : 0.0;
}

QString DVDMenuAhead::pagePath(size_t n) const
{
    std::lock_guard lock(mutex_);
    return n < paths_.size() ? paths_[n] : QString();
}

void DVDMenuAhead::removeFolder()
{
    if (!folder_.isEmpty()) {
        QDir(folder_).removeRecursively();
    }
}
