// The media panel: each tab over fixture folders (the media browser's with a panorama
// too large to show), and project rows plain, chosen, applied, without preview, with the
// delete button lit, with shows' strips of thumbnails, and the delete question for one
// of two projects of one name.
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Media/MediaBrowserViewController.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectListInterfaces.h"
#include "Fenmoor/Media/RecordBrowserModel.h"
#include "Fenmoor/Media/RecordMediaViewController.h"
#include "Fenmoor/Media/UniversalMediaViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <tuple>
#include <vector>

namespace {

class Records : public ProjectListDataSource {
public:
    std::vector<std::shared_ptr<ProjectInfoItem>> records;
    int applied = 2;
    int numberOfProjectInfos() const override { return static_cast<int>(records.size()); }
    std::shared_ptr<ProjectInfoItem> projectInfoOfIndex(int i) const override
    {
        return records.at(static_cast<size_t>(i));
    }
    bool shouldSetProjectName(const QString&, int) const override { return true; }
    int appliedIndex() const override { return applied; }
};

QImage preview(const QColor& top, const QColor& bottom)
{
    QImage img(320, 180, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 180);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(250, 220, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(240, 60), 28, 28);
    return img;
}

void fillRecords(Records& source)
{
    struct Fixture {
        const char* date;
        const char* name;
        int64_t length;
        QSize size;
        bool hasPreview;
    };
    const Fixture fixtures[] = {
        {"2024-08-14 18:22:05", "Summer by the sea", 3725, {1280, 720}, true},
        {"2024-05-02 09:10:44", "Garden party", 154, {1920, 1080}, true},
        {"2024-01-20 14:03:12", "New Project", 0, {1280, 720}, false},
    };
    for (const Fixture& f : fixtures) {
        auto record = std::make_shared<ProjectInfoItem>();
        record->setStrProjectCreationDate(QString::fromLatin1(f.date));
        record->setStrProjectName(QString::fromLatin1(f.name));
        record->setIProjectLength(f.length);
        record->setSzProjectResolution(QSizeF(f.size));
        if (f.hasPreview) {
            record->setImgPreviewImage(source.records.empty()
                    ? preview(QColor(90, 160, 230), QColor(20, 80, 140))
                    : preview(QColor(120, 200, 110), QColor(40, 90, 30)));
        }
        source.records.push_back(record);
    }
}

// Until the page's listing and thumbnails have come in (both made off the GUI thread); for
// the media browser, once its folders have been read and listed.
void waitForThumbnails(RecordBrowserModel* model, const MediaBrowserViewController* browser = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    // The media browser lists and makes its pictures only once it is shown: until every
    // photo it lists has one.
    const auto browserWaits = [&] {
        return browser
            && (browser->isBusy() || model->rowCount() == 0 || model->cachedThumbnails() < model->rowCount());
    };
    while (
        (browserWaits() || model->isListing() || model->pendingThumbnails() > 0) && timer.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// A PNG chunk: its length, type, data and CRC.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const auto put32 = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            chunk.append(char(v >> shift));
        }
    };
    put32(quint32(data.size()));
    const QByteArray body = QByteArray(type) + data;
    chunk.append(body);
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : body) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    put32(~crc);
    return chunk;
}

// A PNG of these sides whose picture data ends at once: its header is all a reader has.
QByteArray pngHeaderOnly(int width, int height)
{
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            header.append(char(v >> shift));
        }
    }
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4)) + pngChunk("IEND", {});
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        QStringList {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

void mediaPanel(fm::gallery::Shots& shots)
{
    QTemporaryDir scratch;
    const QString audio = scratch.filePath(QStringLiteral("RecordAudio"));
    const QString video = scratch.filePath(QStringLiteral("RecordVideo"));
    QDir().mkpath(audio);
    QDir().mkpath(video);
    for (const char* name : {"2024-08-14 18:30:01.m4a", "2024-08-14 18:41:17.m4a", "Intro voice.wav"}) {
        QFile f(audio + QLatin1Char('/') + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("sound");
        }
    }
    const char* colours[] = {"0x3a7bd5", "0xd5823a", "0x4caf50"};
    for (int i = 0; i < 3; ++i) {
        ffmpeg({"-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=320x180:d=1:r=10,hue=h=%1,drawbox=c=%2@0.5:t=fill")
                .arg(i * 120)
                .arg(colours[i]),
            "-c:v", "libx264", "-pix_fmt", "yuv420p",
            QStringLiteral("%1/Clip %2.mp4").arg(video).arg(i + 1)});
    }
    // The media browser's roots in a scratch home.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(scratch.path()));
    QDir(scratch.path()).mkpath(QStringLiteral("Pictures/Holidays"));
    QDir(scratch.path()).mkpath(QStringLiteral("Music"));
    for (int i = 0; i < 4; ++i) {
        preview(QColor::fromHsv(i * 80, 160, 230), QColor::fromHsv(i * 80, 200, 110))
            .save(scratch.filePath(QStringLiteral("Pictures/Holidays/Photo %1.png").arg(i + 1)));
    }
    // A panorama of 20000 x 10000 pixels (its header, and picture data that ends at once):
    // too large to be decoded for a thumbnail, its tile says so.
    {
        QFile panorama(scratch.filePath(QStringLiteral("Pictures/Holidays/Panorama.png")));
        if (panorama.open(QIODevice::WriteOnly)) {
            panorama.write(pngHeaderOnly(20000, 10000));
        }
    }
    // A clip whose bytes are no movie: its tile says why it has no picture.
    {
        QFile broken(scratch.filePath(QStringLiteral("Pictures/Holidays/Broken clip.mp4")));
        if (broken.open(QIODevice::WriteOnly)) {
            broken.write(QByteArray(4096, '\x5a'));
        }
    }

    Records records;
    fillRecords(records);
    {
        UniversalMediaViewController panel(nullptr, nullptr);
        panel.vCtrlProjectInfoBrowserController()->setDataSource(&records);
        panel.updateRecordAudioDirectory(audio);
        panel.updateRecordVideoDirecotry(video);
        panel.initialyExpandMainItem(0, 1, 0.4);
        panel.resize(420, 520);
        panel.show();
        panel.switchToMediaBrowserType(UniversalMediaViewController::Projects);
        panel.vCtrlProjectInfoBrowserController()->reloadProjectInfosWithAnimation(false);
        shots.shot(QStringLiteral("media-panel-projects"), &panel);
        panel.switchToMediaBrowserType(UniversalMediaViewController::RecordAudio);
        waitForThumbnails(panel.vCtrlRecordAudioBrowserController()->model());
        shots.shot(QStringLiteral("media-panel-sounds"), &panel);
        panel.switchToMediaBrowserType(UniversalMediaViewController::RecordVideo);
        waitForThumbnails(panel.vCtrlRecordVideoBrowserController()->model());
        shots.shot(QStringLiteral("media-panel-videos"), &panel);
        panel.switchToMediaBrowserType(UniversalMediaViewController::MediaBrowser);
        waitForThumbnails(panel.mediaBrowser()->model(), panel.mediaBrowser());
        shots.shot(QStringLiteral("media-panel-media"), &panel);
    }
    qputenv("HOME", oldHome);

    // Rows one by one: plain, chosen, applied (without preview), delete lit.
    ProjectInfoSetViewController list;
    list.setDataSource(&records);
    list.resize(400, 3 * 86);
    list.reloadProjectInfosWithAnimation(false);
    const auto& rows = list.rows();
    rows[0]->loseChoosen();
    rows[1]->chooseProjectInfoView();
    shots.shot(QStringLiteral("media-panel-rows"), &list);
    rows[1]->loseChoosen();
    rows[0]->vDeleteBackView()->setLit(true);
    shots.shot(QStringLiteral("media-panel-rows-delete-lit"), &list);

    // Shows of two and of six photos, whose records hold the photo track's strip of
    // thumbnails: each row shows the show's first photo.
    Records strips;
    const auto strip = [](int photos) {
        QImage image(ProjectInfoItem::kPreviewStripSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        for (int k = 0; k < photos; ++k) {
            const QRect cell = ProjectInfoItem::previewStripCell(k);
            p.drawImage(
                cell, preview(QColor::fromHsv(40 + k * 50, 150, 235), QColor::fromHsv(40 + k * 50, 200, 90)));
        }
        return image;
    };
    for (const auto& [date, name, photos] : {std::tuple {"2024-09-02 10:00:00", "Two photos", 2},
             std::tuple {"2024-09-01 10:00:00", "Six photos", 6}}) {
        auto record = std::make_shared<ProjectInfoItem>();
        record->setStrProjectCreationDate(QString::fromLatin1(date));
        record->setStrProjectName(QString::fromLatin1(name));
        record->setIProjectLength(photos * 5);
        record->setImgPreviewImage(strip(photos));
        strips.records.push_back(record);
    }
    strips.applied = -1;
    ProjectInfoSetViewController stripRows;
    stripRows.setDataSource(&strips);
    stripRows.resize(400, 2 * 86 + 40);
    stripRows.reloadProjectInfosWithAnimation(false);
    shots.shot(QStringLiteral("media-panel-rows-show-strips"), &stripRows);

    // Two projects of one name: the delete question names the one that goes by its date.
    class NoDelete : public ProjectListDelegate {
    public:
        bool willOpenProjectItem(const std::shared_ptr<ProjectInfoItem>&) override { return false; }
        bool willDeleteProjectItem(const std::shared_ptr<ProjectInfoItem>&) override { return false; }
        void didUpdateProjectName(int, const QString&) override { }
    } noDelete;
    fmtest::FakeAsker asker;
    asker.answers = {QStringLiteral("NO")};
    for (const auto& record : strips.records) {
        record->setStrProjectName(QStringLiteral("Harbour walk"));
    }
    stripRows.setDelegate(&noDelete);
    stripRows.setAsker(&asker);
    stripRows.reloadProjectInfosWithAnimation(false);
    stripRows.rows()[1]->deleteProjectInfoView();
    if (asker.asked.empty()) {
        shots.fail(QStringLiteral("media-panel-delete-question"), QStringLiteral("the row asked nothing"));
    } else {
        fm::gallery::shotAlert(
            shots, QStringLiteral("media-panel-delete-question"), asker.asked.back(), QSize(440, 130));
    }

    // A project whose record cannot be read, listed under its folder's name.
    Records withDamaged;
    fillRecords(withDamaged);
    withDamaged.records.insert(withDamaged.records.begin() + 1,
        ProjectInfoItem::damagedStandIn(QStringLiteral("2024-06-30 21:45:09"),
            QStringLiteral("not a valid binary property list (bad trailer)")));
    ProjectInfoSetViewController damaged;
    damaged.setDataSource(&withDamaged);
    damaged.resize(400, 4 * 86);
    damaged.reloadProjectInfosWithAnimation(false);
    shots.shot(QStringLiteral("media-panel-rows-damaged"), &damaged);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("media-panel"), mediaPanel);
