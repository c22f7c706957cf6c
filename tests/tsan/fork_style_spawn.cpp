// For the ThreadSanitizer check only (loaded with LD_PRELOAD, see docs/threads.md).
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): until it calls exec, the
// child runs in the parent's memory. The checker's clone handling then does its
// after-fork bookkeeping in that shared memory, on the starting thread's own state, and
// from there on that thread's lock calls no longer reach the checker: every later
// hand-off from it reads as a race (a process start on the GUI thread was enough to
// make the band workers' hand-offs of a later export look unordered). Started as a
// plain fork, the child has memory of its own and the parent's state stays whole. The
// child only sets up its descriptors and calls exec (an error goes back through a
// pipe), so the two starts behave alike apart from the copy.
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    void* parentTid = va_arg(rest, void*);
    void* tls = va_arg(rest, void*);
    void* childTid = va_arg(rest, void*);
    va_end(rest);
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    const int vforkStyle = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkStyle) == vforkStyle && !(flags & CLONE_THREAD)) {
        flags &= ~vforkStyle;
    }
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
