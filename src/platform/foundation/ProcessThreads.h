#pragma once
// The threads of our own that live as long as the process: the serial queues made once
// for the whole program (the work thread and its like) and the global and ahead pools.
// They draw, lay text out and read pictures with Qt, which keeps per-thread state for
// that (font caches, the font engines' library) in storage that Qt takes down at the
// process's exit. A thread still alive then ends after its state's storage has gone, and
// its state is never taken down. So the program's end ends them first, once the work
// under way has ended and they are idle, while the application object still lives:
//
//     static fm::SerialQueue queue(QStringLiteral("work"));
//     static fm::SerialQueue& registered = fm::endWithTheProcess(queue);
//     ...
//     fm::endProcessThreads(until); // the program's end, before the application object goes
//
// A queue or pool used again after that starts a thread again.
//
// Threads of our own that end on their own (a media page's thumbnail threads, which end
// once idle) are started with startProcessThread: the program's end waits for each of
// them to have gone whole, what it kept per thread (Qt's included) taken down, and only
// then lets the application object and the process's statics go. One that does not end
// within the bound (a read the kernel holds) makes the end say so, and the process then
// ends without destroying anything under it (fm::leaveWithWorkUnderWay).
//
//     fm::startProcessThread([shared] { shared->work(); }); // ends on its own
//
// Threads: any thread registers or starts; endProcessThreads runs on the GUI thread (it
// waits for each thread to finish what it has queued, within the bound).

#include <chrono>
#include <functional>

namespace fm {

class SerialQueue;

// `queue`'s thread is ended by endProcessThreads (a queue that goes before is forgotten
// as it goes); returns `queue`.
SerialQueue& endWithTheProcess(SerialQueue& queue);
// Forgets `queue` (its destructor calls this).
void forgetAtTheProcessEnd(const SerialQueue& queue);

// Starts fn on a thread of its own, which the program's end waits for until it has gone
// whole (not only fn: the thread's exit, where Qt takes down what it kept for the
// thread). fn lets no exception out. Throws std::system_error when no thread can be
// started (nothing then runs).
void startProcessThread(std::function<void()> fn);
// The threads of startProcessThread that have not gone yet.
int processThreadsAlive();

// Ends the registered queues' threads and the global and ahead pools' threads once each
// has run what it holds, and waits for the threads of startProcessThread to have gone,
// all within `until`; true when every one has ended. Where one is still at work by then,
// it goes on as before and the result is false.
bool endProcessThreads(std::chrono::steady_clock::time_point until);

} // namespace fm
