/*
 * Copies a source file into a folder under the first proposed name that is free. Each attempt goes
 * through cloneOrCopyFile(), whose progress callback both reports the fraction done and answers
 * whether to go on. A successful copy takes over the source's measurement if the source could be
 * identified beforehand.
 */
#include "Fenmoor/Media/ImportCopy.h"

#include "QuorvinMedia/demux/LMMeasureCache.h"
#include "platform/foundation/FileClone.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace fm {

ImportCopy copyIntoFolder(
    const QString& source, const QString& folder, const CopyNames& names, const LMMeasureControl& control)
{
    ImportCopy made;
    if (control.stopped()) {
        made.error = ECANCELED;
        return made;
    }
    const std::optional<LMFileIdentity> measured = lm_file_identity(QFile::encodeName(source).constData());
    const CloneProgress progress = [&control](int64_t done, int64_t total) {
        control.report(total > 0 ? double(done) / double(total) : 1.0);
        return !control.stopped();
    };
    // This error stands when `names` offers nothing even at attempt 0.
    made.error = EEXIST;
    for (int n = 0;; ++n) {
        const QString name = names(n);
        if (name.isEmpty()) {
            return made;
        }
        const QString target = QDir(folder).filePath(name);
        const CloneResult copied = cloneOrCopyFile(source, target, false, progress);
        if (copied.ok()) {
            // The copy's bytes are the file's: so is its measurement.
            if (measured) {
                LMMeasureCache::carry(*measured, QFile::encodeName(target).constData());
            }
            made.path = target;
            made.error = 0;
            return made;
        }
        made.error = copied.error;
        // Only a taken name leads to another attempt: with names 0 and 1 taken and 2 free, the
        // copy lands under names(2).
        if (copied.error != EEXIST) {
            return made;
        }
    }
}

} // namespace fm
