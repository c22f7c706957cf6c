/*
 * Chooses the folder a file dialog starts in and records it after a choice. Reading and writing
 * both take their settings name from key(), so a kind finds again just what remember() stored for
 * it. Stored paths are tested again on reading, since a folder can vanish between runs.
 */
#include "ChooserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace fm {

namespace {

bool isFolder(const QString& path)
{
    // A relative path would be taken from the working folder: never.
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

} // namespace

QString ChooserFolders::key(Kind kind)
{
    switch (kind) {
    case Kind::Music:
        return QStringLiteral("LastMusicFolder");
    case Kind::BackgroundPicture:
        return QStringLiteral("LastBackgroundFolder");
    case Kind::Photos:
        // Photos shares the final return, which also gives any value outside the enum a key.
        break;
    }
    return QStringLiteral("LastPhotoFolder");
}

QString ChooserFolders::startFolder(const QString& last, const QString& standard, const QString& home)
{
    if (isFolder(last)) {
        return QDir::cleanPath(last);
    }
    if (isFolder(standard)) {
        return QDir::cleanPath(standard);
    }
    return home;
}

QString ChooserFolders::startFolder(Kind kind)
{
    const QString last = QSettings().value(key(kind)).toString();
    const QString standard = QStandardPaths::writableLocation(
        kind == Kind::Music ? QStandardPaths::MusicLocation : QStandardPaths::PicturesLocation);
    return startFolder(last, standard, QDir::homePath());
}

void ChooserFolders::remember(Kind kind, const QStringList& chosen)
{
    if (chosen.isEmpty()) {
        return;
    }
    // Only the first path counts, and its parent is stored: /a/b/c.jpg gives /a/b.
    const QFileInfo file(chosen.first());
    if (!file.isAbsolute() || !isFolder(file.absolutePath())) {
        return;
    }
    QSettings().setValue(key(kind), file.absolutePath());
}

} // namespace fm
