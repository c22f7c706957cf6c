// The libburn backend of DVDBurn. Every libburn call runs on one thread of its own (a
// serial queue); callers wait for their answer there. libburn writes on a thread it
// starts itself, so a write only begins on this thread and is then polled.
//
// libburn hands out drive handles through a scan or a grab by address, and a scan is
// refused while any drive is held. So a scan first releases the held drive, keeps only
// the list of addresses, and forgets every handle; the chosen drive is then grabbed again
// by its address when it is next used. One drive is held at a time: grabbing another
// releases it.

#include "QuorvinDVDMake/DVDBurnBackend.h"

#include "platform/foundation/SerialQueue.h"

#include <QDebug>
#include <QFile>

#include <libburn/libburn.h>

// libburn declares its C interface inside namespace burn for C++.
using namespace burn;

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Turns the drive's sector count into bytes: 1000 sectors are 2,048,000 bytes.
constexpr int64_t kSectorBytes = 2048;

// Reads a fixed-width text field: strnlen stops at the field's size, so the text need not end in a
// zero byte.
QString latin(const char* text, size_t most)
{
    return QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, most))).trimmed();
}

bool isOverwritableProfile(int profile)
{
    // DVD-RAM, DVD-RW restricted overwrite, DVD+RW, BD-RE; 0xffff is a random-access
    // pseudo-drive (a file or a block device).
    return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43 || profile == 0xffff;
}

// The public methods wrap their work in sync(), which carries it to the queue's thread; the
// private helpers expect to be on that thread already. At most one drive is held, and a running
// write (job_) belongs to the held drive. A write starts in startWrite() and ends in status(),
// when a poll finds the drive idle, or in releaseDrive(). Until then scans, reads and further
// writes are refused, so a caller must keep polling status() after starting one.
class LibburnBackend final : public DVDBurnBackend {
public:
    ~LibburnBackend() override
    {
        // Runs on the queue like the other calls. The drive has to be given back, and a running
        // write stopped, before burn_finish() shuts the library down.
        sync([this] {
            releaseDrive();
            if (initialized_) {
                burn_finish();
            }
            return true;
        });
    }

    // An empty list has two meanings: with *error set the scan failed or was refused, with *error
    // untouched there is no drive.
    std::vector<Drive> scanDrives(QString* error) override
    {
        return sync([&] {
            std::vector<Drive> drives;
            if (!ensureInitialized(error)) {
                return drives;
            }
            if (job_) {
                if (error) {
                    *error = QStringLiteral("a disc is being written");
                }
                return drives;
            }
            // The old handle is gone after this. The next call that needs the drive opens it again
            // through grab().
            releaseDrive();
            burn_drive_info* infos = nullptr;
            unsigned int count = 0;
            // The scan is done when it returns; 0 with no drive is a machine without a
            // drive, which is no failure.
            const int scanned = burn_drive_scan(&infos, &count);
            if (scanned < 0) {
                if (error) {
                    *error = QStringLiteral("the drive scan failed");
                }
                return drives;
            }
            if (count == 0) {
                if (infos) {
                    burn_drive_info_free(infos);
                }
                return drives;
            }
            for (unsigned int i = 0; i < count; ++i) {
                char address[BURN_DRIVE_ADR_LEN] = {0};
                if (burn_drive_get_adr(&infos[i], address) > 0) {
                    Drive drive;
                    drive.address = QString::fromLocal8Bit(address);
                    drive.vendor = latin(infos[i].vendor, sizeof(infos[i].vendor));
                    drive.product = latin(infos[i].product, sizeof(infos[i].product));
                    drive.writesDVD = infos[i].write_dvdr || infos[i].write_dvdram;
                    drives.push_back(drive);
                }
                // Done for entries without an address too, and before the array is freed, so that
                // the scan leaves no drive held.
                burn_drive_info_forget(&infos[i], 0);
            }
            burn_drive_info_free(infos);
            return drives;
        });
    }

    // If the drive cannot be opened or has no usable disc, the default Media is returned, with no
    // error text.
    Media media(const QString& address) override
    {
        return sync([&] {
            Media m;
            burn_drive* drive = grab(address, nullptr);
            if (!drive) {
                return m;
            }
            burn_disc_status disc = burn_disc_get_status(drive);
            // A drive that has just taken a disc may be unready for a while. 50 tries of 100 ms
            // wait up to about 5 seconds, and other calls queue behind this one meanwhile.
            for (int i = 0; i < 50 && disc == BURN_DISC_UNREADY; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                disc = burn_disc_get_status(drive);
            }
            m.present = disc == BURN_DISC_BLANK || disc == BURN_DISC_APPENDABLE || disc == BURN_DISC_FULL;
            if (!m.present) {
                return m;
            }
            int profile = 0;
            char profileName[80] = {0};
            burn_disc_get_profile(drive, &profile, profileName);
            m.blank = disc == BURN_DISC_BLANK;
            m.overwritable = isOverwritableProfile(profile);
            // Space is asked for twice. writableBytes is measured with write options, which on an
            // overwritable disc start at byte 0 and so count room that existing data takes;
            // freeBytes is measured without options.
            burn_write_opts* opts = burn_write_opts_new(drive);
            if (opts && m.overwritable) {
                burn_write_opts_set_start_byte(opts, 0);
            }
            m.writableBytes = static_cast<int64_t>(burn_disc_available_space(drive, opts));
            if (opts) {
                burn_write_opts_free(opts);
            }
            m.freeBytes = static_cast<int64_t>(burn_disc_available_space(drive, nullptr));
            int capacity = 0;
            if (!m.blank && burn_get_read_capacity(drive, &capacity, 0) == 1) {
                // Widened before multiplying, because a DVD overflows 32 bits: 2,295,104 sectors
                // are 4,700,372,992 bytes.
                m.capacityBytes = static_cast<int64_t>(capacity) * kSectorBytes;
            }
            return m;
        });
    }

    // Returns once the write has begun, not when it is finished. Every failure path after the Job
    // is filled calls freeJob(), since a Job does not free itself.
    bool startWrite(const QString& address, const QString& imagePath, QString* error) override
    {
        return sync([&] {
            if (job_) {
                return failWith(error, QStringLiteral("a disc is being written"));
            }
            burn_drive* drive = grab(address, error);
            if (!drive) {
                return false;
            }
            const burn_disc_status disc = burn_disc_get_status(drive);
            int profile = 0;
            char profileName[80] = {0};
            burn_disc_get_profile(drive, &profile, profileName);
            const bool overwritable = isOverwritableProfile(profile);
            // An appendable or full disc is accepted only if its profile is overwritable; an
            // overwritable profile does not help when the drive reports no disc.
            if (disc != BURN_DISC_BLANK && !(overwritable && disc != BURN_DISC_EMPTY)) {
                return failWith(error, QStringLiteral("the disc is neither blank nor overwritable"));
            }
            Job job;
            job.source = burn_file_source_new(QFile::encodeName(imagePath).constData(), nullptr);
            if (!job.source) {
                return failWith(error, QStringLiteral("the image cannot be read: %1").arg(imagePath));
            }
            // A fifo of 2 MiB between the file and the drive keeps the drive fed.
            job.fifo = burn_fifo_source_new(job.source, 2048, 1024, 0);
            job.disc = burn_disc_create();
            job.session = burn_session_create();
            job.track = burn_track_create();
            job.opts = burn_write_opts_new(drive);
            // One test serves all five, because freeJob() skips the handles that are null.
            if (!job.fifo || !job.disc || !job.session || !job.track || !job.opts) {
                freeJob(job);
                return failWith(error, QStringLiteral("out of memory"));
            }
            // libburn's layout is nested: the disc holds one session, the session one track, and
            // the track reads from the fifo, which reads the file.
            burn_disc_add_session(job.disc, job.session, BURN_POS_END);
            burn_track_define_data(job.track, 0, 0, 0, BURN_MODE1);
            burn_track_set_source(job.track, job.fifo);
            burn_session_add_track(job.session, job.track, BURN_POS_END);
            burn_write_opts_set_perform_opc(job.opts, 0);
            burn_write_opts_set_multi(job.opts, 0);
            burn_write_opts_set_underrun_proof(job.opts, 1);
            // Begins at the start of the disc, replacing what is there instead of writing after
            // it.
            if (overwritable) {
                burn_write_opts_set_start_byte(job.opts, 0);
            }
            burn_drive_set_speed(drive, 0, 0);
            char reasons[BURN_REASONS_LEN] = {0};
            // Lets libburn choose a write type for this drive and disc. This is the last point to
            // refuse with a reason, as burn_disc_write() returns nothing.
            if (burn_write_opts_auto_write_type(job.opts, job.disc, reasons, 0) == BURN_WRITE_NONE) {
                freeJob(job);
                return failWith(error,
                    QStringLiteral("the disc cannot take this image: %1")
                        .arg(QString::fromLocal8Bit(reasons)));
            }
            burn_disc_write(job.opts, job.disc);
            // The write starts on libburn's thread; until it has, the drive says spawning.
            while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // Copies the raw handles, and job_ is their owner from here on. The old result is
            // cleared so that it is not taken for this write's.
            job_ = job;
            wroteWell_ = false;
            return true;
        });
    }

    // Besides reporting, this settles a finished write. For a drive that is not held it returns
    // the default Status.
    Status status(const QString& address) override
    {
        return sync([&] {
            Status s;
            if (address != heldAddress_ || !held_) {
                return s;
            }
            burn_progress progress {};
            const burn_drive_status state = burn_drive_get_status(held_->drive, &progress);
            s.sector = progress.sector;
            s.sectors = progress.sectors;
            switch (state) {
            case BURN_DRIVE_IDLE:
                s.state = State::Idle;
                // The result is fetched before the job is freed. Resetting job_ makes this happen
                // once per write; later idle polls leave wroteWell_ alone.
                if (job_) {
                    wroteWell_ = burn_drive_wrote_well(held_->drive) == 1;
                    freeJob(*job_);
                    job_.reset();
                }
                break;
            case BURN_DRIVE_WRITING:
            case BURN_DRIVE_WRITING_PREGAP:
            case BURN_DRIVE_WRITING_LEADIN:
                s.state = State::Writing;
                break;
            case BURN_DRIVE_CLOSING_TRACK:
            case BURN_DRIVE_CLOSING_SESSION:
            case BURN_DRIVE_WRITING_LEADOUT:
                s.state = State::Closing;
                break;
            default:
                s.state = State::Busy;
                break;
            }
            return s;
        });
    }

    // Has an answer for the latest write only after status() has seen the drive idle; until then
    // it is false.
    bool wroteWell(const QString& address) override
    {
        return sync([&] { return address == heldAddress_ && wroteWell_; });
    }

    // Only asks libburn to stop. The job stays until status() finds the drive idle, so polling
    // must go on after a cancel.
    void cancel(const QString& address) override
    {
        sync([&] {
            if (held_ && address == heldAddress_ && job_) {
                burn_drive_cancel(held_->drive);
            }
            return true;
        });
    }

    bool readBack(const QString& address, int64_t offset, char* data, int64_t size) override
    {
        return sync([&] {
            burn_drive* drive = grab(address, nullptr);
            if (!drive || job_) {
                return false;
            }
            off_t count = 0;
            const int done = burn_read_data(
                drive, static_cast<off_t>(offset), data, static_cast<off_t>(size), &count, 2 | 4);
            // A short read is a failure: 32,768 bytes wanted and 30,720 read gives false, although
            // data has been partly filled.
            return done == 1 && count == size;
        });
    }

private:
    // Plain handles without a destructor. Copies share them, so exactly one copy may be passed to
    // freeJob().
    struct Job {
        burn_source* source = nullptr;
        burn_source* fifo = nullptr;
        burn_disc* disc = nullptr;
        burn_session* session = nullptr;
        burn_track* track = nullptr;
        burn_write_opts* opts = nullptr;
    };

    // Runs f on the queue's thread and blocks until its answer is there, which is why callers can
    // capture their arguments by reference. An exception in f reaches the caller through get().
    // Code already on the queue must not call this: it would wait for itself.
    template <typename F> auto sync(F f) -> decltype(f())
    {
        using R = decltype(f());
        std::packaged_task<R()> task(std::move(f));
        std::future<R> answer = task.get_future();
        queue_.addOperation([&task] { task(); });
        return answer.get();
    }

    // Returns false in every case, so a caller can set the text and return in one statement; a
    // null error is allowed.
    static bool failWith(QString* error, const QString& why)
    {
        if (error) {
            *error = why;
        }
        return false;
    }

    // libburn starts at the first call that needs it. A failed start leaves the flag false, so the
    // next call tries again.
    bool ensureInitialized(QString* error)
    {
        if (!initialized_) {
            initialized_ = burn_initialize() == 1;
            if (!initialized_) {
                return failWith(error, QStringLiteral("libburn cannot start"));
            }
            // Our own messages say what failed; libburn's queue keeps the rest quiet.
            burn_msgs_set_severities(
                const_cast<char*>("NEVER"), const_cast<char*>("FATAL"), const_cast<char*>("libburn: "));
        }
        return true;
    }

    // Gives the handle for an address, opening the drive if needed. A drive already held is
    // returned even during its own write, so callers that must not disturb a write check job_
    // themselves.
    burn_drive* grab(const QString& address, QString* error)
    {
        if (!ensureInitialized(error)) {
            return nullptr;
        }
        if (held_ && address == heldAddress_) {
            return held_->drive;
        }
        // Has to come before releaseDrive(), which would cancel the running write to switch
        // drives.
        if (job_) {
            failWith(error, QStringLiteral("another drive is writing"));
            return nullptr;
        }
        releaseDrive();
        burn_drive_info* infos = nullptr;
        // A named copy, because libburn takes a writable char pointer that must stay valid during
        // the call.
        QByteArray adr = address.toLocal8Bit();
        if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1 || !infos) {
            failWith(error, QStringLiteral("the drive %1 cannot be opened").arg(address));
            return nullptr;
        }
        held_ = infos;
        heldAddress_ = address;
        return held_->drive;
    }

    void releaseDrive()
    {
        if (!held_) {
            return;
        }
        // The handles are still in use by libburn's write thread until the drive is idle, so
        // freeing them has to wait for that. The wait has no time limit.
        if (job_) {
            burn_drive_cancel(held_->drive);
            while (burn_drive_get_status(held_->drive, nullptr) != BURN_DRIVE_IDLE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            freeJob(*job_);
            job_.reset();
        }
        // The drive is released through its entry, so the entry is freed afterwards.
        burn_drive_release(held_->drive, 0);
        burn_drive_info_free(held_);
        held_ = nullptr;
        heldAddress_.clear();
    }

    // Frees the options first, then the layout from the track outward, and the fifo before the
    // file it reads. The reset at the end makes a second call on the same Job do nothing.
    static void freeJob(Job& job)
    {
        if (job.opts) {
            burn_write_opts_free(job.opts);
        }
        if (job.track) {
            burn_track_free(job.track);
        }
        if (job.session) {
            burn_session_free(job.session);
        }
        if (job.disc) {
            burn_disc_free(job.disc);
        }
        if (job.fifo) {
            burn_source_free(job.fifo);
        }
        if (job.source) {
            burn_source_free(job.source);
        }
        job = Job {};
    }

    fm::SerialQueue queue_ {QStringLiteral("libburn")};
    // Touched only on queue_'s thread.
    bool initialized_ = false;
    // Set and cleared together with heldAddress_; null means that no drive is held.
    burn_drive_info* held_ = nullptr;
    QString heldAddress_;
    // Holds a value from a successful start until the write is settled, even if the drive has
    // finished but nobody has polled it yet.
    std::optional<Job> job_;
    bool wroteWell_ = false;
};

} // namespace

std::shared_ptr<DVDBurnBackend> DVDBurnBackend::libburn()
{
    // One backend for the whole process, made at the first call, so all users share the one queue
    // and the one held drive.
    static const std::shared_ptr<DVDBurnBackend> backend = std::make_shared<LibburnBackend>();
    return backend;
}
