/*
 * Has a helper program compute the sample points of a media file and reads them back from a
 * temporary property list. Each request makes its own cancel flag and stores it in cancel_, where
 * cancel() or the next request can set it; the flag is shared, so it lives as long as either side
 * needs it. Progress lines from the helper update progress_ during the blocking run.
 */
#include "QuorvinMedia/tasks/MovieAudioTaskExtractWave.h"

#include "QuorvinMedia/tasks/LMHelperPrograms.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TemporaryRoot.h"

#include <QDebug>
#include <QTemporaryFile>
#include <QVariantMap>

#include <memory>

std::optional<QByteArray> MovieAudioTaskExtractWave::samplePointsFromPath(const QString& path)
{
    return samplePointsFromPath(path, std::nullopt);
}

std::optional<QByteArray> MovieAudioTaskExtractWave::samplePointsFromPath(
    const QString& path, const std::optional<std::vector<int>>& medias)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(requestMutex_);
        if (cancel_) {
            cancel_->store(true);
        }
        cancel_ = cancel;
    }
    setProgress(0.0);
    const QString root = fm::TemporaryRoot::path();
    if (root.isEmpty()) {
        return std::nullopt;
    }
    QTemporaryFile result(root + QLatin1Char('/') + QLatin1String(kTempPrefix) + QStringLiteral("-XXXXXX"));
    if (!result.open()) {
        qWarning().noquote() << "wave result file:" << result.errorString();
        return std::nullopt;
    }
    // Closing keeps the file and its name for the helper to write to; the QTemporaryFile
    // destructor removes it on each way out.
    result.close();

    QStringList arguments {path, result.fileName()};
    // An empty list is treated like none: the third argument is left out.
    if (medias && !medias->empty()) {
        QStringList indexes;
        for (int i : *medias) {
            indexes << QString::number(i);
        }
        // Streams 0 and 2 become the single argument "0-2".
        arguments << indexes.join(QLatin1Char('-'));
    }
    ++running_;
    const LMHelperRun run = LMHelperPrograms::run(
        QString::fromLatin1(kProgramName), arguments,
        [this](const QByteArray& line) {
            // "progress 0.25" gives two parts and sets 0.25. Other lines leave ok false and are
            // ignored, as are fractions outside 0 to 1.
            const QList<QByteArray> parts = line.simplified().split(' ');
            bool ok = false;
            const double p = parts.size() == 2 && parts[0] == "progress" ? parts[1].toDouble(&ok) : 0.0;
            if (ok && p >= 0.0 && p <= 1.0) {
                setProgress(p);
            }
        },
        cancel.get());
    // A count and not a flag, because a cancelled request may still be winding down while its
    // successor runs.
    --running_;
    {
        std::lock_guard lock(requestMutex_);
        // A newer request may have put its own flag here, and clearing that would make it
        // impossible to cancel.
        if (cancel_ == cancel) {
            cancel_.reset();
        }
    }
    if (!run.succeeded()) {
        return std::nullopt;
    }
    QString error;
    const QVariantMap plist = fm::PropertyList::readFile(result.fileName(), &error).toMap();
    const QVariant sample = plist.value(QStringLiteral("sample"));
    if (sample.typeId() != QMetaType::QByteArray) {
        qWarning().noquote() << "helper" << kProgramName << "failed: no sample points"
                             << (error.isEmpty() ? QString() : error);
        return std::nullopt;
    }
    return sample.toByteArray();
}

void MovieAudioTaskExtractWave::cancel()
{
    std::lock_guard lock(requestMutex_);
    if (cancel_) {
        cancel_->store(true);
    }
}
