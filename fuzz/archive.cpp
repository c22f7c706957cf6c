// The keyed unarchiver with every archived class of the application registered: each
// input is read as a whole archive (projects, clips, DVD projects), and what comes back
// is archived again, as a save after an open would.
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Motion/ImageCropItem.h"
#include "Fenmoor/Motion/MotionItem.h"
#include "Fenmoor/Motion/MotionStatusItem.h"
#include "Fenmoor/Source/Convert/MediaData.h"
#include "Fenmoor/Source/Convert/TimelineOutputMusicItem.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoItemView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/PhotoTemplateView.h"
#include "Fenmoor/Source/ViewController/PhotoLineViewController/TransitionViewItem.h"
#include "Fenmoor/Source/ViewController/TextLineViewController/TextItemView.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Edit/FilterItem.h"
#include "Fenmoor/Timeline/Edit/MaskItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBackItem.h"
#include "Fenmoor/Timeline/Edit/PhotoBorderItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowBGItem.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"
#include "FuzzSupport.h"
#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryButtonResource.h"
#include "QuorvinDVDMake/DVDLibraryFrameResource.h"
#include "QuorvinDVDMake/DVDLibraryResourceCoder.h"
#include "QuorvinDVDMake/DVDMenu.h"
#include "QuorvinDVDMake/DVDMenuBackgroundResource.h"
#include "QuorvinDVDMake/DVDMenuItem.h"
#include "QuorvinMedia/convert/LMMovieComposition.h"
#include "QuorvinMedia/core/CodingBase.h"
#include "QuorvinMedia/image/LMDataImage.h"
#include "QuorvinMedia/image/LMQCComposition.h"
#include "QuorvinMedia/tasks/VideoJoiner.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QGuiApplication>

namespace {

// Seeds: a fresh object of every registered class, archived.
void writeSeeds(const QDir& dir)
{
    for (const QString& name : fm::ArchiveRegistry::registeredClassNames()) {
        const fm::ArchivablePtr object = fm::ArchiveRegistry::create(name);
        const QByteArray archive
            = object ? fm::KeyedArchiver::archivedDataWithRootObject(object) : QByteArray();
        if (!archive.isEmpty()) {
            fuzz::writeFile(dir.filePath(name + QStringLiteral(".archive")), archive);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Images and fonts in archived items need a GUI application (offscreen).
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
    QString error;
    const fm::ArchivablePtr root = fm::KeyedUnarchiver::unarchiveRootObject(fuzz::bytes(data, size), &error);
    if (root) {
        fm::KeyedArchiver::archivedDataWithRootObject(root, &error);
    }
    return 0;
}
