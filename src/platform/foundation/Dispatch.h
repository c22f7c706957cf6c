#pragma once
// The ways work leaves a thread: the main queue (a queued call on the GUI thread's event
// loop), the global queue (a shared thread pool of our own, apart from the one Qt's image
// code uses), the ahead queue (the same below normal priority) and serial queues
// (SerialQueue). Calls take values or strong references; nothing here waits.

#include <chrono>
#include <functional>

namespace fm::dispatch {

// Runs fn later on the GUI thread. Without an application object (a tool, a test
// without an event loop) it runs at once on the calling thread; after the application
// object has gone, only on the thread it lived on: another thread's call is dropped unrun.
void mainQueue(std::function<void()> fn);
// Runs fn on a thread of the shared pool (as many threads as cores).
void globalQueue(std::function<void()> fn);
// True when no job of the global queue waits or runs (see aheadQueueIdle()).
bool globalQueueIdle();
// Runs fn on a thread of the pool for work done ahead of need (the preview's next block):
// at most two threads, each below normal priority (a nice value kAheadNice above the
// process's), so that the GUI thread and the preview clock's work thread are served
// first on a busy machine.
void aheadQueue(std::function<void()> fn);
constexpr int kAheadNice = 5;
// True when no job of the ahead queue waits or runs. An owner whose jobs must not
// outlive it serves its events until this holds before it lets go of what they read.
bool aheadQueueIdle();
// Ends the threads of the global and ahead pools once they have run every job handed to
// them, within `until` (the program's end: fm::endProcessThreads); true when none is left.
// A job handed in later starts a thread again.
bool endPools(std::chrono::steady_clock::time_point until);
// Lowers the calling thread below the others by `nice` (its nice value raised by that
// much, at most to 19); threads it starts afterwards inherit the value.
void lowerThisThread(int nice);
// The calling thread's nice value (0 when it cannot be read).
int niceOfThisThread();
// Names the calling thread for the system's tools (top, perf, a debugger, a core dump);
// the name is cut to the 15 bytes the system keeps.
void nameThisThread(const char* name);
// True on the thread of the application object, or when there is none yet.
bool isMainThread();

} // namespace fm::dispatch
