// The engine's codec lock is never held while a file is read: the window opens and
// closes the preview's sound under it, so a read held by a disk that stops answering
// must not be able to stand between the window and the lock.
#include "QuorvinMedia/core/lm_codec_lock.h"
#include "QuorvinMedia/demux/LMCustomSource.h"
#include "decode/decode_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>

namespace {

// A movie's bytes from memory, each read noting whether the codec lock was free at that
// moment, as another thread (the window) would find it.
class LockWatchingSource : public LMCustomSource {
public:
    LockWatchingSource(const QString& name, QByteArray bytes)
        : LMCustomSource(name)
        , bytes_(std::move(bytes))
    { }

    // Small reads, as from a slow disk: the probe's reads come after the header's.
    int buffer_size() const override { return 4096; }
    int64_t filesize() const override { return bytes_.size(); }
    int read(uint8_t* buffer, int size) override
    {
        reads.fetch_add(1);
        const bool free = std::async(std::launch::async, [] {
            std::unique_lock lock(lm_codec_lock(), std::try_to_lock);
            return lock.owns_lock();
        }).get();
        if (!free) {
            readsUnderLock.fetch_add(1);
        }
        const int64_t left = std::max<int64_t>(0, bytes_.size() - read_offset());
        const int n = int(std::min<int64_t>(left, size));
        std::memcpy(buffer, bytes_.constData() + read_offset(), size_t(n));
        return n;
    }

    std::atomic<int> reads {0};
    std::atomic<int> readsUnderLock {0};

private:
    QByteArray bytes_;
};

} // namespace

TEST(CodecLock, OpeningAMovieReadsNothingWhileTheLockIsHeld)
{
    QFile file(decodetest::avClip());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto source = std::make_shared<LockWatchingSource>(QStringLiteral("clip.mp4"), file.readAll());
    ASSERT_TRUE(source->open()) << source->lastError().toStdString();
    // Opening probed the container and found both streams: it read the file.
    EXPECT_GT(source->reads.load(), 0);
    EXPECT_EQ(source->readsUnderLock.load(), 0);
}
