// The project store's reading of a projects folder made from the input: one project
// folder whose "ProjectInfo" is the input up to a line "=====" and whose "ProjectData"
// (when the line is there) is the rest. The folder is listed, its record read and its
// timeline dictionary read, as opening a project copied from another machine does.
#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/TransitionViewItem.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextItemView.h"
#include "FuzzSupport.h"

#include <QDateTime>
#include <QGuiApplication>

namespace {

constexpr char kProjectName[] = "2024-03-05 09:07:41";
constexpr char kSplit[] = "\n=====\n";

// Seeds: a fresh record, alone and with a timeline of each track's empty list.
void writeSeeds(const QDir& dir)
{
    ProjectInfoItem record(QDateTime::fromString(QString::fromLatin1(kProjectName), "yyyy-MM-dd HH:mm:ss"));
    const QByteArray info = record.archivedData();
    fuzz::writeFile(dir.filePath(QStringLiteral("record")), info);
    fm::KeyedArchiver coder;
    QVariantMap tracks;
    for (const char* key :
        {"AllPhotoTemplateItems", "TextAryTextViewItems", "AryMusicViewItems", "RecordAryMusicViewItems"}) {
        tracks.insert(QString::fromLatin1(key), QVariantList());
    }
    coder.encodeValue(QStringLiteral("root"), tracks);
    fuzz::writeFile(
        dir.filePath(QStringLiteral("record-and-timeline")), info + kSplit + coder.finishEncoding());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end, never destroyed: what it holds stays reachable, not a leak at exit.
    [[maybe_unused]] static auto* app = new QGuiApplication(*argc, *argv);
    fuzz::quietLogs();
    fuzz::warmUpFonts();
    fuzz::writeSeedsIfAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString projects = fuzz::scratch().path() + QStringLiteral("/ProjectInfo");
    static const QString folder = projects + u'/' + QString::fromLatin1(kProjectName);
    [[maybe_unused]] static const bool made = QDir().mkpath(folder);
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf(kSplit);
    fuzz::writeFile(folder + QStringLiteral("/ProjectInfo"), split < 0 ? input : input.left(split));
    if (split >= 0) {
        fuzz::writeFile(
            folder + QStringLiteral("/ProjectData"), input.mid(split + qsizetype(sizeof kSplit) - 1));
    } else {
        QFile::remove(folder + QStringLiteral("/ProjectData"));
    }
    ProjectFileSystem fs;
    std::vector<ListedProject> listed;
    ProjectDisk::listProjects(fs, projects, &listed);
    for (const ListedProject& project : listed) {
        QVariantMap timeline;
        bool exists = false;
        ProjectDisk::readProjectData(fs, projects, project.name, &timeline, &exists);
        project.record->imgPreviewImage();
    }
    return 0;
}
