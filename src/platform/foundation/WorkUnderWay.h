#pragma once
// Work under way on threads of our own that draws, lays out text or uses Qt's thread
// pools (an export's frames, its converters, a DVD's menus and build), counted while it
// runs, so that the program can let it end before the application object goes: the
// application's end takes Qt's font and paint state and its thread pools with it, and a
// thread still drawing then crashes the process on its way out.
//
//     fm::startWorkThread([self = shared_from_this()] { self->run(); }); // counted to its end
//     fm::WorkUnderWay mark; // a piece of work that is not a thread of its own
//     ...
//     if (!fm::waitForWorkUnderWay(std::chrono::seconds(15))) { // the program's end, GUI thread
//         fm::leaveWithWorkUnderWay(status); // the application object is never destroyed
//     }
//
// Threads: marks are made, copied and let go on any thread; the wait on the GUI thread
// (it serves the thread's events meanwhile: work may wait for the GUI thread).

#include <chrono>
#include <functional>

namespace fm {

// What a piece of work is, for the end's words about what it waits for.
enum class WorkKind {
    Export, // an export's frames, converters, DVD menus and build
    PhotoImport, // a photo read by the photo track's import
    Thumbnail, // a media page's thumbnail being decoded
};
constexpr int kWorkKinds = 3;

// Counts one piece of work while it lives; a copy counts another, a moved-from mark
// nothing. Put it where it is let go last: a thread's work is over only once what it
// held has gone too (a last reference dropped there may join queues or free pictures).
// Without a kind it is an export's.
class WorkUnderWay {
public:
    WorkUnderWay();
    explicit WorkUnderWay(WorkKind kind);
    ~WorkUnderWay();
    WorkUnderWay(const WorkUnderWay& other);
    WorkUnderWay(WorkUnderWay&& other) noexcept;
    WorkUnderWay& operator=(const WorkUnderWay& other);
    WorkUnderWay& operator=(WorkUnderWay&& other) noexcept;

private:
    WorkKind kind_ = WorkKind::Export;
    bool counted_ = true;
};

// The pieces of work under way now, of every kind.
int workUnderWay();
// Those of one kind.
int workUnderWay(WorkKind kind);
// Starts fn on a thread of its own, counted as under way from now until fn has returned
// and what it captured is gone; the program's end then also waits for the thread to have
// gone (fm::startProcessThread). Throws std::system_error as std::thread does (nothing is
// then counted).
void startWorkThread(std::function<void()> fn);
// Serves the calling thread's events (with an application object) until no work is under
// way, for at most `most`; true when none is left.
bool waitForWorkUnderWay(std::chrono::milliseconds most);
// Serves the calling thread's events (with an application object) until done() holds or
// `until` has passed; done()'s last answer.
bool serveEventsUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point until);
// Ends the process at once with `status`, leaving the work under way where it is: the
// standard streams are flushed, then nothing more runs (no destructor, no exit handler),
// so nothing is destroyed under a thread that still uses it. For the program's end only,
// once everything that must be kept is on disk.
[[noreturn]] void leaveWithWorkUnderWay(int status);

} // namespace fm
