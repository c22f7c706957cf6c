// Burning: a real libburn burn onto a "stdio:" file drive, the progress formula, the
// drive and disc states only the fake backend can show, and the notifier.

#include "dvd_make/fake_burn_backend.h"

#include "QuorvinDVDMake/DVDBurn.h"
#include "QuorvinDVDMake/DVDBurnNotification.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using dvdtest::FakeBurnBackend;

namespace {

// A small ISO 9660 image of a folder with one file of random bytes.
QString makeIso(const fmtest::TempDir& dir, int payloadBytes)
{
    // The names inside dir are fixed, so a second call with the same folder would replace the
    // first image.
    const QString content = dir.file(QStringLiteral("content"));
    QDir().mkpath(content);
    QFile payload(content + QStringLiteral("/payload.bin"));
    // EXPECT and not ASSERT, because ASSERT returns without a value and doesn't compile in a
    // function that returns a QString.
    EXPECT_TRUE(payload.open(QIODevice::WriteOnly));
    // May stay uninitialised because the loop below sets each byte before the array is written.
    QByteArray bytes(payloadBytes, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so a failed comparison can be repeated.
    QRandomGenerator rng(7);
    for (char& c : bytes) {
        c = static_cast<char>(rng.bounded(256));
    }
    payload.write(bytes);
    // Has to come before genisoimage starts: bytes still in QFile's buffer would be missing from
    // the image.
    payload.close();
    const QString iso = dir.file(QStringLiteral("image.iso"));
    QProcess mkisofs;
    mkisofs.start(QStringLiteral("genisoimage"), {"-quiet", "-V", "FENMOOR_TEST", "-o", iso, content});
    // Also false when the program could not be started at all, so the burn tests need genisoimage
    // on the search path.
    EXPECT_TRUE(mkisofs.waitForFinished(30000));
    EXPECT_EQ(mkisofs.exitCode(), 0) << mkisofs.readAllStandardError().toStdString();
    return iso;
}

// A file that can't be opened reads as empty, so a missing target shows up as a wrong size in the
// caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The address is the one the fake backend answers to; the name equals the one its device list is
// expected to show.
DVDBurn::Device fakeWriter()
{
    return DVDBurn::Device {QString::fromLatin1(FakeBurnBackend::kAddress), QStringLiteral("FAKE DVD-RW")};
}

} // namespace

TEST(DVDBurn, BurnsAnIsoOntoAFileDriveByteForByteAndVerifiesIt)
{
    fmtest::TempDir dir;
    // The odd 123 bytes make the payload end inside a 2048-byte sector instead of on a sector
    // border.
    const QString iso = makeIso(dir, 3 * 1024 * 1024 + 123);
    const QString target = dir.file(QStringLiteral("disc.iso"));

    DVDBurn burner;
    // The stdio: prefix makes libburn treat a plain file as a drive, so the real backend runs
    // without hardware.
    burner.setDevice(DVDBurn::Device {QStringLiteral("stdio:") + target, QStringLiteral("file")});
    ASSERT_TRUE(burner.refreshMedia());
    EXPECT_TRUE(burner.mediaIsPresent());
    // Nothing has created the target file yet, and that counts as a blank disc.
    EXPECT_TRUE(burner.mediaIsBlank());
    EXPECT_FALSE(burner.mediaHoldsData());
    EXPECT_GT(burner.mediaWritableSpace(), QFileInfo(iso).size());

    burner.prepareForBurn();
    burner.setAllowVerify(true);
    // True only says that the burn was carried out. Success is told by isFinished and isFailed, as
    // the failing burns on the fake drive show, where this call returns true as well.
    ASSERT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFinished()) << burner.errorString().toStdString();
    EXPECT_FALSE(burner.isFailed());
    EXPECT_EQ(burner.burnFileSize(), QFileInfo(iso).size());
    EXPECT_DOUBLE_EQ(burner.writeProgress(), 1.0);
    EXPECT_DOUBLE_EQ(burner.verifyingProgress(), 1.0);
    const QByteArray image = readAll(iso);
    const QByteArray written = readAll(target);
    ASSERT_EQ(written.size(), image.size());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two images of three megabytes.
    EXPECT_TRUE(written == image);
}

TEST(DVDBurn, ProgressFollowsTheWritingAndClosingEstimate)
{
    struct Case {
        const char* what;
        int64_t bytes;
        double write;
        double verify;
        bool allowVerify;
        double closingSecondsAgo; // 0: closing not seen yet
        double expected;
    };
    // The share of closing in the whole bar: 300 s for closing against the writing time at 1350000
    // bytes a second. 1 GB takes 740.7 s, so closing has 300 / 1040.7 = 0.288 and writing the
    // other 0.712.
    const double w1g = 300.0 / (1e9 / 1350000.0 + 300.0);
    // 40 MB take 29.6 s at that rate; using 30 moves the share by about 0.001, inside the
    // tolerance below.
    const double wSmall = 300.0 / 330.0;
    // Until closing is seen it counts as 1 of its 300 seconds: half of 1 GB gives 0.712 * 0.5 +
    // 0.288 / 300 = 0.357. With verifying allowed, writing and verifying take half each of the
    // first share, and verifying beyond 1 % proves closing done: 0.712 * (0.01 + 0.5) + 0.288 =
    // 0.651 at 2 %, but only 0.360 at exactly 1 %.
    const Case cases[] = {
        {"1 GB half written", 1000000000, 0.5, 0, false, 0, 0.357},
        {"small image fully written, closing not seen", 40000000, 1.0, 0, false, 0,
            (1 - wSmall) + wSmall / 300},
        {"small image not yet written", 40000000, 0.0, 0, false, 0, wSmall / 300},
        {"closing for 150 s", 1000000000, 1.0, 0, false, 150, (1 - w1g) + w1g * 0.5},
        {"verify past 1 % closes", 1000000000, 1.0, 0.02, true, 0, (1 - w1g) * (0.5 * 0.02 + 0.5) + w1g},
        {"verify at 1 % does not", 1000000000, 1.0, 0.01, true, 0,
            (1 - w1g) * (0.5 * 0.01 + 0.5) + w1g / 300},
    };
    for (const Case& c : cases) {
        // A new burner for each case, because a closing time set for one would otherwise count in
        // the next.
        DVDBurn burner(std::make_shared<FakeBurnBackend>());
        burner.setBurnFileSize(c.bytes);
        burner.setWriteProgress(c.write);
        burner.setVerifyingProgress(c.verify);
        burner.setAllowVerify(c.allowVerify);
        if (c.closingSecondsAgo > 0) {
            // Moves the start into the past instead of waiting: 150 of 300 seconds are half of the
            // closing share.
            burner.setWriteDiscStartTime(DVDBurn::referenceTimeNow() - c.closingSecondsAgo);
        }
        // Closing goes on by the clock while the test runs; 0.002 leaves about two seconds of it
        // for the 1 GB disc.
        EXPECT_NEAR(burner.progress(), c.expected, 0.002) << c.what;
    }
    EXPECT_NEAR(wSmall, 0.909, 0.001);
}

TEST(DVDBurn, FakeDrivesAnswerForEveryDiscState)
{
    fmtest::TempDir dir;
    const QString iso = makeIso(dir, 200000);
    const int64_t size = QFileInfo(iso).size();
    auto backend = std::make_shared<FakeBurnBackend>();
    DVDBurn burner(backend);

    ASSERT_TRUE(burner.refreshDevices());
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(burner.devices().size(), 1u) << "only DVD writers are listed";
    EXPECT_EQ(burner.devices().front().displayName, QStringLiteral("FAKE DVD-RW"));

    // No writer chosen: nothing to ask, nothing burnt.
    EXPECT_FALSE(burner.isValid());
    EXPECT_FALSE(burner.refreshMedia());
    EXPECT_FALSE(burner.mediaIsPresent());
    EXPECT_EQ(burner.mediaWritableSpace(), 0);
    // Without a device the call itself returns false, unlike the burns below that start and then
    // fail.
    EXPECT_FALSE(burner.burnISOPath(iso));
    EXPECT_EQ(backend->writes(), 0);

    burner.setDevice(fakeWriter());
    struct Case {
        const char* what;
        DVDBurnBackend::Media media;
        bool present, blank, holdsData;
    };
    // Blank means that the disc can be written now. A rewritable disc with data therefore answers
    // true to both blank and holds data, and the second answer is what calls for consent.
    const Case cases[] = {
        {"no disc", {}, false, false, false},
        {"used DVD-R", {true, false, false, 0, 0, 4000000}, true, false, false},
        {"too small blank", {true, true, false, 100000, 100000, 0}, true, true, false},
        {"DVD+RW holding data", {true, false, true, 4700000000, 0, 4000000}, true, true, true},
    };
    for (const Case& c : cases) {
        backend->setMedia(c.media);
        burner.refreshMedia();
        EXPECT_EQ(burner.mediaIsPresent(), c.present) << c.what;
        EXPECT_EQ(burner.mediaIsBlank(), c.blank) << c.what;
        EXPECT_EQ(burner.mediaHoldsData(), c.holdsData) << c.what;
        // Only whole 2048-byte sectors count: 100000 bytes would give 48 sectors, or 98304 bytes.
        EXPECT_EQ(burner.mediaWritableSpace(), c.media.present ? c.media.writableBytes / 2048 * 2048 : 0)
            << c.what;
        EXPECT_EQ(burner.mediaUsedSpace(), c.media.present ? c.media.capacityBytes : 0) << c.what;
    }
    EXPECT_LT(100000, size) << "the too small disc is smaller than the image";

    // The used DVD-R cannot be written: the burn ends failed with the reason.
    backend->setMedia({true, false, false, 0, 0, 4000000});
    burner.prepareForBurn();
    EXPECT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFailed());
    EXPECT_FALSE(burner.errorString().isEmpty());
    EXPECT_EQ(backend->writes(), 0);

    // A burn the drive reports as not written well.
    backend->setBlankDisc(4700000000LL);
    // The write is started and then reported as bad, so the counter goes to 1, unlike the used
    // disc above, which is refused before a write.
    backend->setFailNextWrite(true);
    burner.prepareForBurn();
    EXPECT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFailed());
    EXPECT_FALSE(burner.isFinished());
    EXPECT_EQ(backend->writes(), 1);

    // A disc that holds data is written over only with consent.
    backend->setMedia({true, false, true, 4700000000, 0, 4000000});
    burner.prepareForBurn();
    EXPECT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFailed());
    // Still 1 from the burn before: the refusal has to come before the backend is asked to write.
    EXPECT_EQ(backend->writes(), 1);
    burner.prepareForBurn();
    // Given after prepareForBurn and for this burn; the same disc in the same state was refused
    // just above.
    burner.setOverwriteConfirmed(true);
    EXPECT_TRUE(burner.burnISOPath(iso));
    EXPECT_TRUE(burner.isFinished()) << burner.errorString().toStdString();
    EXPECT_TRUE(backend->disc() == readAll(iso));
    EXPECT_GT(burner.writeDiscStartTime(), 0.0) << "the closing state was seen";
}

namespace {

// The counters are plain ints, so both calls have to arrive on the thread that reads them, here
// the one that runs pumpUntil.
class Recorder : public DVDBurnNotificationDelegate {
public:
    void deviceStatusDidChanged() override { ++statusChanges; }
    void devicesDidChanged() override { ++deviceChanges; }
    int statusChanges = 0;
    int deviceChanges = 0;
};

// Runs the event loop until done holds or ms have passed. Queued calls and timers reach this
// thread only while events are processed, so a plain sleep would never see them.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from taking a whole core away from the worker thread it waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asked once more, so a condition met in the last turn counts even when the time has run out.
    return done();
}

} // namespace

TEST(DVDBurnNotification, AHangingScanLeavesTheGuiThreadFreeAndChangesArriveWithinAPoll)
{
    auto backend = std::make_shared<FakeBurnBackend>();
    // Has to come before the notifier exists, or its first scan could be over before it is held.
    backend->holdScans();
    auto burner = std::make_shared<DVDBurn>(backend);
    burner->setDevice(fakeWriter());
    // Declared outside the block so that it outlives the notifier that calls it.
    Recorder recorder;
    constexpr auto kPoll = std::chrono::milliseconds(150);
    {
        DVDBurnNotification notifier(burner, kPoll);
        notifier.setDelegate(&recorder);

        // The worker is inside the scan; the GUI thread's timers still fire on time.
        ASSERT_TRUE(pumpUntil([&] { return backend->scans() == 1; }, 2000));
        // Declared before the timer, whose slot refers to it, so it is still there when the timer
        // goes.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(10);
        QElapsedTimer clock;
        clock.start();
        pumpUntil([&] { return clock.elapsed() >= 300; }, 1000);
        // 300 ms allow about 30 ticks; asking for 10 leaves room for a busy machine, while a
        // blocked thread would give almost none.
        EXPECT_GE(ticks, 10);
        EXPECT_EQ(recorder.deviceChanges, 0);

        backend->releaseScan();
        ASSERT_TRUE(
            pumpUntil([&] { return recorder.deviceChanges == 1 && recorder.statusChanges == 1; }, 2000));
        EXPECT_EQ(burner->devices().size(), 1u);
        EXPECT_TRUE(burner->mediaIsBlank());

        // A disc taken out is told within one poll (plus delivery).
        backend->setNoDisc();
        clock.restart();
        ASSERT_TRUE(pumpUntil([&] { return recorder.statusChanges == 2; }, 2000));
        // Two polls and 400 ms, 700 ms in all: the disc may go just after a poll, and delivery
        // takes time too.
        EXPECT_LT(clock.elapsed(), kPoll.count() * 2 + 400);
        EXPECT_FALSE(burner->mediaIsPresent());

        // Nothing changed: nothing told.
        pumpUntil([] { return false; }, static_cast<int>(kPoll.count()) * 3);
        EXPECT_EQ(recorder.statusChanges, 2);
        notifier.setDelegate(nullptr);
    }
}
