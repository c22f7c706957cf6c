/*
 * Words the question that tells where a file is, and copies its absolute path when asked.
 */
#include "WhereItIs.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace fm {

AskRequest whereItIsRequest(const QString& message, const QString& path)
{
    const QFileInfo file(path);
    // One arg() call fills both places, so a folder named "%2" is not substituted again.
    return AskRequest {message,
        kIsInTheFolder.arg(QDir::toNativeSeparators(file.absolutePath()), file.fileName()),
        {QStringLiteral("OK"), kCopyPath}, AskStyle::Informational};
}

void tellWhereItIs(Asker& asker, const QString& message, const QString& path)
{
    // 1 is kCopyPath's position in the request's button list; keep the two in step.
    if (asker.ask(whereItIsRequest(message, path)) == 1) {
        QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
}

} // namespace fm
