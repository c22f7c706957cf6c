#include "PhotoItemImport.h"

#include "Fenmoor/Media/ImportCopy.h"
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Timeline/Common/ClipPictureReader.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// Beyond this many taken names the folder is treated as unusable.
constexpr int kMaxCandidates = 100000;

void setError(QString* error, const QString& why)
{
    if (error) {
        *error = why;
    }
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Copies the source over the claimed (empty) target.
bool copyOver(const QString& source, const QString& target, QString* error)
{
    std::error_code ec;
    std::filesystem::copy_file(
        fsPath(source), fsPath(target), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        setError(error,
            QStringLiteral("could not be copied into the temporary folder: %1")
                .arg(QString::fromLocal8Bit(ec.message().c_str())));
        return false;
    }
    return true;
}

bool isReadableFile(const QString& source, QString* error)
{
    const QFileInfo info(source);
    if (!info.exists()) {
        setError(error, QStringLiteral("the file does not exist"));
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        setError(error, QStringLiteral("the file cannot be read"));
        return false;
    }
    return true;
}

} // namespace

QString PhotoItemImport::copyNameCandidate(const QString& fileName, int n)
{
    if (n < 0) {
        return fileName;
    }
    // The extension is what follows the last dot (none for a leading dot alone).
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot + 1) : QString();
    return QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(extension);
}

QString PhotoItemImport::claimCopyPath(
    const QString& folder, const QString& source, QString* error, int first)
{
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("there is no temporary folder"));
        return {};
    }
    const QString fileName = QFileInfo(source).fileName();
    for (int n = std::max(first, -1); n < kMaxCandidates; ++n) {
        const QString candidate = QDir(folder).filePath(copyNameCandidate(fileName, n));
        const int fd
            = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            setError(
                error, QStringLiteral("the temporary folder refuses new files: %1").arg(systemError(errno)));
            return {};
        }
    }
    setError(error, QStringLiteral("no free name is left in the temporary folder"));
    return {};
}

QSize PhotoItemImport::smallSizeFor(const QSize& upright)
{
    if (!upright.isValid()
        || (upright.width() <= kSmallBox.width() && upright.height() <= kSmallBox.height())) {
        return {};
    }
    const QRectF fitted = ToolControl::sizeMaxInSourceRect(
        QRectF(0, 0, kSmallBox.width(), kSmallBox.height()), QSizeF(upright));
    const QSize size(int(std::lround(fitted.width())), int(std::lround(fitted.height())));
    return size.width() >= 1 && size.height() >= 1 ? size : QSize();
}

namespace {

// The source decoded at the size of its small image (whole when it has none); null when
// it does not decode.
QImage smallPicture(const QString& source, QSize* small)
{
    const QSize upright = ClipPictureReader::pictureSize(source);
    *small = PhotoItemImport::smallSizeFor(upright);
    if (!upright.isValid()) {
        return {};
    }
    const QSize size = *small;
    return ClipPictureReader::readPicture(
        source, [size](const QSize&) { return size.isValid() ? std::optional<QSize>(size) : std::nullopt; });
}

// The small image written under the free copy name of `nameFrom` in `folder` (from the
// candidate `first` on); its path, or empty with *error (nothing left behind).
QString writeSmallImage(const QImage& picture, const QSize& small, const QString& folder,
    const QString& nameFrom, int first, QString* error)
{
    const QString path = PhotoItemImport::claimCopyPath(folder, nameFrom, error, first);
    if (path.isEmpty()) {
        return {};
    }
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        QImageWriter writer(&file, picture.hasAlphaChannel() ? "png" : "jpeg");
        written = writer.write(picture.size() == small
                          ? picture
                          : picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
            && file.commit();
        if (!written) {
            setError(error,
                QStringLiteral("its small image could not be written: %1")
                    .arg(writer.errorString().isEmpty() ? file.errorString() : writer.errorString()));
        }
    } else {
        setError(error, QStringLiteral("its small image could not be written: %1").arg(file.errorString()));
    }
    if (!written) {
        file.cancelWriting();
        QFile::remove(path);
        return {};
    }
    PictureFileCheck::remember(path, {PictureFileCheck::Verdict::Whole, {}});
    return path;
}

} // namespace

std::optional<PhotoItemImport::Photo> PhotoItemImport::importPhoto(
    const QString& source, const QString& folder, QString* error)
{
    // The photo's one check, as at a project's opening and before an export.
    const PictureFileCheck::Result check = PictureFileCheck::check(source);
    if (!check.usable()) {
        setError(error, check.reason);
        return std::nullopt;
    }
    // Decoded once here (at the small size when there is one), so a photo that does not
    // decode never becomes a cell.
    QSize small;
    const QImage picture = smallPicture(source, &small);
    if (picture.isNull()) {
        setError(error, PictureFileCheck::kNotAPicture);
        return std::nullopt;
    }

    Photo photo;
    photo.copyPath = claimCopyPath(folder, source, error);
    if (photo.copyPath.isEmpty()) {
        return std::nullopt;
    }
    if (!copyOver(source, photo.copyPath, error)) {
        QFile::remove(photo.copyPath);
        return std::nullopt;
    }
    // The copy holds the source's bytes: the export's check need not decode it again.
    PictureFileCheck::remember(photo.copyPath, check);
    if (!small.isValid()) {
        photo.smallPath = photo.copyPath;
        return photo;
    }
    photo.smallPath = writeSmallImage(picture, small, folder, photo.copyPath, -1, error);
    if (photo.smallPath.isEmpty()) {
        QFile::remove(photo.copyPath);
        return std::nullopt;
    }
    return photo;
}

std::optional<QString> PhotoItemImport::remakeSmallImage(
    const QString& source, const QString& folder, QString* error)
{
    QSize small;
    const QImage picture = smallPicture(source, &small);
    if (picture.isNull()) {
        setError(error, PictureFileCheck::kNotAPicture);
        return std::nullopt;
    }
    if (!small.isValid()) {
        return source;
    }
    // Never under the photo's own name, which may be free in `folder`.
    const QString path = writeSmallImage(picture, small, folder, source, 0, error);
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> PhotoItemImport::importVideo(
    const QString& source, const QString& folder, QString* error, const LMMeasureControl& control)
{
    if (!isReadableFile(source, error)) {
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        setError(error, QStringLiteral("there is no temporary folder"));
        return std::nullopt;
    }
    // An own copy (a reflink where the file system can): a hard link would let the
    // person's later edit of their file change the project's clip.
    const QString fileName = QFileInfo(source).fileName();
    const fm::ImportCopy copy = fm::copyIntoFolder(
        source, folder,
        [&fileName](int n) { return n <= kMaxCandidates ? copyNameCandidate(fileName, n - 1) : QString(); },
        control);
    if (copy.ok()) {
        return copy.path;
    }
    if (copy.stopped()) {
        setError(error, QStringLiteral("the import was cancelled"));
    } else if (copy.error == EEXIST) {
        setError(error, QStringLiteral("no free name is left in the temporary folder"));
    } else {
        setError(error,
            QStringLiteral("could not be copied into the temporary folder: %1").arg(systemError(copy.error)));
    }
    return std::nullopt;
}
