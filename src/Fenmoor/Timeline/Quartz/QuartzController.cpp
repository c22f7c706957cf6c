/*
 * Builds a catalogue of templates from the property lists in a folder and its subfolders. The
 * paths are collected and sorted, then each is turned into an item with its compositions,
 * thumbnail and dictionary. A template that can't be used is logged and left out, so the others
 * still load. Lookups by name search the finished list.
 */
#include "Fenmoor/Timeline/Quartz/QuartzController.h"

#include "Fenmoor/Timeline/Quartz/QuartzType.h"
#include "platform/foundation/FolderPath.h"
#include "platform/foundation/PropertyList.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

// A null composition has two meanings, told apart by broken: when false, the template is kept
// without a composition; when true, loadTemplate drops the whole template.
struct LoadedComposition {
    std::shared_ptr<const fm::Composition> composition;
    bool broken = false; // the file exists but is not a composition
};

LoadedComposition loadComposition(
    const QString& plistPath, const QDir& folder, const QString& name, const char* key)
{
    if (name.isEmpty()) {
        qWarning().noquote() << plistPath << ": no" << key << "; the template has no composition";
        return {};
    }
    // An empty path means the name is not accepted as a file of this folder, which drops the
    // template. A name that is accepted but has no file behind it is milder and keeps the
    // template.
    const QString path = fm::fileInFolder(folder.path(), name);
    if (path.isEmpty()) {
        qWarning().noquote() << plistPath << ":" << key << "names" << name
                             << ", which is not a file of its folder; the template is skipped";
        return {nullptr, true};
    }
    if (!QFileInfo(path).isFile()) {
        qWarning().noquote() << plistPath << ":" << key << "names" << name
                             << ", which is missing; the template has no composition";
        return {};
    }
    QString error;
    auto composition = fm::Composition::load(path, &error);
    if (!composition) {
        qWarning().noquote() << error << "; the template is skipped";
        return {nullptr, true};
    }
    return {std::move(composition), false};
}

} // namespace

QuartzController::QuartzController(const QString& folderPath, int32_t type)
    : enumQuartzType_(type)
{
    setupQuartzWithquartzDictoryPath(folderPath, type);
}

void QuartzController::setupQuartzWithquartzDictoryPath(const QString& folderPath, int32_t type)
{
    // Cleared first, so a second call replaces the catalogue instead of adding to it.
    mtAryQuartzItems_.clear();
    const QDir root(QFileInfo(folderPath).absoluteFilePath());
    QStringList relativePaths;
    QDirIterator it(root.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // suffix() is the part after the last dot and the comparison is case-sensitive:
        // "a.b.plist" is taken, "a.PLIST" is not.
        if (QFileInfo(path).suffix() == QLatin1String("plist")) {
            relativePaths << root.relativeFilePath(path);
        }
    }
    // The file system's order differs between machines; the catalogue's must not.
    std::sort(relativePaths.begin(), relativePaths.end());
    for (const QString& relative : relativePaths) {
        if (auto item = loadTemplate(root.filePath(relative), type)) {
            mtAryQuartzItems_.push_back(std::move(item));
        }
    }
}

std::shared_ptr<const QuartzItem> QuartzController::loadTemplate(const QString& plistPath, int32_t type) const
{
    QString error;
    const QVariant plist = fm::PropertyList::readFile(plistPath, &error);
    // Catches both a failed read and a list whose root is something else, such as an array; in the
    // second case the error may be empty, hence the substitute text.
    if (plist.metaType().id() != QMetaType::QVariantMap) {
        // The reader's errors name the file already.
        qWarning().noquote() << QStringLiteral("%1; the template is skipped")
                                    .arg(error.isEmpty() ? plistPath + QStringLiteral(": not a dictionary")
                                                         : error);
        return nullptr;
    }
    QVariantMap information = plist.toMap();
    const QString typeString = QuartzType::typeString(type);
    const QString declared = information.value(QStringLiteral("QuartzType")).toString();
    // The folder's type wins. A missing entry is filled in silently, a different one with a
    // warning, so the dictionary kept in the item agrees with the type passed in.
    if (declared != typeString) {
        if (!declared.isEmpty()) {
            qWarning().noquote() << plistPath << ": QuartzType" << declared << "in the folder of"
                                 << typeString << "; taken as" << typeString;
        }
        information.insert(QStringLiteral("QuartzType"), typeString);
    }
    // File names are resolved beside the property list itself, which may lie in a subfolder of the
    // catalogue.
    const QDir folder = QFileInfo(plistPath).absoluteDir();
    const QString name = information.value(QStringLiteral("QuartzName")).toString();
    const LoadedComposition main = loadComposition(plistPath, folder, name, "QuartzName");
    const QString indexName = information.value(QStringLiteral("QuartzIndex")).toString();
    // The index composition is optional, so an empty name skips loadComposition and its warning.
    const LoadedComposition index = indexName.isEmpty()
        ? LoadedComposition {}
        : loadComposition(plistPath, folder, indexName, "QuartzIndex");
    // Tested after both loads, so problems with either composition are logged in the same pass.
    if (main.broken || index.broken) {
        return nullptr;
    }
    const QString thumbnailName = information.value(QStringLiteral("ThumbnailName")).toString();
    const QString thumbnailPath = fm::fileInFolder(folder.path(), thumbnailName);
    QImage thumbnail(thumbnailPath);
    // A missing or unreadable thumbnail costs only the picture; the template stays.
    if (thumbnailName.isEmpty() || thumbnail.isNull()) {
        thumbnail = QImage();
        qWarning().noquote() << QStringLiteral("%1\n").arg(thumbnailName);
    }
    const double bestDuration = information.value(QStringLiteral("BestDuration")).toDouble();
    return std::make_shared<const QuartzItem>(type, main.composition, index.composition, name,
        std::move(thumbnail), bestDuration, std::move(information));
}

// The match is exact and case-sensitive. If two templates share a name, the one whose relative
// path sorts first is returned. No match gives null, and an item that is found may still lack a
// composition.
std::shared_ptr<const QuartzItem> QuartzController::getQuartzItemByName(const QString& name) const
{
    for (const auto& item : mtAryQuartzItems_) {
        if (item->strQuartzName() == name) {
            return item;
        }
    }
    return nullptr;
}
