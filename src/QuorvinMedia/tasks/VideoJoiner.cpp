/*
 * Carries a join job from memory to a helper process: join() collects the source movies,
 * archivedData() turns the joiner and its items into bytes, and exportMovie() puts those bytes in
 * a temporary file whose name it passes to the helper. joinerWithPath() is the way back,
 * rebuilding a joiner from such a file. Both directions go through encodeWithCoder and
 * initWithCoder, so the keys in each pair must stay equal.
 */
#include "QuorvinMedia/tasks/VideoJoiner.h"

#include "QuorvinMedia/tasks/LMHelperPrograms.h"
#include "QuorvinMedia/tasks/LMMovieHelperTask.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/TemporaryRoot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

VideoJoinerItem::VideoJoinerItem(QString path, double position, double rate)
    : path_(std::move(path))
    , position_(position)
    , rate_(rate)
{ }

void VideoJoinerItem::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeString(QStringLiteral("path"), path());
    coder.encodeDouble(QStringLiteral("position"), position());
    coder.encodeDouble(QStringLiteral("rate"), rate());
}

void VideoJoinerItem::initWithCoder(fm::KeyedUnarchiver& coder)
{
    setPath(coder.decodeString(QStringLiteral("path")));
    setPosition(coder.decodeDouble(QStringLiteral("position")));
    setRate(coder.decodeDouble(QStringLiteral("rate")));
}

std::shared_ptr<VideoJoiner> VideoJoiner::joinerWithPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("%1: %2").arg(path, file.errorString());
        return nullptr;
    }
    QString error;
    fm::ArchivablePtr root = fm::KeyedUnarchiver::unarchiveRootObject(file.readAll(), &error);
    auto joiner = std::dynamic_pointer_cast<VideoJoiner>(root);
    // The cast gives null both when there is no root and when the root is of another class; error
    // may be empty then, hence the fallback text.
    if (!joiner) {
        qWarning().noquote() << QStringLiteral("%1: %2").arg(
            path, error.isEmpty() ? "not a join job" : error);
    }
    return joiner;
}

void VideoJoiner::join(const QString& path, double position, double rate)
{
    auto item = std::make_shared<VideoJoinerItem>(path, position, rate);
    tracks_.update([&](Tracks& t) {
        // The list is copied, extended and then moved in, so a failed allocation leaves t as it
        // was. The copy is shallow: both lists point to the same items.
        Tracks next = t;
        next.push_back(std::move(item));
        t = std::move(next);
    });
}

QByteArray VideoJoiner::archivedData() const
{
    // shared_from_this needs a shared_ptr that already owns this joiner, as create() gives. In a
    // const method it yields a pointer to const, so the cast is needed.
    auto self = std::const_pointer_cast<VideoJoiner>(shared_from_this());
    QString error;
    const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(self, &error);
    if (data.isEmpty()) {
        qWarning().noquote() << "join job:" << error;
    }
    return data;
}

QString VideoJoiner::tempFilePath()
{
    const QString folder = fm::TemporaryRoot::directoryForPrefix(QString::fromLatin1(kTempPrefix));
    if (folder.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1/%2-%3-XXXXXX")
        .arg(folder, QString::fromLatin1(kTempPrefix))
        .arg(QCoreApplication::applicationPid());
}

bool VideoJoiner::exportMovie()
{
    const QString target = path();
    const QString pattern = tempFilePath();
    const QByteArray job = archivedData();
    if (pattern.isEmpty() || job.isEmpty() || target.isEmpty()) {
        qWarning().noquote() << "join job not written" << target;
        return false;
    }
    QTemporaryFile file(pattern);
    // write may only buffer, so flush is checked too: the helper must not start on a job cut
    // short, for instance by a full disk.
    if (!file.open() || file.write(job) != job.size() || !file.flush()) {
        qWarning().noquote() << "join job not written:" << file.errorString();
        return false;
    }
    // Closing keeps the file and its name; it is removed when the object goes out of scope, after
    // the run below.
    file.close();
    const LMHelperRun run = LMHelperPrograms::run(
        LMMovieHelperTask::kProgramName, {QString::fromLatin1(kTaskName), file.fileName()});
    if (!run.succeeded()) {
        return false;
    }
    if (!QFileInfo::exists(target)) {
        qWarning().noquote() << "helper" << LMMovieHelperTask::kProgramName << "failed: no movie at"
                             << target;
        return false;
    }
    return true;
}

void VideoJoiner::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    coder.encodeString(QStringLiteral("path"), path());
    coder.encodeObjects(QStringLiteral("tracks"), tracks());
}

void VideoJoiner::initWithCoder(fm::KeyedUnarchiver& coder)
{
    setPath(coder.decodeString(QStringLiteral("path")));
    // Replaces the list, so decoding into a joiner that has tracks does not append to them.
    setTracks(coder.decodeObjectsOf<VideoJoinerItem>(QStringLiteral("tracks")));
}
