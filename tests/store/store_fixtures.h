#pragma once
// Fixtures of the project store tests: file operations that fail on cue, projects of
// real photo clips whose media files are small drawn pictures, the folder's content as
// bytes for before/after comparisons, and a fake main window.

#include "Fenmoor/Media/ProjectFileSystem.h"
#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Media/ProjectStoreDelegate.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoLineViewController.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextLineViewController.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/SharedState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Test failures show strings as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& s, std::ostream* os)
{
    *os << s.size() << " bytes";
}

namespace storetest {

// The real operations, with step number `failAt` failing once ("No space left on
// device"), or every step after `crashAfter` failing, as if the process had died there
// (nothing more reaches the disk, not even a clean-up). Steps are the operations that
// change the disk, counted from 1 after reset().
class FaultyFileSystem : public ProjectFileSystem {
public:
    int failAt = 0;
    int crashAfter = 0;
    // Every step fails, as on a read-only folder.
    bool readOnly = false;
    // After the first step whose description contains this, every step fails.
    QString crashAfterMatching;
    QString failure = QStringLiteral("No space left on device");
    QStringList steps; // "rename <from> -> <to>", ..., for messages
    // Called on the disk thread before each step (a test can hold the disk queue there).
    std::function<void(int step)> onStep;

    void reset(int failStep = 0, int crashStep = 0)
    {
        failAt = failStep;
        crashAfter = crashStep;
        count_ = 0;
        matched_ = false;
        steps.clear();
    }
    int count() const { return count_; }
    bool crashed() const { return matched_ || (crashAfter > 0 && count_ > crashAfter); }

    bool canChangeEntries(const QString& folder, QString* error) override
    {
        if (readOnly) {
            *error = QStringLiteral("%1: Read-only file system").arg(folder);
            return false;
        }
        return ProjectFileSystem::canChangeEntries(folder, error);
    }
    bool makeDirectory(const QString& path, bool* alreadyExists, QString* error) override
    {
        if (alreadyExists) {
            *alreadyExists = false;
        }
        return step("mkdir " + path, error) && ProjectFileSystem::makeDirectory(path, alreadyExists, error);
    }
    bool linkFile(const QString& source, const QString& target, QString* error) override
    {
        return step("link " + target, error) && ProjectFileSystem::linkFile(source, target, error);
    }
    bool copyFile(const QString& source, const QString& target, QString* error,
        const fm::CloneProgress& progress = {}) override
    {
        return step("copy " + target, error) && ProjectFileSystem::copyFile(source, target, error, progress);
    }
    bool writeFile(const QString& path, const QByteArray& data, QString* error) override
    {
        return step("write " + path, error) && ProjectFileSystem::writeFile(path, data, error);
    }
    bool syncFile(const QString& path, QString* error) override
    {
        return step("fsync " + path, error) && ProjectFileSystem::syncFile(path, error);
    }
    bool syncDirectory(const QString& path, QString* error) override
    {
        return step("sync " + path, error) && ProjectFileSystem::syncDirectory(path, error);
    }
    bool rename(const QString& from, const QString& to, QString* error) override
    {
        return step("rename " + from + " -> " + to, error) && ProjectFileSystem::rename(from, to, error);
    }
    bool removeFile(const QString& path, QString* error) override
    {
        return step("unlink " + path, error) && ProjectFileSystem::removeFile(path, error);
    }
    bool removeTree(const QString& path, QString* error) override
    {
        return step("rmtree " + path, error) && ProjectFileSystem::removeTree(path, error);
    }

private:
    bool step(const QString& what, QString* error)
    {
        ++count_;
        steps << what;
        if (onStep) {
            onStep(count_);
        }
        const bool fails
            = readOnly || matched_ || count_ == failAt || (crashAfter > 0 && count_ > crashAfter);
        if (!crashAfterMatching.isEmpty() && what.contains(crashAfterMatching)) {
            matched_ = true;
        }
        if (fails && error) {
            *error = QStringLiteral("%1: %2").arg(
                what, readOnly ? QStringLiteral("Read-only file system") : failure);
        }
        return !fails;
    }
    int count_ = 0;
    bool matched_ = false;
};

// Every file below a folder, by path relative to it, with its size and a digest of its
// bytes (readable when two differ).
using FolderContent = std::map<std::string, std::string>;

inline std::string digest(const QByteArray& bytes)
{
    return std::to_string(bytes.size()) + " "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12).toStdString();
}

inline FolderContent folderContent(const QString& folder)
{
    FolderContent content;
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : entries) {
        if (info.isDir()) {
            for (const auto& [name, value] : folderContent(info.filePath())) {
                content[info.fileName().toStdString() + "/" + name] = value;
            }
        } else {
            QFile file(info.filePath());
            file.open(QIODevice::ReadOnly);
            content[info.fileName().toStdString()] = digest(file.readAll());
        }
    }
    return content;
}

inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// A small picture whose pixels carry `seed`, written as PNG.
inline QString drawPicture(const QString& path, int seed)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 50 + (seed * 13) % 200));
    image.setPixel(seed % 16, (seed / 16) % 12, qRgb(255, 255, 255));
    image.save(path, "PNG");
    return path;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A track item that notes where g_ProjectPath pointed while it was archived and while
// it was read back: the track views resolve their files against it then.
class PathProbe : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(PathProbe)
public:
    mutable QString whileArchived;
    QString whileRead;
    void encodeWithCoder(fm::KeyedArchiver&) const override
    {
        whileArchived = fm::SharedState::instance().g_ProjectPath.get();
    }
    void initWithCoder(fm::KeyedUnarchiver&) override
    {
        whileRead = fm::SharedState::instance().g_ProjectPath.get();
    }
};

FM_REGISTER_ARCHIVABLE(PathProbe)

// The photo track as a save sees it: photo clips handed over under their key, each
// given the save folder as the track views do.
class FakeTracks : public ProjectTrackSource {
public:
    std::vector<std::shared_ptr<PhotoLineItemImage>> clips;
    std::shared_ptr<PathProbe> probe = std::make_shared<PathProbe>();

    void saveAllDateIntoDic(QVariantMap& dictionary) override
    {
        QVariantList items;
        for (const auto& clip : clips) {
            clip->setStrProjectPath(fm::SharedState::instance().g_ProjectPath.get());
            items << QVariant::fromValue<fm::ArchivablePtr>(clip);
        }
        dictionary.insert(kAllPhotoTemplateItemsKey, items);
        dictionary.insert(
            kTextAryTextViewItemsKey, QVariantList {QVariant::fromValue<fm::ArchivablePtr>(probe)});
    }
};

// The main window as the store sees it: an edited mark that only a successful save
// clears, and a log of the callbacks.
class FakeWindow : public ProjectStoreDelegate {
public:
    bool edited = false;
    int saved = 0;
    int failedSaves = 0;
    int created = 0;
    int closed = 0;
    int deleted = 0;
    QStringList names;
    bool opened = false;
    bool openedWithTracks = false;
    QVariantMap openedTracks;
    std::vector<bool> busyChanges;
    // What the tracks do as they take an opened project's data (they note what they found).
    std::function<void()> whileOpening;

    bool isProjectEdited() const override { return edited; }
    void didSaveProject(bool ok) override
    {
        if (ok) {
            ++saved;
            edited = false;
        } else {
            ++failedSaves;
        }
    }
    void didCreateProject() override { ++created; }
    void willOpenProjectWith(const QVariantMap* tracks) override
    {
        opened = true;
        openedWithTracks = tracks != nullptr;
        openedTracks = tracks ? *tracks : QVariantMap();
        if (whileOpening) {
            whileOpening();
        }
    }
    void willCloseProject() override { ++closed; }
    void willDeleteProject() override { ++deleted; }
    void didUpdateProjectName(const QString& name) override { names << name; }
    void projectStoreBusyChanged(bool busy) override { busyChanges.push_back(busy); }
};

// A "ProjectInfo" archive with exactly these values, as any version may have written it.
inline QByteArray rawRecord(const QString& created, const QString& modified, const QString& name)
{
    class Raw : public fm::Archivable {
    public:
        QString created, modified, name;
        QString archiveClassName() const override { return ProjectInfoItem::staticArchiveClassName(); }
        void encodeWithCoder(fm::KeyedArchiver& coder) const override
        {
            coder.encodeString("PI_ProjectCreationDate", created);
            coder.encodeString("PI_ProjectModificationDate", modified);
            coder.encodeString("PI_ProjectName", name);
        }
        void initWithCoder(fm::KeyedUnarchiver&) override { }
    };
    auto raw = std::make_shared<Raw>();
    raw->created = created;
    raw->modified = modified;
    raw->name = name;
    return fm::KeyedArchiver::archivedDataWithRootObject(raw);
}

// A project folder holding only its record.
inline void makeProject(const QString& projects, const QString& folder, const QByteArray& record)
{
    QDir().mkpath(projects + "/" + folder);
    QFile file(projects + "/" + folder + "/ProjectInfo");
    file.open(QIODevice::WriteOnly);
    file.write(record);
}

// Turns the event loop until `done` holds or 10 s have passed.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace storetest
