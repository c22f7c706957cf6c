#include "Fenmoor/Media/ProjectSavePlan.h"

#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/PhotoLineItem.h"
#include "Fenmoor/Timeline/Common/PictureFileCheck.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/SharedState.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

// Takes down the files a save would put in place, for the disk queue to put later.
class CollectedMediaFiles : public MediaFileOperations {
public:
    // Files under one of `ourFolders` are Fenmoor's own and may be hard-linked.
    CollectedMediaFiles(QString folder, QStringList ourFolders)
        : folder_(std::move(folder))
        , ourFolders_(std::move(ourFolders))
    { }

    bool putFile(const QString& source, const QString& target, QString* error) override
    {
        return collect(source, target, {}, error);
    }

    // Whether the file is a picture is judged as the disk queue puts it in place.
    bool putPicture(const QString& source, const QString& target, bool* skipped, QString* error) override
    {
        *skipped = false;
        return collect(source, target, &PictureFileCheck::isPicture, error);
    }

    std::vector<ProjectMediaFile> take() { return std::move(files_); }

private:
    bool collect(const QString& source, const QString& target, std::function<bool(const QString&)> admits,
        QString* error)
    {
        const QString prefix = folder_ + QLatin1Char('/');
        const QString name = target.startsWith(prefix) ? target.mid(prefix.size()) : QString();
        if (name.isEmpty() || ClipSaveContext::plainFileName(name).isEmpty()) {
            *error = QStringLiteral("the file would not be inside the project folder");
            return false;
        }
        if (const auto it = sources_.constFind(name); it != sources_.constEnd()) {
            if (*it == source) {
                return true;
            }
            *error = QStringLiteral("another file of the project already has the name \"%1\"").arg(name);
            return false;
        }
        sources_.insert(name, source);
        const bool ours = std::any_of(ourFolders_.cbegin(), ourFolders_.cend(), [&](const QString& folder) {
            return !folder.isEmpty() && source.startsWith(folder + QLatin1Char('/'));
        });
        files_.push_back({source, name, ours, std::move(admits)});
        return true;
    }

    QString folder_;
    QStringList ourFolders_;
    QHash<QString, QString> sources_; // name -> source
    std::vector<ProjectMediaFile> files_;
};

// g_ProjectPath names the save folder for as long as it lives.
class SaveFolderScope {
public:
    SaveFolderScope(const QString& saveFolder, QString projectFolder)
        : projectFolder_(std::move(projectFolder))
    {
        fm::SharedState::instance().g_ProjectPath.set(saveFolder);
    }
    ~SaveFolderScope() { fm::SharedState::instance().g_ProjectPath.set(projectFolder_); }
    SaveFolderScope(const SaveFolderScope&) = delete;
    SaveFolderScope& operator=(const SaveFolderScope&) = delete;

private:
    QString projectFolder_;
};

// The clips' errors in words for the person. A clip records its error in the log's
// layout ("\nError In: <operation>\n<step>\n<reason>"); the person reads the reason.
QString reasonsInWords(const QStringList& errors)
{
    QStringList reasons;
    for (const QString& error : errors) {
        QStringList lines = error.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (lines.size() >= 3 && lines.first().startsWith(QLatin1String("Error In: "))) {
            lines = lines.mid(2);
        }
        const QString reason = lines.join(QLatin1Char(' ')).trimmed();
        if (!reason.isEmpty() && !reasons.contains(reason)) {
            reasons << reason;
        }
    }
    return reasons.isEmpty() ? QStringLiteral("the archive gave no reason")
                             : reasons.join(QStringLiteral("; "));
}

} // namespace

namespace ProjectSavePlan {

bool build(const ProjectInfoItem& record, ProjectTrackSource* tracks, const QString& saveFolder,
    const QString& projectFolder, ProjectSaveContent* content, QString* error)
{
    *content = {};
    auto files = std::make_shared<CollectedMediaFiles>(
        saveFolder, QStringList {projectFolder, fm::SharedState::instance().g_TempPath.get()});
    {
        SaveFolderScope scope(saveFolder, projectFolder);
        QVariantMap dictionary;
        if (tracks) {
            tracks->saveAllDateIntoDic(dictionary);
        }
        fm::KeyedArchiver coder;
        PhotoLineItem::prepareToSave(coder, files);
        SlideshowBGItem::prepareToSave();
        coder.encodeValue(QStringLiteral("root"), dictionary);
        // The bytes are written on the disk queue: for a large timeline that is most
        // of the work.
        content->projectDataTree = coder.finishEncodingAsTree();
        if (coder.hasError() || !content->projectDataTree) {
            *error = QStringLiteral("The timeline could not be archived: %1")
                         .arg(reasonsInWords(coder.errors()));
            return false;
        }
    }
    content->media = files->take();
    QString why;
    content->projectInfo = record.archivedData(&why);
    if (content->projectInfo.isEmpty()) {
        *error = QStringLiteral("The project record could not be archived: %1").arg(why);
        return false;
    }
    return true;
}

} // namespace ProjectSavePlan
