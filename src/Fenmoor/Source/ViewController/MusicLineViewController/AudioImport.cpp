/*
 * Prepares sound files for import: measures each one, drops those that are unusable or too short,
 * and copies the rest into a folder under names not yet taken there. prepareAudioFiles drives the
 * work in the order of the paths, calling the probe and then makeOwnCopy, which draws its
 * candidate names from storableName and nextName. One cancel flag is checked between the steps and
 * also handed down to the probe and the copy through the control. The replaceable probe is the
 * state shared between calls.
 */
#include "AudioImport.h"

#include "Fenmoor/Media/ImportCopy.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "platform/foundation/Guarded.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace audioimport {

namespace {

constexpr int kMaxTries = 1000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString nextName(const QString& name, int i)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) {
        return QStringLiteral("%1_%2").arg(name).arg(i);
    }
    // Just the last extension is split off, so "my.song.mp3" with i = 1 becomes "my.song_1.mp3".
    return QStringLiteral("%1_%2.%3").arg(info.completeBaseName()).arg(i).arg(suffix);
}

QString storableName(const QString& name)
{
    qsizetype dots = 0;
    while (dots < name.size() && name[dots] == QLatin1Char('.')) {
        ++dots;
    }
    const QString rest = name.mid(dots);
    // A name made of dots alone, or an empty one, would leave nothing to store, hence the
    // fallback.
    return rest.isEmpty() ? QStringLiteral("audio") : rest;
}

QString firstFreeName(const QString& name, const std::function<bool(const QString&)>& isFree)
{
    QString candidate = storableName(name);
    for (int i = 1; i <= kMaxTries; ++i) {
        // The predicate may claim the name as it answers, so an accepted candidate is returned at
        // once and not asked about again.
        if (isFree(candidate)) {
            return candidate;
        }
        candidate = nextName(candidate, i);
    }
    return {};
}

QString makeOwnCopy(
    const QString& source, const QString& folder, QString* error, const LMMeasureControl& control)
{
    QString why;
    if (source.isEmpty() || folder.isEmpty()) {
        why = source.isEmpty() ? QStringLiteral("no file") : QStringLiteral("no temporary folder");
    } else {
        // An own copy (a reflink where the file system can), never a hard link: the
        // person's later edit of their song must not change the project's.
        QString name = storableName(QFileInfo(source).fileName());
        // The name is kept between calls because each suffix builds on the name before it. Try 0
        // uses the plain name, and from i = 1000 the empty string is returned instead of another
        // candidate.
        const fm::ImportCopy copy = fm::copyIntoFolder(
            source, folder,
            [&name](int i) {
                if (i > 0) {
                    name = nextName(name, i);
                }
                return i < kMaxTries ? name : QString();
            },
            control);
        if (copy.ok()) {
            return copy.path;
        }
        // A stop is looked at before the error code, so a cancelled copy is not reported as a
        // failed one.
        why = copy.stopped()       ? QStringLiteral("the import was cancelled")
            : copy.error == EEXIST ? QStringLiteral("no free name in %1").arg(folder)
                                   : QStringLiteral("copy failed (%1)").arg(systemError(copy.error));
    }
    if (error) {
        *error = why;
    }
    return {};
}

SoundLength probeSound(const QString& path, const LMMeasureControl& control)
{
    const fm::MediaVerdict verdict
        = fm::mediaVerdict(fm::MediaKind::Sound, path, PictureFileCheck::Data::Decoded, control);
    if (!verdict.readable) {
        return {-1.0f, 0.0f, verdict.why};
    }
    // The claimed length is passed on just when the data falls short of it; 0 otherwise.
    return {static_cast<float>(verdict.length),
        verdict.shorter() ? static_cast<float>(verdict.claimed) : 0.0f, {}};
}

float probeAudioLength(const QString& path)
{
    return probeSound(path).length;
}

namespace {

fm::Guarded<LengthProbe>& probeInPlace()
{
    static fm::Guarded<LengthProbe> probe;
    return probe;
}

} // namespace

LengthProbe importProbe()
{
    // Held in a local so that the probe tested is the one returned, even if another is set
    // meanwhile.
    LengthProbe probe = probeInPlace().get();
    return probe ? probe : LengthProbe(probeSound);
}

void setImportProbe(LengthProbe probe)
{
    probeInPlace().set(std::move(probe));
}

PreparedImport prepareAudioFiles(const QStringList& paths, const QString& folder,
    const std::atomic<bool>& cancel, const LengthProbe& probe)
{
    PreparedImport result;
    LMMeasureControl control;
    control.interrupted = [&cancel] { return cancel.load(); };
    for (const QString& path : paths) {
        if (cancel.load()) {
            break;
        }
        const SoundLength found = probe(path, control);
        // A cancel during the probe may have cut the reading short, so its result is dropped
        // rather than listed as skipped.
        if (cancel.load()) {
            break;
        }
        const float length = found.length;
        // Written as a negated comparison so that NaN is left out along with negative lengths;
        // infinity needs the second test.
        if (!(length >= 0.0f) || !std::isfinite(length)) {
            result.skipped << QStringLiteral("%1: %2").arg(path,
                found.why.isEmpty() || found.why == fm::kNoSound
                    ? QStringLiteral("no sound could be read from it")
                    : found.why);
            continue;
        }
        // Exactly 0.5 s is kept.
        if (length < kLeastLength) {
            result.skipped << QStringLiteral("%1: shorter than half a second").arg(path);
            continue;
        }
        QString error;
        const QString own = makeOwnCopy(path, folder, &error, control);
        if (own.isEmpty()) {
            if (cancel.load()) {
                break;
            }
            result.skipped << QStringLiteral("%1: %2").arg(path, error);
            continue;
        }
        result.files.push_back({path, own, length, std::isfinite(found.claimed) ? found.claimed : 0.0f});
    }
    // After a cancel this still holds the copies finished so far; the caller owns those files and
    // can pass them to discard.
    return result;
}

void discard(const std::vector<PreparedAudio>& files)
{
    for (const PreparedAudio& f : files) {
        // Removes the copy, not the source it was made from.
        QFile::remove(f.ownPath);
    }
}

} // namespace audioimport
