// The media browser over a Pictures folder of many photos: thumbnails only for what is
// shown, none while its page is hidden, made on threads of its own that a file which
// never answers cannot hold, from files that are regular and pictures of a sane size.
#include "Fenmoor/Media/DecodeBudget.h"
#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordFiles.h"
#include "Fenmoor/Media/RecordImageBrowserView.h"
#include "Fenmoor/Media/ThumbnailFile.h"
#include "Fenmoor/Media/ThumbnailWorkers.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"
#include "Fenmoor/Media/VideoThumbnail.h"
#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "media_panel/scratch_home.h"
#include "platform/foundation/Dispatch.h"
#include "support/fixtures.h"
#include "support/open_descriptors.h"
#include "support/unindexed_media.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "QuorvinMedia/demux/LMMeasureCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A bound on each wait, not a time any step should take: the pictures are made on three
// threads below normal priority, and a slow decode on a loaded machine adds none.
constexpr int kBound = 90000;

// A scratch home whose Pictures holds `count` photos (links of one, written an hour ago).
class ManyPhotos : public ::testing::Test {
protected:
    fmtest::ScratchHome home;
    static constexpr int kPhotos = 600;

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Pictures"))));
        const QString photo = home.file(QStringLiteral("photo.jpg"));
        // A camera-like photo: decoding it takes a while even scaled down.
        QImage picture(2400, 1800, QImage::Format_RGB32);
        quint32 noise = 12345;
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                line[x] = qRgb(200, int(noise >> 24) / 4, int(noise >> 16) & 63);
            }
        }
        ASSERT_TRUE(picture.save(photo, "JPEG", 95));
        const time_t hourAgo = std::time(nullptr) - 3600;
        const utimbuf stamp {hourAgo, hourAgo};
        ASSERT_EQ(::utime(QFile::encodeName(photo).constData(), &stamp), 0);
        for (int i = 0; i < kPhotos; ++i) {
            const QString link
                = home.file(QStringLiteral("Pictures/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            ASSERT_EQ(::link(QFile::encodeName(photo).constData(), QFile::encodeName(link).constData()), 0);
        }
    }

    static int pictures(const RecordBrowserModel& model)
    {
        int count = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            count += model.thumbnailAt(row).isNull() ? 0 : 1;
        }
        return count;
    }
    // The shown rows have their pictures and nothing is on its way.
    static bool shownDone(MediaBrowserViewController& browser)
    {
        const auto [first, last] = browser.filesView()->shownRows();
        if (first > last || browser.model()->pendingThumbnails() > 0 || browser.isBusy()) {
            return false;
        }
        for (int row = first; row <= last; ++row) {
            if (browser.model()->thumbnailAt(row).isNull()) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ManyPhotos, OnlyTheShownRowsAndAScreenfulAheadGetPicturesInABoundedCache)
{
    MediaBrowserViewController browser;
    browser.resize(400, 500);
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == kPhotos && shownDone(browser); }, kBound));
    const auto [first, last] = browser.filesView()->shownRows();
    EXPECT_EQ(first, 0);
    const auto [wantedFirst, wantedLast] = model->wantedRows();
    EXPECT_GT(wantedLast, last) << "nothing ahead of the shown rows";
    QTest::qWait(300);
    EXPECT_LE(pictures(*model), wantedLast - wantedFirst + 1);
    EXPECT_LT(pictures(*model), kPhotos / 2);
    EXPECT_TRUE(model->thumbnailAt(kPhotos - 1).isNull()) << "a row far below was made";

    // Scrolled down page by page with room for few pictures: the shown ones come, the
    // cache stays within its bytes.
    const qint64 one = model->thumbnailAt(0).sizeInBytes();
    model->setCacheBytes(one * 80);
    QScrollBar* bar = browser.filesView()->verticalScrollBar();
    for (const double at : {0.3, 0.6, 1.0}) {
        bar->setValue(static_cast<int>(bar->maximum() * at));
        browser.filesView()->viewport()->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownDone(browser); }, kBound)) << at;
        EXPECT_LE(model->cachedThumbnails(), 81) << at;
    }
    EXPECT_FALSE(model->thumbnailAt(kPhotos - 1).isNull());
    EXPECT_TRUE(model->thumbnailAt(0).isNull()) << "the first rows' pictures outlived the cache's bound";
}

TEST_F(ManyPhotos, NothingIsListedOrMadeBeforeThePageIsShownAndHidingItStopsTheWork)
{
    UniversalMediaViewController panel(nullptr, nullptr);
    panel.resize(420, 700);
    panel.initialyExpandMainItem(0, 0, 0.4);
    panel.show();
    RecordBrowserModel* model = panel.mediaBrowser()->model();
    QTest::qWait(1500);
    EXPECT_EQ(model->rowCount(), 0) << "the folder was listed for a page nobody sees";
    EXPECT_EQ(model->cachedThumbnails(), 0);

    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->rowCount() == kPhotos && shownDone(*panel.mediaBrowser()); }, kBound));

    // Scrolled to rows without pictures and hidden at once: what was asked is dropped; only
    // the jobs already running still bring theirs, however slowly a busy machine runs them.
    QSignalSpy arrived(model, &RecordBrowserModel::thumbnailArrived);
    QScrollBar* bar = panel.mediaBrowser()->filesView()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    panel.mediaBrowser()->filesView()->viewport()->repaint();
    const int asked = model->pendingThumbnails();
    ASSERT_GT(asked, 2 * ThumbnailWorkers::kMostThreads);
    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
    EXPECT_EQ(model->pendingThumbnails(), 0);
    const int runningAtHide = model->jobsRunning();
    const int arrivedAtHide = arrived.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->jobsRunning() == 0; }, kBound));
    QTest::qWait(1000);
    EXPECT_LE(arrived.count() - arrivedAtHide, runningAtHide)
        << "the rows asked for were made for a hidden page";
    EXPECT_LT(arrived.count() - arrivedAtHide, asked / 2);
}

// The 8-byte-chunk CRC of PNG, for a header the test writes itself.
quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const auto put32 = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            chunk.append(char(v >> shift));
        }
    };
    put32(static_cast<quint32>(data.size()));
    const QByteArray body = QByteArray(type) + data;
    chunk.append(body);
    put32(pngCrc(body));
    return chunk;
}

TEST(ThumbnailFile, APictureThatClaimsToBeHugeIsRefusedAtOnceAndASaneOneIsMadeSmall)
{
    fmtest::TempDir dir;
    // A real 11000x11000 PNG of one colour from a palette: a small file, and 121 MB once
    // decoded, which Qt's own limit lets through: seconds of decoding for a thumbnail.
    constexpr int kSide = 11000;
    QByteArray header;
    for (const quint32 v : {quint32 {kSide}, quint32 {kSide}}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(char(v >> shift));
        }
    }
    header.append(char(8)).append(char(3)).append(char(0)).append(char(0)).append(char(0));
    const QByteArray rows(qsizetype {kSide} * (1 + kSide), '\0');
    const QByteArray packed = qCompress(rows, 9).mid(4); // without Qt's length in front
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("PLTE", QByteArray("\x20\x40\xC0", 3)) + pngChunk("IDAT", packed) + pngChunk("IEND", {});
    const QString huge = dir.file(QStringLiteral("huge.png"));
    QFile out(huge);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(png) == png.size());
    out.close();

    // Whatever limit Qt's readers are given elsewhere in the program (none here).
    const int qtLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    QElapsedTimer timer;
    timer.start();
    const ThumbnailFile::Made made = ThumbnailFile::make(huge, false, RecordBrowserModel::kThumbnailSize);
    QImageReader::setAllocationLimit(qtLimit);
    EXPECT_TRUE(made.picture.isNull()) << "decoded whole";
    EXPECT_TRUE(made.tooLarge);
    EXPECT_EQ(made.stored, QSize(kSide, kSide));
    EXPECT_LT(timer.elapsed(), 5000) << "decoded whole, or near enough";

    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::green);
    const QString big = dir.file(QStringLiteral("big.jpg"));
    ASSERT_TRUE(photo.save(big, "JPEG"));
    const ThumbnailFile::Made thumb = ThumbnailFile::make(big, false, RecordBrowserModel::kThumbnailSize);
    EXPECT_EQ(thumb.picture.size(), QSize(160, 120));
    EXPECT_TRUE(thumb.whole);
    EXPECT_TRUE(thumb.regular);
}

// A FIFO with nobody writing: opened for reading as a file, it would wait for ever.
TEST(ThumbnailFile, AFifoIsNeverReadAsAPictureOrAVideo)
{
    fmtest::TempDir dir;
    const QString fifo = dir.file(QStringLiteral("photo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    for (const bool video : {false, true}) {
        auto made = std::async(std::launch::async,
            [&] { return ThumbnailFile::make(fifo, video, RecordBrowserModel::kThumbnailSize); });
        const bool returned = made.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!returned) {
            // Let the held reader go, so the test ends and says so.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        ASSERT_TRUE(returned) << "the FIFO held the thumbnail's thread (video " << video << ")";
        const ThumbnailFile::Made result = made.get();
        EXPECT_FALSE(result.regular);
        EXPECT_TRUE(result.picture.isNull());
    }
}

// Jobs that do not return (a read the kernel holds) cost only themselves: the other jobs
// run, the program's pool is not touched, and their owner does not wait for them as it
// goes (only the program's end does, within its bound).
TEST(ThumbnailWorkersTest, HeldJobsCostOnlyThemselvesAndTheirOwnerDoesNotWaitForThem)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ran = std::make_shared<std::atomic<int>>(0);
    {
        ThumbnailWorkers workers;
        for (int i = 0; i < ThumbnailWorkers::kThreads; ++i) {
            workers.add([release] {
                while (!release->load()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        }
        for (int i = 0; i < 20; ++i) {
            workers.add([ran] { ran->fetch_add(1); });
        }
        // The program's pool runs at once meanwhile.
        std::promise<void> probe;
        fm::dispatch::globalQueue([&probe] { probe.set_value(); });
        EXPECT_EQ(probe.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Once the held ones count as held, their places are taken.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ran->load() < 20 && std::chrono::steady_clock::now() < until) {
            workers.nudge();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(ran->load(), 20);
        EXPECT_EQ(workers.running(), ThumbnailWorkers::kThreads);
        // Gone now, with its held jobs still running.
    }
    EXPECT_GE(ThumbnailWorkers::threadsAlive(), ThumbnailWorkers::kThreads)
        << "the held threads were waited for";
    release->store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThumbnailWorkers::threadsAlive() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ThumbnailWorkers::threadsAlive(), 0) << "threads were left once their jobs returned";
}

// Jobs that decode (no read) for longer than a held read takes to count: they are at
// work, so no thread is started beside them however long they take, whatever the
// nudges; a part that reads again counts as held once more.
TEST(ThumbnailWorkersTest, ALongDecodeAddsNoThreadOnlyAHeldReadDoes)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto decodes = std::make_shared<std::atomic<int>>(0);
    auto reads = std::make_shared<std::atomic<bool>>(false);
    const auto holdOn = [release] {
        while (!release->load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    {
        ThumbnailWorkers workers;
        for (int i = 0; i < 2 * ThumbnailWorkers::kThreads; ++i) {
            workers.add([holdOn, decodes, reads] {
                {
                    const ThumbnailWorkers::Decoding decoding;
                    decodes->fetch_add(1);
                    while (!reads->load()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
                holdOn(); // a read that does not return
            });
        }
        const auto nudgeFor = [&](std::chrono::milliseconds span) {
            const auto until = std::chrono::steady_clock::now() + span;
            while (std::chrono::steady_clock::now() < until) {
                workers.nudge();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        };
        nudgeFor(std::chrono::milliseconds(2 * ThumbnailWorkers::kHeldMs + 500));
        EXPECT_EQ(workers.running(), ThumbnailWorkers::kThreads) << "a decode was taken for a held read";
        EXPECT_EQ(decodes->load(), ThumbnailWorkers::kThreads);

        // Now they read, and hold: their places are taken.
        reads->store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (workers.waiting() > 0 && std::chrono::steady_clock::now() < until) {
            nudgeFor(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(workers.waiting(), 0);
        EXPECT_EQ(workers.running(), 2 * ThumbnailWorkers::kThreads);
    }
    release->store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ThumbnailWorkers::threadsAlive() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ThumbnailWorkers::threadsAlive(), 0);
}

// Gives a lease back as it goes: declared after the futures of decodes that wait for it,
// a test that fails does not leave them waiting for ever.
struct LeaseGoing {
    std::optional<DecodeBudget::Lease>& lease;
    ~LeaseGoing() { lease.reset(); }
};

// The decodes' memory: waited for while it does not fit, given back as each ends; a
// decode no longer wanted stops waiting, and one larger than the whole never starts.
TEST(DecodeBudgetTest, DecodesWaitForTheirMemoryAndNeverGoPastIt)
{
    DecodeBudget budget(100);
    std::optional<DecodeBudget::Lease> first = budget.take(70);
    ASSERT_TRUE(first);
    EXPECT_FALSE(budget.take(101)) << "more than the whole";

    auto second = std::async(std::launch::async, [&] { return budget.take(60).has_value(); });
    auto wantedThird = std::make_shared<std::atomic<bool>>(true);
    auto third = std::async(std::launch::async, [&, wantedThird] {
        return budget.take(40, [wantedThird] { return wantedThird->load(); }).has_value();
    });
    ASSERT_TRUE(fmtest::pollUntil([&] { return budget.waiting() == 2; }));
    EXPECT_EQ(budget.inUse(), 70);
    wantedThird->store(false);
    ASSERT_EQ(third.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(third.get()) << "a decode no longer wanted took its memory";
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    first.reset();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(budget.inUse(), 0);
}

// A small decode that fits in what is free goes ahead of a large one waiting (a photo
// never waits for a huge one's turn), and small ones coming on and on never keep the
// large one waiting for ever: once it has waited its patience, those that pass it may
// hold only what it leaves free.
TEST(DecodeBudgetTest, ASmallDecodeGoesAheadOfALargeOneWaitingThatIsNeverStarved)
{
    DecodeBudget budget(100);
    std::optional<DecodeBudget::Lease> first = budget.take(40);
    ASSERT_TRUE(first);
    auto large = std::async(std::launch::async, [&] { return budget.take(80).has_value(); });
    auto small = std::async(std::launch::async, [&] {
        fmtest::pollUntil([&] { return budget.waiting() == 1; });
        return budget.take(30).has_value();
    });
    // Whatever fails below, the waiting decodes end before their futures go.
    const LeaseGoing firstGoes {first};
    ASSERT_EQ(small.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the small decode waited behind the large one";
    EXPECT_TRUE(small.get());
    EXPECT_EQ(large.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Two threads (as two workers) decode small ones on and on, each holding 30 in
    // turn, so that no moment is left with the 80 free unless they wait.
    std::atomic<bool> stop {false};
    const auto smalls = [&] {
        while (!stop.load()) {
            if (std::optional<DecodeBudget::Lease> lease = budget.take(30, [&] { return !stop.load(); })) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    };
    std::thread one(smalls);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::thread two(smalls);
    first.reset();
    const auto got = large.wait_for(std::chrono::seconds(60));
    stop.store(true);
    one.join();
    two.join();
    ASSERT_EQ(got, std::future_status::ready) << "the large decode waited for ever";
    EXPECT_TRUE(large.get());
    EXPECT_EQ(budget.inUse(), 0);
}

// A JPEG as a camera or an editor writes it, progressive or not; one whose header is made
// to claim `claimed` sides (its scans then end early, as a cut file's do).
QByteArray jpegBytes(const QImage& picture, bool progressive, QSize claimed = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    if (!writer.write(picture)) {
        return {};
    }
    if (claimed.isValid()) {
        const qsizetype frame = bytes.indexOf(QByteArrayView(progressive ? "\xFF\xC2" : "\xFF\xC0", 2));
        if (frame < 0) {
            return {};
        }
        bytes[frame + 5] = char(claimed.height() >> 8);
        bytes[frame + 6] = char(claimed.height() & 0xFF);
        bytes[frame + 7] = char(claimed.width() >> 8);
        bytes[frame + 8] = char(claimed.width() & 0xFF);
    }
    return bytes;
}

QImage photo(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 noise = 99;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            line[x] = qRgb(60 + int(noise >> 27), 120, 200 - int(noise >> 28));
        }
    }
    return picture;
}

// The process's peak resident memory in MB since resetPeak(); -1 where the system keeps
// none that can be set back.
qint64 peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() >> 10;
        }
    }
    return -1;
}
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A progressive JPEG keeps the coefficients of its whole picture while it decodes,
// whatever the scale: one that claims 15000 x 15000 pixels would hold 675 MB for its
// thumbnail. It is told too large without a decode; those that fit are made small.
TEST(ThumbnailFile, AProgressiveJpegIsMadeWithinItsMemoryOrToldTooLarge)
{
    fmtest::TempDir dir;
    const QImage picture = photo(1600, 1200);
    const struct {
        const char* name;
        QByteArray bytes;
        bool tooLarge;
        QSize stored;
    } cases[] = {
        {"baseline", jpegBytes(picture, false), false, {1600, 1200}},
        {"progressive", jpegBytes(picture, true), false, {1600, 1200}},
        // A baseline JPEG decodes a band at a time, at 1/8: its claim costs little.
        {"baseline claiming 15000 x 15000", jpegBytes(picture, false, {15000, 15000}), false, {15000, 15000}},
        {"progressive claiming 15000 x 15000", jpegBytes(picture, true, {15000, 15000}), true,
            {15000, 15000}},
        {"progressive claiming 9000 x 8000", jpegBytes(picture, true, {9000, 8000}), true, {9000, 8000}},
    };
    if (!resetPeak() || peakMb() < 0) {
        GTEST_SKIP() << "the system keeps no peak of resident memory that can be set back";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.file(QStringLiteral("%1.jpg").arg(QString::fromLatin1(c.name)));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(c.bytes) == c.bytes.size());
        out.close();
        ASSERT_TRUE(resetPeak());
        const qint64 before = peakMb();
        const ThumbnailFile::Made made = ThumbnailFile::make(path, false, RecordBrowserModel::kThumbnailSize);
        const qint64 grew = peakMb() - before;
        EXPECT_EQ(made.tooLarge, c.tooLarge);
        EXPECT_EQ(made.stored, c.stored);
        EXPECT_EQ(made.picture.isNull(), c.tooLarge);
        if (!c.tooLarge) {
            EXPECT_EQ(std::max(made.picture.width(), made.picture.height() * 4 / 3), 160);
        }
        EXPECT_LT(grew, ThumbnailFile::kDecodeBytes >> 20) << "the thumbnail held " << grew << " MB";
    }
}

// A PNG of these sides in 8-bit colour whose picture data ends at once: what a reader
// takes from its header alone.
QByteArray pngHeaderOnly(int width, int height)
{
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(char(v >> shift));
        }
    }
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

// A file written an hour ago: the browser takes it as settled at once.
bool writeFile(const QByteArray& name, const QByteArray& bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    ::close(fd);
    const time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf stamp {hourAgo, hourAgo};
    return written && ::utime(name.constData(), &stamp) == 0;
}

QByteArray jpegOf(Qt::GlobalColor colour)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 95);
    return bytes;
}

// The media browser's model over `folder`, with every row shown, once its thumbnails came.
bool showAll(RecordBrowserModel& model, const QString& folder, int rows)
{
    model.setActive(true); // as its page is shown
    model.updateRecordDirectoryPath(folder);
    if (!QTest::qWaitFor([&] { return model.rowCount() == rows && !model.isListing(); }, kBound)) {
        return false;
    }
    // Each row asks for its picture as it is shown.
    model.setShownRows(0, rows - 1);
    return QTest::qWaitFor(
        [&] { return model.cachedThumbnails() > 0 && model.pendingThumbnails() == 0; }, kBound);
}

// A picture too large to be decoded for a thumbnail says so in its tile and its tooltip;
// the others are drawn as ever.
TEST(BrowserTiles, APictureTooLargeToShowSaysSo)
{
    fmtest::TempDir folder;
    ASSERT_TRUE(writeFile(
        QFile::encodeName(folder.file(QStringLiteral("a panorama.png"))), pngHeaderOnly(20000, 10000)));
    ASSERT_TRUE(writeFile(QFile::encodeName(folder.file(QStringLiteral("b photo.jpg"))), jpegOf(Qt::green)));
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    ASSERT_TRUE(showAll(model, folder.path(), 2));

    const QModelIndex large = model.index(0);
    EXPECT_TRUE(model.thumbnailAt(0).isNull());
    EXPECT_EQ(large.data(RecordBrowserModel::kNoteRole).toString().toStdString(), "Too large to show");
    EXPECT_EQ(large.data(Qt::ToolTipRole).toString().toStdString(),
        "“a panorama.png” is 20000 x 10000 pixels: too large to show here.");
    const QModelIndex plain = model.index(1);
    EXPECT_FALSE(model.thumbnailAt(1).isNull());
    EXPECT_TRUE(plain.data(RecordBrowserModel::kNoteRole).toString().isEmpty());
    EXPECT_EQ(plain.data(Qt::ToolTipRole).toString().toStdString(), model.pathAt(1).toStdString());
}

// Two names written under Latin-1 ("café.jpg" and "cafè.jpg"), whose odd bytes read alike
// as UTF-8: each row has its own file's picture.
TEST(BrowserTiles, TwoNamesNotInUtf8ThatReadAlikeKeepTheirOwnPictures)
{
    fmtest::TempDir folder;
    const QByteArray base = QFile::encodeName(folder.path());
    const QByteArray yellow = base + "/caf\xe9.jpg";
    const QByteArray blue = base + "/caf\xe8.jpg";
    struct Unlink {
        std::vector<QByteArray> paths;
        ~Unlink()
        {
            for (const QByteArray& path : paths) {
                ::unlink(path.constData());
            }
        }
    } removed {{yellow, blue}};
    ASSERT_TRUE(writeFile(yellow, jpegOf(Qt::yellow)));
    ASSERT_TRUE(writeFile(blue, jpegOf(Qt::blue)));
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    ASSERT_TRUE(showAll(model, folder.path(), 2));
    ASSERT_EQ(model.pathAt(0), model.pathAt(1)) << "the names do not read alike here";

    std::vector<RecordFiles::Entry> listed;
    ASSERT_TRUE(RecordFiles::listFiles(folder.path(), RecordFiles::Filter::MediaFile, &listed));
    ASSERT_EQ(listed.size(), 2u);
    for (int row = 0; row < 2; ++row) {
        const QImage shown = model.thumbnailAt(row);
        ASSERT_FALSE(shown.isNull()) << row;
        const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        const bool isBlue = centre.blue() > 200 && centre.red() < 60;
        EXPECT_EQ(isBlue, listed[static_cast<size_t>(row)].native == blue)
            << "row " << row << " shows " << centre.name().toStdString();
    }
}

} // namespace

namespace {

// A scratch home with an empty Pictures, for files written while the browser runs.
class BrowserWrites : public ::testing::Test {
protected:
    fmtest::ScratchHome home;

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Pictures")))); }
    // A JPEG green above and red below: the first part of the file gives no red.
    static QByteArray greenOverRed()
    {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::green);
        for (int y = 300; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                picture.setPixelColor(x, y, Qt::red);
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
        return bytes;
    }
    static QColor bottom(const QImage& image)
    {
        return image.pixelColor(image.width() / 2, image.height() - 2);
    }
};

// A copy that pauses longer than a file counts as young: the picture made of its first
// part is made again once the rest has come.
TEST_F(BrowserWrites, APhotoWhoseCopyPausedLongGetsItsWholePictureWhenTheCopyGoesOn)
{
    MediaBrowserViewController browser;
    browser.show();
    browser.initialyExpandMainItem(0, 0, 0.4);
    RecordBrowserModel* model = browser.model();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return browser.folderTree()->currentItem() && !browser.isBusy(); }, kBound));

    const QByteArray bytes = greenOverRed();
    QFile copy(home.file(QStringLiteral("Pictures/photo.jpg")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    ASSERT_EQ(copy.write(bytes.left(bytes.size() / 3)), bytes.size() / 3);
    ASSERT_TRUE(copy.flush());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->thumbnailAt(0).isNull(); }, kBound));
    EXPECT_LT(bottom(model->thumbnailAt(0)).red(), 200);

    // Past the time a file counts as young, the copy goes on.
    QTest::qWait((RecordBrowserModel::kYoungSeconds + 2) * 1000);
    ASSERT_EQ(copy.write(bytes.mid(bytes.size() / 3)), bytes.size() - bytes.size() / 3);
    copy.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = model->thumbnailAt(0);
            return !shown.isNull() && bottom(shown).red() > 200 && bottom(shown).green() < 80;
        },
        kBound))
        << "the photo kept the picture of its first third";
}

// Hidden, the page neither lists nor thumbnails a folder where a file is being written;
// shown again, it lists what came meanwhile.
TEST_F(BrowserWrites, AFileBeingWrittenCostsNoWorkWhileThePageIsHidden)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(home.file(QStringLiteral("Pictures/first.jpg"))));
    UniversalMediaViewController panel(nullptr, nullptr);
    panel.resize(420, 700);
    panel.initialyExpandMainItem(0, 0, 0.4);
    panel.show();
    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    RecordBrowserModel* model = panel.mediaBrowser()->model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->rowCount() == 1 && !model->thumbnailAt(0).isNull() && !model->isListing(); },
        kBound));

    panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
    QSignalSpy listings(model, &RecordBrowserModel::listingApplied);
    QSignalSpy pictures(model, &RecordBrowserModel::thumbnailArrived);
    const QByteArray bytes = greenOverRed();
    QFile copy(home.file(QStringLiteral("Pictures/second.jpg")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    for (qsizetype part = 0; part < 12; ++part) {
        const qsizetype from = part * bytes.size() / 12;
        copy.write(bytes.mid(from, (part + 1) * bytes.size() / 12 - from));
        copy.flush();
        QTest::qWait(250);
    }
    copy.close();
    EXPECT_EQ(listings.count(), 0) << "the hidden page listed its folder";
    EXPECT_EQ(pictures.count(), 0);
    EXPECT_EQ(model->rowCount(), 1);

    panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return model->rowCount() == 2 && !model->thumbnailAt(1).isNull(); }, kBound));
}

// A phone-like movie's bytes (H.264, 320 x 240, 1 s), made once for every test.
QByteArray movieBytes()
{
    const QString made = fmtest::cachedFixture(QStringLiteral("thumbnails-movie-320x240.mp4"),
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p"});
    QFile file(made);
    return !made.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the thumbnails' decode budget for one test and puts it back.
class BudgetOverride {
public:
    explicit BudgetOverride(qint64 bytes)
        : saved_(DecodeBudget::thumbnails().total())
    {
        DecodeBudget::thumbnails().setTotal(bytes);
    }
    ~BudgetOverride() { DecodeBudget::thumbnails().setTotal(saved_); }
    BudgetOverride(const BudgetOverride&) = delete;
    BudgetOverride& operator=(const BudgetOverride&) = delete;

private:
    qint64 saved_;
};

// A video's first picture takes its share of the thumbnails' decode budget, reckoned from
// its header: it waits while the budget is taken, and is made once it is given back, its
// engine movie closed as it comes (no descriptor left on the file). One whose decode
// needs more than the whole budget is told too large to show, in its tile too.
TEST(VideoThumbnails, AVideosDecodeTakesItsShareOfTheBudgetOrIsToldTooLarge)
{
    fmtest::TempDir folder;
    const QByteArray bytes = movieBytes();
    ASSERT_FALSE(bytes.isEmpty());
    const QString movie = folder.file(QStringLiteral("a movie.mp4"));
    ASSERT_TRUE(writeFile(QFile::encodeName(movie), bytes));

    const VideoThumbnail::Header header = VideoThumbnail::header(movie);
    ASSERT_EQ(header.size, QSize(320, 240));
    EXPECT_DOUBLE_EQ(header.bytesPerPixel, 1.5) << "8-bit 4:2:0";
    const qint64 cost = VideoThumbnail::cost(header);
    // At least its decoded picture and the engine's copy of it in 32-bit pixels.
    EXPECT_GT(cost, qint64 {320} * 240 * (1 + 1) * 3 / 2 + qint64 {320} * 240 * 4);
    EXPECT_EQ(fmtest::descriptorsOpenIn(folder.path()), 0);

    DecodeBudget& budget = DecodeBudget::thumbnails();
    {
        std::optional<DecodeBudget::Lease> held = budget.take(budget.total() - cost / 2);
        ASSERT_TRUE(held);
        auto made = std::async(std::launch::async,
            [&] { return ThumbnailFile::make(movie, true, RecordBrowserModel::kThumbnailSize); });
        const LeaseGoing heldGoes {held};
        ASSERT_TRUE(
            fmtest::pollUntil([&] { return budget.waiting() == 1; }, std::chrono::milliseconds(kBound)))
            << "the video was decoded beside decodes that held the budget";
        EXPECT_EQ(made.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        held.reset();
        ASSERT_EQ(made.wait_for(std::chrono::milliseconds(kBound)), std::future_status::ready);
        const ThumbnailFile::Made thumbnail = made.get();
        EXPECT_EQ(thumbnail.picture.size(), QSize(160, 120));
        EXPECT_FALSE(thumbnail.tooLarge);
        EXPECT_EQ(thumbnail.failure, ThumbnailFile::Failure::None);
        EXPECT_EQ(fmtest::descriptorsOpenIn(folder.path()), 0) << "the thumbnail's movie is still open";
        EXPECT_EQ(budget.inUse(), 0);
    }

    const BudgetOverride small(cost - 1);
    const ThumbnailFile::Made refused = ThumbnailFile::make(movie, true, RecordBrowserModel::kThumbnailSize);
    EXPECT_TRUE(refused.tooLarge);
    EXPECT_TRUE(refused.picture.isNull());
    EXPECT_EQ(refused.stored, QSize(320, 240));
    EXPECT_EQ(fmtest::descriptorsOpenIn(folder.path()), 0);
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    ASSERT_TRUE(showAll(model, folder.path(), 1));
    EXPECT_TRUE(model.thumbnailAt(0).isNull());
    EXPECT_EQ(
        model.index(0).data(RecordBrowserModel::kNoteRole).toString().toStdString(), "Too large to show");
    EXPECT_EQ(model.index(0).data(Qt::ToolTipRole).toString().toStdString(),
        "“a movie.mp4” is 320 x 240 pixels: too large to show here.");
}

// A thumbnail that fails says why in its tile and its tooltip, rather than leaving an empty
// tile: a video the engine cannot open, a picture that does not decode.
TEST(VideoThumbnails, AThumbnailThatFailsSaysWhy)
{
    fmtest::TempDir folder;
    const QByteArray bytes = movieBytes();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(writeFile(QFile::encodeName(folder.file(QStringLiteral("a broken.mp4"))),
        QByteArray("\0\0\0\x18"
                   "ftypmp42",
            12)
            + QByteArray(4096, '\x5a')));
    ASSERT_TRUE(writeFile(QFile::encodeName(folder.file(QStringLiteral("b broken.jpg"))),
        QByteArray("\xFF\xD8\xFF") + QByteArray(4096, '\x5a')));
    ASSERT_TRUE(writeFile(QFile::encodeName(folder.file(QStringLiteral("c movie.mp4"))), bytes));
    RecordBrowserModel model(RecordBrowserModel::Kind::Media);
    ASSERT_TRUE(showAll(model, folder.path(), 3));

    const struct {
        int row;
        const char* note;
        const char* tooltip;
    } cases[] = {
        {0, "Cannot be opened", "“a broken.mp4” cannot be opened as a video."},
        {1, "No picture", "No picture could be made of “b broken.jpg”."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_TRUE(model.thumbnailAt(c.row).isNull());
        EXPECT_EQ(model.index(c.row).data(RecordBrowserModel::kNoteRole).toString().toStdString(), c.note);
        EXPECT_EQ(model.index(c.row).data(Qt::ToolTipRole).toString().toStdString(), c.tooltip);
    }
    EXPECT_FALSE(model.thumbnailAt(2).isNull());
    EXPECT_TRUE(model.index(2).data(RecordBrowserModel::kNoteRole).toString().isEmpty());
    EXPECT_EQ(fmtest::descriptorsOpenIn(folder.path()), 0);
}

// A recording without an index (a camcorder's .mts, whose header does not say its
// picture's sides) tells them from its first packets: its first picture takes its share of
// the thumbnails' budget, not the whole of it, beside decodes that hold the rest, and its
// file is not read through to measure it.
TEST(VideoThumbnails, ARecordingWithoutAnIndexTakesItsShareOfTheBudgetUnmeasured)
{
    fmtest::TempDir folder;
    const QString recording = folder.file(QStringLiteral("a recording.mts"));
    ASSERT_TRUE(fmtest::unindexed::writeJoinedTo(
        fmtest::unindexed::transportStream(12, 25), recording, qint64 {8} << 20));
    const VideoThumbnail::Header header = VideoThumbnail::header(recording);
    ASSERT_EQ(header.size, QSize(320, 180));
    const qint64 cost = VideoThumbnail::cost(header);
    ASSERT_GT(cost, 0);

    DecodeBudget& budget = DecodeBudget::thumbnails();
    const int64_t measured = LMMeasureCache::measuredCount();
    std::optional<DecodeBudget::Lease> held = budget.take(budget.total() - cost - cost / 2);
    ASSERT_TRUE(held);
    auto made = std::async(std::launch::async,
        [&] { return ThumbnailFile::make(recording, true, RecordBrowserModel::kThumbnailSize); });
    const LeaseGoing heldGoes {held};
    ASSERT_EQ(made.wait_for(std::chrono::milliseconds(kBound)), std::future_status::ready)
        << "the recording's first picture waited for the budget others hold";
    const ThumbnailFile::Made thumbnail = made.get();
    EXPECT_EQ(thumbnail.picture.size(), QSize(160, 90));
    EXPECT_EQ(thumbnail.failure, ThumbnailFile::Failure::None);
    EXPECT_EQ(LMMeasureCache::measuredCount(), measured)
        << "the recording was read through for its thumbnail";
    EXPECT_EQ(fmtest::descriptorsOpenIn(folder.path()), 0);
}

} // namespace
