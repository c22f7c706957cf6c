/*
 * Places a clip's media files in a save folder and keeps the state of that save in the archiver's
 * context slot. A put made through the context passes putChecked, which settles the target path
 * and refuses an empty source or folder, and then reaches the shared file operations. Those try a
 * hard link first and copy only when it fails. Failures come back as false with a text in *error;
 * a context slot of the wrong type is recorded on the coder instead.
 */
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

bool MediaFileOperations::linkFile(const QString& source, const QString& target, QString* error)
{
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
        return true;
    }
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

bool MediaFileOperations::copyFile(const QString& source, const QString& target, QString* error)
{
    QFile file(source);
    if (file.copy(target)) {
        return true;
    }
    if (error) {
        *error = file.errorString();
    }
    return false;
}

bool MediaFileOperations::putFile(const QString& source, const QString& target, QString* error)
{
    const std::filesystem::path src(QFile::encodeName(source).toStdString());
    const std::filesystem::path dst(QFile::encodeName(target).toStdString());
    std::error_code ec;
    // A source that is not there is nothing to put: the clip keeps its reference without a
    // file (the opening's check names it; a later save puts it in place once it is back).
    if (!std::filesystem::exists(src, ec) && !ec) {
        // Reached only when the lookup itself worked. If it failed, say on a folder that may not
        // be searched, ec is set and the put goes on, so that the link and the copy report the
        // reason.
        qWarning().noquote() << QStringLiteral("%1 is missing; the clip is kept").arg(source);
        return true;
    }
    // Saving into the folder the file already lives in: removing the "stale" target
    // below would delete the only copy.
    if (std::filesystem::equivalent(src, dst, ec)) {
        // A target that is another hard link to the source counts as the same file too. A target
        // that does not exist yet gives false here, and the put goes on.
        return true;
    }
    // Neither link(2) nor QFile::copy replaces an existing file, so the old one must go first. The
    // result is not checked: a target that could not be removed makes both attempts below fail,
    // and they report it.
    std::filesystem::remove(dst, ec);
    QString linkError;
    if (linkFile(source, target, &linkError)) {
        return true;
    }
    QString copyError;
    if (copyFile(source, target, &copyError)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("link failed (%1), copy failed (%2)").arg(linkError, copyError);
    }
    return false;
}

// `skipped` must not be null, unlike `error`. True is returned for a skipped picture as well, so a
// caller has to read *skipped to know whether the file was put.
bool MediaFileOperations::putPicture(
    const QString& source, const QString& target, bool* skipped, QString* error)
{
    *skipped = !PictureFileCheck::isPicture(source);
    if (*skipped) {
        qWarning().noquote() << QStringLiteral("%1 is missing or no picture; its path is kept").arg(source);
        return true;
    }
    return putFile(source, target, error);
}

ClipSaveContext::ClipSaveContext(std::shared_ptr<MediaFileOperations> files)
    : files_(files ? std::move(files) : std::make_shared<MediaFileOperations>())
{ }

std::shared_ptr<ClipSaveContext> ClipSaveContext::of(fm::ArchiveCoder& coder)
{
    // A reference into the coder, so the assignment below installs the new context there and the
    // next clip finds the same counters.
    std::any& slot = coder.context();
    if (!slot.has_value()) {
        slot = std::make_shared<ClipSaveContext>();
    }
    // The pointer form of any_cast gives null on another type instead of throwing. The stored type
    // must be exactly std::shared_ptr<ClipSaveContext>.
    if (auto* context = std::any_cast<std::shared_ptr<ClipSaveContext>>(&slot)) {
        return *context;
    }
    coder.recordError(QStringLiteral("the archive's context holds no clip save context"));
    return nullptr;
}

void ClipSaveContext::install(fm::ArchiveCoder& coder, std::shared_ptr<ClipSaveContext> context)
{
    // Replaces whatever the slot held; a null `context` stands for a new one.
    coder.context() = context ? std::move(context) : std::make_shared<ClipSaveContext>();
}

template <class Put>
bool ClipSaveContext::putChecked(
    const QString& source, const QString& folder, const QString& name, QString* error, Put put)
{
    const QString target = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    auto fail = [&](const QString& why) {
        if (error) {
            *error = QStringLiteral("%1 -> %2: %3").arg(source, target, why);
        }
        return false;
    };
    // Tested before the folder, with a text of its own, since there is no source path to name in
    // the message.
    if (source.isEmpty()) {
        if (error) {
            *error = QStringLiteral("a clip has no file to save as %1 (its file name in the project could "
                                    "not be used)")
                         .arg(name);
        }
        return false;
    }
    if (folder.isEmpty()) {
        return fail(QStringLiteral("no save folder"));
    }
    QString why;
    if (put(target, &why)) {
        return true;
    }
    return fail(why);
}

bool ClipSaveContext::putFile(
    const QString& source, const QString& folder, const QString& name, QString* error)
{
    return putChecked(source, folder, name, error,
        [&](const QString& target, QString* why) { return files_->putFile(source, target, why); });
}

// *skipped is cleared first because putChecked can return before the operations run, which would
// leave the caller's old value in it.
bool ClipSaveContext::putPicture(
    const QString& source, const QString& folder, const QString& name, bool* skipped, QString* error)
{
    *skipped = false;
    return putChecked(source, folder, name, error, [&](const QString& target, QString* why) {
        return files_->putPicture(source, target, skipped, why);
    });
}

QString ClipSaveContext::plainFileName(const QString& name)
{
    // "a/b.jpg", ".." and ".b.jpg" give an empty name, while "a..b.jpg" passes. A zero character
    // is refused because a system call would end the path there.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) || name.contains(QChar(0))) {
        return {};
    }
    return name;
}

QString ClipSaveContext::pathInFolder(const QString& folder, const QString& name)
{
    // An empty folder would otherwise turn "a.jpg" into "/a.jpg", at the root of the file system.
    if (folder.isEmpty() || name.isEmpty()) {
        return {};
    }
    return folder + QLatin1Char('/') + name;
}
