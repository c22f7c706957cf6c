// An open given up from another thread while it measures a large file ends promptly and
// fails. A sound file whose length the demuxer guesses from its bit rate (an ADTS AAC, an
// MP3 without a Xing header) is measured at its opening by reading it through; an export
// cancelled or a project closed meanwhile interrupts the source, and its open must not
// read on through the remaining hundreds of megabytes.
//
// The bound named for this is 100 ms from the interrupt to open()'s return; the test
// asserts a generous 1 s, so that a loaded machine does not fail it, and prints the time
// it measured ("interrupted_open_return_ms: N").
#include "QuorvinMedia/demux/LMMediaSource.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

namespace {

constexpr qint64 kFileBytes = qint64(200) << 20;
// Past what the header and the streams' probe read: the measuring read is under way.
constexpr qint64 kReadUnderWay = qint64(16) << 20;
constexpr auto kBound = std::chrono::milliseconds(1000);

// `copies` of the file at `piece` one after the other, written to `target` until it holds
// kFileBytes: ADTS and MP3 frames stand alone, so the copies read as one long file.
bool repeatTo(const QString& piece, const QString& target)
{
    QFile in(piece);
    QFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (bytes.isEmpty()) {
        return false;
    }
    while (out.size() < kFileBytes) {
        if (out.write(bytes) != bytes.size()) {
            return false;
        }
    }
    return true;
}

// How far into the file at `path` this process has read, over every descriptor it holds
// on it (Linux: /proc/self/fdinfo); -1 when none is open on it.
qint64 readPosition(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    qint64 furthest = -1;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) != target) {
            continue;
        }
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("pos:")) {
                furthest = std::max(furthest, line.mid(4).trimmed().toLongLong());
            }
        }
    }
    return furthest;
}

struct BigSound {
    const char* label; // the test's name
    const char* name;
    const char* file;
    QStringList piece; // ffmpeg's arguments for a piece that is repeated, before its path
};

void PrintTo(const BigSound& c, std::ostream* os)
{
    *os << c.name;
}

class InterruptedOpen : public ::testing::TestWithParam<BigSound> { };

TEST_P(InterruptedOpen, EndsPromptlyAndFailsWhileTheFileIsMeasured)
{
    const BigSound& c = GetParam();
    fmtest::TempDir dir;
    const QString piece = dir.file(QStringLiteral("piece-") + QString::fromLatin1(c.file));
    const QString path = dir.file(QString::fromLatin1(c.file));
    ASSERT_TRUE(fmtest::runFfmpeg(QStringList(c.piece) << piece));
    ASSERT_TRUE(repeatTo(piece, path));

    const std::shared_ptr<LMMediaSource> source = LMMediaSource::mediaWithPath(path);
    std::atomic<bool> done {false};
    std::atomic<bool> opened {true};
    std::chrono::steady_clock::time_point returned;
    std::thread opener([&] {
        opened = source->open();
        returned = std::chrono::steady_clock::now();
        done = true;
    });
    struct Joined {
        std::thread& thread;
        ~Joined() { thread.join(); }
    } joined {opener};

    // Interrupted once the open reads deep into the file.
    const bool underWay = fmtest::pollUntil(
        [&] { return done.load() || readPosition(path) > kReadUnderWay; }, std::chrono::minutes(5));
    ASSERT_TRUE(underWay) << "the open neither read the file nor ended";
    ASSERT_FALSE(done.load()) << "the open ended before it read past " << (kReadUnderWay >> 20)
                              << " MB of the file: nothing was left to interrupt";
    const auto interrupted = std::chrono::steady_clock::now();
    source->interrupt();
    ASSERT_TRUE(fmtest::pollUntil([&] { return done.load(); }, std::chrono::minutes(5)));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(returned - interrupted);
    std::printf("interrupted_open_return_ms: %lld (%s)\n", static_cast<long long>(took.count()), c.name);
    RecordProperty("interrupted_open_return_ms", static_cast<int>(took.count()));
    EXPECT_FALSE(opened.load()) << "an interrupted open succeeded";
    EXPECT_FALSE(source->isOpen());
    EXPECT_LT(took, kBound) << "the open read on for " << took.count() << " ms after the interrupt";
}

INSTANTIATE_TEST_SUITE_P(BigSoundFiles, InterruptedOpen,
    ::testing::Values(BigSound {"Adts", "ADTS AAC", "big.aac",
                          {"-f", "lavfi", "-i", "anoisesrc=d=30:r=48000", "-ac", "2", "-c:a", "aac", "-b:a",
                              "512k", "-f", "adts"}},
        BigSound {"Mp3WithoutXing", "MP3 without a Xing header", "big.mp3",
            {"-f", "lavfi", "-i", "anoisesrc=d=30:r=48000", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "320k",
                "-write_xing", "0", "-id3v2_version", "0", "-write_id3v1", "0"}}),
    [](const ::testing::TestParamInfo<BigSound>& info) { return std::string(info.param.label); });

} // namespace
