/*
 * Builds the paths of the project store and recognises its folder names, which are creation times
 * written as text. parseName is the one gate: projectPath reaches it through isProjectName, the
 * backup and deleting paths are built on projectPath, and the reverse lookups check what remains
 * once the suffix is cut off. A path or name that cannot be formed comes back as an empty string,
 * so callers must test for that before using it.
 */
#include "Fenmoor/Media/ProjectFolder.h"

#include "Fenmoor/Source/Control/FileManagerExtention.h"

#include <QDate>
#include <QTime>

namespace ProjectFolder {

namespace {

// Must agree with the fixed positions parseName checks, or the names made here would be refused
// there.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The fields of a project name, parsed as text so that no time zone is involved.
bool parseName(const QString& name, QDate* date, QTime* time)
{
    if (name.size() != 19) {
        return false;
    }
    // Only digits and the five separators pass, so a name can hold no slash or dot that would lead
    // out of the projects folder.
    for (int i = 0; i < 19; ++i) {
        const QChar c = name.at(i);
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator) {
            const QChar expected
                = i < 10 ? QLatin1Char('-') : (i == 10 ? QLatin1Char(' ') : QLatin1Char(':'));
            if (c != expected) {
                return false;
            }
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    const QDate d(name.mid(0, 4).toInt(), name.mid(5, 2).toInt(), name.mid(8, 2).toInt());
    const QTime t(name.mid(11, 2).toInt(), name.mid(14, 2).toInt(), name.mid(17, 2).toInt());
    // Catches well-formed but impossible values, such as "2023-02-30 10:00:00" or an hour of 24.
    if (!d.isValid() || !t.isValid()) {
        return false;
    }
    *date = d;
    *time = t;
    return true;
}

QString child(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString nameBefore(const QString& entryName, const QString& suffix)
{
    if (!entryName.endsWith(suffix)) {
        return {};
    }
    // "2024-05-01 09:30:00.backup" leaves its first 19 characters, a valid name; "notes.backup"
    // leaves "notes" and gives an empty string.
    const QString name = entryName.left(entryName.size() - suffix.size());
    return isProjectName(name) ? name : QString();
}

} // namespace

QString dataFolderPath()
{
    return FileManagerExtention::defaultOutputPath();
}

QString projectsFolderPath(const QString& dataFolder)
{
    return dataFolder.isEmpty() ? QString() : child(dataFolder, kProjectsFolderName);
}

bool isProjectName(const QString& name)
{
    QDate date;
    QTime time;
    return parseName(name, &date, &time);
}

QString projectPath(const QString& projectsFolder, const QString& name)
{
    if (projectsFolder.isEmpty() || !isProjectName(name)) {
        return {};
    }
    return child(projectsFolder, name);
}

QString temporarySavePath(const QString& projectsFolder)
{
    return projectsFolder.isEmpty() ? QString() : child(projectsFolder, kTemporarySaveDirectory);
}

QString backupPath(const QString& projectsFolder, const QString& name)
{
    const QString project = projectPath(projectsFolder, name);
    return project.isEmpty() ? QString() : project + kBackupSuffix;
}

QString deletingPath(const QString& projectsFolder, const QString& name)
{
    const QString project = projectPath(projectsFolder, name);
    return project.isEmpty() ? QString() : project + kDeletingSuffix;
}

QString projectNameOfBackup(const QString& entryName)
{
    return nameBefore(entryName, kBackupSuffix);
}

QString projectNameOfDeleting(const QString& entryName)
{
    return nameBefore(entryName, kDeletingSuffix);
}

QString nameOneSecondLater(const QString& name)
{
    QDate date;
    QTime time;
    if (!parseName(name, &date, &time)) {
        return {};
    }
    // As a UTC value the fields never meet a daylight-saving gap or repeat.
    const QDateTime next = QDateTime(date, time, Qt::UTC).addSecs(1);
    // The carry runs through every field: "2023-12-31 23:59:59" becomes "2024-01-01 00:00:00".
    return next.toString(kDateFormat);
}

} // namespace ProjectFolder
