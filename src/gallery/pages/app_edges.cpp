// What a person meets at the edges of the application: the messages that say where a
// finished movie or DVD is when it cannot be shown, and which page or folder the desktop
// could not open, as the application's asker draws them, the
// question a close puts while an export runs, the busy window over the main window while a project is
// saved or opened, a DVD without room on the disk, and a project opened with a title's
// control characters dropped, or with clips fitted to their files cut short on disk.
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Media/ProjectStore.h"
#include "Fenmoor/Shell/ClipOpeningWords.h"
#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Shell/MissingMedia.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/Convert/ExportSpace.h"
#include "Fenmoor/Source/Convert/dvd/DVDExporter.h"
#include "Fenmoor/Source/WndController/BusyWindowSheet.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndController.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QLabel>
#include <QPainter>

namespace {

void movieReady(fm::gallery::Shots& shots)
{
    const fm::AskRequest request {ExportCoordinator::kMovieReady,
        ExportCoordinator::kMovieIsIn.arg(QStringLiteral("/home/person/Videos/org.fenmoor.Fenmoor"),
            QStringLiteral("Summer by the Sea_2.mov")),
        {QStringLiteral("OK"), ExportCoordinator::kCopyPath}, fm::AskStyle::Informational};
    fm::gallery::shotAlert(shots, QStringLiteral("message-movie-ready"), request, QSize(430, 130));
}

// The same at the end of a DVD made as a folder or as an image.
void dvdReady(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-dvd-folder-ready"),
        fm::whereItIsRequest(
            DVDExporter::kDVDReady, QStringLiteral("/home/person/Videos/Summer by the Sea DVD")),
        QSize(430, 130));
    fm::gallery::shotAlert(shots, QStringLiteral("message-dvd-image-ready"),
        fm::whereItIsRequest(
            DVDExporter::kDVDReady, QStringLiteral("/home/person/Videos/Summer by the Sea.iso")),
        QSize(430, 130));
}

// A page or a folder the desktop cannot open (no browser or file manager set up): its
// address or path, to open by hand.
void cannotOpen(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-page-not-opened"),
        fm::cannotOpenRequest(QUrl(QStringLiteral("https://www.youtube.com/upload"))), QSize(430, 130));
    fm::gallery::shotAlert(shots, QStringLiteral("message-folder-not-opened"),
        fm::cannotOpenRequest(
            QUrl::fromLocalFile(QStringLiteral("/home/person/Videos/Summer by the Sea DVD"))),
        QSize(430, 130));
}

// A close while an export runs asks before it stops the export.
void stopExport(fm::gallery::Shots& shots)
{
    fm::gallery::shotAlert(shots, QStringLiteral("message-stop-export"),
        MainWndController::stopExportRequest(), QSize(430, 130));
}

// The sheet is a window of its own: the shot lays it over the window where it stands.
void busyOverTheWindow(fm::gallery::Shots& shots)
{
    fmtest::FakeAsker asker;
    asker.fallback = -1;
    fmtest::FakeFileChooser chooser;
    MainWndController::Services services;
    services.asker = &asker;
    services.chooser = &chooser;
    MainWndController window(services);
    window.didUpdateProjectName(QStringLiteral("Summer by the Sea"));
    window.resize(MainWndController::kLargeWidth, MainWndController::kLargeHeight);
    window.show();
    BusyWindowSheet& sheet = *window.busySheet();
    sheet.showBusySheet(&window);
    QPixmap under = window.grab();
    const QPixmap over = sheet.grab();
    {
        QPainter p(&under);
        p.drawPixmap(sheet.geometry().topLeft() - window.geometry().topLeft(), over);
    }
    sheet.hideBusySheet();
    window.hide();
    QLabel picture;
    picture.setPixmap(under);
    picture.resize(window.size());
    shots.shot(QStringLiteral("window-busy-over-main-window"), &picture);
}

// A DVD the temporary folder's disk has no room for: the advice is what the DVD window
// offers (a folder in place of an image), never a bit rate, which a DVD has none to choose.
void dvdWithoutRoom(fm::gallery::Shots& shots)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
    format.video_bitrate = 8000000;
    format.audio_bitrate = 192000;
    const QString temporary = QStringLiteral("/tmp/fenmoor");
    const ExportSpace::Need need = ExportSpace::estimate(2.0 * 3600.0, {}, format, false,
        ExportSpace::DiscBuild {
            true, true, 30.0, QStringLiteral("/home/person/Videos/Summer by the Sea.iso")});
    const QString why = ExportSpace::shortage(2.0 * 3600.0, need, temporary,
        QStringLiteral("/home/person/Videos"), [](const QString&) { return qint64(9) << 30; });
    fm::gallery::shotAlert(shots, QStringLiteral("message-dvd-without-room"),
        fm::AskRequest {ExportCoordinator::kDVDFailed, why, {QStringLiteral("OK")}}, QSize(520, 200));
}

// A project whose title held a control character and whose photo's zoom and music clip's
// volume were out of range: the title is named by its text and its place on the text
// track, each clip by its place and file, in its panel's words, as the opening notes them.
void openedWithChanges(fm::gallery::Shots& shots)
{
    fm::bounds::BoundsNotes notes;
    fm::KeyedArchiver archiver;
    archiver.encodeString(
        QStringLiteral("TI_Content"), QStringLiteral("Harbour") + QChar(1) + QStringLiteral(" Lights"));
    const auto unarchiver = fm::KeyedUnarchiver::fromData(archiver.finishEncoding());
    const auto title = std::dynamic_pointer_cast<TextItem>(
        fm::ArchiveRegistry::create(TextItem::staticArchiveClassName()));
    if (!unarchiver || !title) {
        shots.fail(
            QStringLiteral("message-opened-with-changes"), QStringLiteral("the title could not be read"));
        return;
    }
    title->initWithCoder(*unarchiver);
    title->noteDroppedOnRead(fm::titlePlace(2));
    // A photo's zoom and a music clip's volume out of range, named with their clips.
    fm::bounds::BoundsNotes::note(fm::valueLine(fm::ValueOwner::PhotoTrackClip,
        {fm::photoTrackPlace(3, false), QStringLiteral("Lighthouse.jpg"), {}, fm::MediaKind::Picture},
        QStringLiteral("MSI_StartWidthRatio: 1000 \u2192 100")));
    fm::bounds::BoundsNotes::note(fm::soundValueLine(
        {fm::musicPlace(1, false), QStringLiteral("Sommer_Musik.mp3"), {}, fm::MediaKind::Sound},
        QStringLiteral("VolumeValue: 7.5 \u2192 2")));
    fm::gallery::shotAlert(shots, QStringLiteral("message-opened-with-changes"),
        fm::AskRequest {ProjectStore::openedWithChangesMessage(
                            QStringLiteral("Summer by the Sea"), QStringLiteral("2024-08-14 18:22:05")),
            ProjectStore::changesDetails(notes.shorterFiles(), notes.notes()), {QStringLiteral("OK")}},
        QSize(700, 230));
}

// A project whose music file and a video clip's movie were cut short on disk between two
// launches, and a voice-over whose part lay wholly past its file's end: each clip named by
// its file and place, with the file's length and what the clip plays or lasts now.
void openedWithShorterFiles(fm::gallery::Shots& shots)
{
    fm::bounds::BoundsNotes notes;
    fm::bounds::noteShorterFile(fm::shorterFileLine(
        {fm::musicPlace(1, false), QStringLiteral("Harbour Waltz.m4a"), {}, fm::MediaKind::Sound},
        {.file = 10.2,
            .before = 40.0,
            .after = 10.2,
            .partStart = 0.0,
            .partEnd = 40.0,
            .spanBefore = 40.0,
            .spanAfter = 10.2}));
    fm::bounds::noteShorterFile(fm::shorterFileLine(
        {fm::photoTrackPlace(4, true), QStringLiteral("Boats at dusk.mov"), {}, fm::MediaKind::Movie},
        {3.4, 8.1, 3.4}));
    fm::bounds::noteShorterFile(fm::shorterFileLine(
        {fm::musicPlace(1, true), QStringLiteral("Greeting.m4a"), {}, fm::MediaKind::Sound},
        {.file = 4.0,
            .before = 100.0,
            .after = 4.0,
            .partStart = 100.0,
            .partEnd = 200.0,
            .wholeFile = true,
            .spanBefore = 100.0,
            .spanAfter = 4.0}));
    fm::gallery::shotAlert(shots, QStringLiteral("message-opened-with-shorter-files"),
        fm::AskRequest {ProjectStore::openedWithChangesMessage(
                            QStringLiteral("Summer by the Sea"), QStringLiteral("2024-08-14 18:22:05")),
            ProjectStore::changesDetails(notes.shorterFiles(), notes.notes()), {QStringLiteral("OK")}},
        QSize(700, 260));
}

// Files added whose data ends before their headers say, or is damaged in a stretch: taken
// for what they hold, and told in the words a shorter or damaged file gets.
void addedShorterThanSaid(fm::gallery::Shots& shots)
{
    const QStringList lines {fm::shorterThanSaidLine(QStringLiteral("Sommer_Musik.mp3"), 6.02, 12.04),
        fm::shorterThanSaidLine(QStringLiteral("Boats at dusk.mov"), 57.3, 60.0),
        fm::damagedRecordingLine(
            QStringLiteral("Evening news 2026-11-29.ts"), QStringLiteral("47.9 s to 79.2 s"))};
    fm::gallery::shotAlert(shots, QStringLiteral("message-added-shorter-than-said"),
        fm::AskRequest {
            fm::shorterThanSaidTitle(int(lines.size())), lines.join(u'\n'), {QStringLiteral("OK")}},
        QSize(700, 240));
}

// A movie made with a music file whose middle did not decode: its end names the file, its
// clip and the seconds.
void soundNotDecoded(fm::gallery::Shots& shots)
{
    fm::MediaEntry entry {
        fm::musicPlace(2, false), QStringLiteral("Harbour Waltz.mp3"), {}, fm::MediaKind::Sound};
    entry.why = QStringLiteral("4.8 s to 7.3 s of the file did not decode");
    fm::gallery::shotAlert(shots, QStringLiteral("message-sound-not-decoded"),
        fm::AskRequest {ExportCoordinator::kUndecodedSoundTitle,
            ExportCoordinator::kUndecodedSound.arg(fm::missingMediaList({entry})), {QStringLiteral("OK")}},
        QSize(700, 220));
}

void appEdges(fm::gallery::Shots& shots)
{
    movieReady(shots);
    dvdReady(shots);
    cannotOpen(shots);
    stopExport(shots);
    busyOverTheWindow(shots);
    dvdWithoutRoom(shots);
    openedWithChanges(shots);
    openedWithShorterFiles(shots);
    addedShorterThanSaid(shots);
    soundNotDecoded(shots);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("app-edges"), appEdges);
