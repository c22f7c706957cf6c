#pragma once
// ThumbnailWorkers: threads of a media page's own that read the person's files and make
// their thumbnails (and list the media browser's folder), apart from the program's shared
// pool, so that a folder of any size, or a disk that stops answering, never holds up the
// program's own work. Its threads run below normal priority (a nice value kNice above
// the process's) and are started as jobs come, at most kThreads at work at a time; one
// idle for kLingerMs ends.
//
// A read the kernel holds (a disk that stopped answering) cannot be made to give up: a
// job running for more than kHeldMs no longer counts as at work, and nudge() then starts
// another thread in its place (up to kMostThreads in all), so a held read costs only its
// own job. Only a read: the part of a job that reads no file (a picture decoded from
// memory, its wait for the memory to decode in) marks itself (Decoding), and however
// long it takes it counts as at work, so a slow decode never adds a thread beside it
// (each thread at work holds a decode's memory). The workers' owner never waits for a
// job: its going (its page, the window) drops the jobs not started, and the threads end
// on their own once their job returns. The program's end does wait for them
// (fm::startProcessThread): they use Qt (pictures, the MIME database, posts to the GUI
// thread), whose state goes with the application object and the process's statics; one
// still held in a read by the end's bound makes the process end as it stands, nothing
// destroyed under it.
//
//     ThumbnailWorkers workers;
//     workers.add([path] { ... }); // runs on a worker
//     workers.clear();             // the jobs not started are dropped
//
// Threads: add, clear, nudge and the counts from one owning thread (the GUI thread); the
// jobs on the workers. The queue is shared with the workers under one mutex.

#include <functional>
#include <memory>

class ThumbnailWorkers {
public:
    static constexpr int kThreads = 3;
    static constexpr int kMostThreads = 12;
    static constexpr int kHeldMs = 2000;
    static constexpr int kLingerMs = 2000;
    static constexpr int kNice = 10;

    using Job = std::function<void()>;

    // Marks the part of a job, on a worker's thread, that reads no file: while it lasts
    // the job is at work however long it takes, never held. Nested marks count once;
    // on any other thread it does nothing.
    class Decoding {
    public:
        Decoding();
        ~Decoding();
        Decoding(const Decoding&) = delete;
        Decoding& operator=(const Decoding&) = delete;
    };

    explicit ThumbnailWorkers(int threads = kThreads);
    // Drops the jobs not started; never waits for one that runs.
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    enum class Place {
        Last, // after the waiting jobs
        First, // before them, and kept by clear(false)
    };
    // Runs `job` on a worker once the jobs before it have started.
    void add(Job job, Place place = Place::Last);
    // Drops the jobs not started yet (and what they hold): all of them, or only those
    // added last.
    void clear(bool all = true);
    // Starts a thread in place of those held in a job for more than kHeldMs (and not
    // in a Decoding part), when jobs wait; true when jobs still wait (the owner nudges again later).
    bool nudge();
    // Jobs waiting, and jobs running.
    int waiting() const;
    int running() const;

    // The workers' threads alive in the process, of every owner.
    static int threadsAlive();

private:
    struct Shared;
    void startThreadIfWanted();

    std::shared_ptr<Shared> shared_;
};
