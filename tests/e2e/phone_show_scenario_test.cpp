// A show made of what a phone gives, as a person makes one: six phone videos (10-bit
// HEVC .mp4 and .mov, a portrait video, a landscape video turned by its display matrix,
// one with 5.1 sound, one of variable frame rate) between five photos (CMYK, EXIF-
// rotated, WebP, 16-bit PNG, a 12000x3000 panorama), all brought in through File > Add
// Photos and Videos, then exported as a movie and as a DVD folder. The outputs are read
// by ffmpeg, not by the code under test: each as long as the show; at every clip a
// picture standing upright in its colours (each file has a red band over its top third
// and a blue one over its bottom third, shown the right way up; bench/PhoneMedia.h); the
// variable-frame-rate video's first and second halves where the show puts them; the 5.1
// video's sound, which is only in its centre channel, heard.
#include "support/widgets/show_window.h"

#include "PhoneMedia.h"

#include "Fenmoor/Shell/ExportCoordinator.h"
#include "Fenmoor/Source/ExportController/ExportTargets.h"
#include "Fenmoor/Source/ExportController/ExportWndController.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndExport.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemVideo.h"
#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 90;

QString ffmpegSays(const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList {"-hide_banner", "-nostdin"} + args);
    p.waitForFinished(300000);
    if (output) {
        *output = p.readAllStandardOutput();
    }
    return QString::fromUtf8(p.readAllStandardError());
}

double durationOf(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble();
}

// The file's picture at a time, as ffmpeg shows it (its display matrix applied), at
// 160x90 whatever the file's frame.
QImage frameAt(const QString& path, double seconds)
{
    QByteArray rgb;
    ffmpegSays({"-v", "error", "-ss", QString::number(seconds, 'f', 3), "-i", path, "-frames:v", "1", "-vf",
                   QStringLiteral("scale=%1:%2").arg(kFrameWidth).arg(kFrameHeight), "-f", "rawvideo",
                   "-pix_fmt", "rgb24", "-"},
        &rgb);
    if (rgb.size() != kFrameWidth * kFrameHeight * 3) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), kFrameWidth, kFrameHeight, kFrameWidth * 3,
        QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

// The mean loudness of the file's sound between two times, in dB (-91 for silence).
double loudness(const QString& path, double from, double to)
{
    const QString said = ffmpegSays({"-ss", QString::number(from, 'f', 3), "-t",
        QString::number(to - from, 'f', 3), "-i", path, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    static const QRegularExpression mean(QStringLiteral("mean_volume: (-?[0-9.]+) dB"));
    const QRegularExpressionMatch m = mean.match(said);
    return m.hasMatch() ? m.captured(1).toDouble() : -200.0;
}

bool near(const QColor& a, const QColor& b, int within = 60)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
        <= within;
}

// The colour around a point of the frame (its place in fractions of the sides),
// averaged over a small square.
QColor colourAt(const QImage& frame, double x, double y)
{
    const int cx = int(x * (frame.width() - 1));
    const int cy = int(y * (frame.height() - 1));
    int r = 0;
    int g = 0;
    int b = 0;
    int n = 0;
    for (int py = std::max(0, cy - 2); py <= std::min(frame.height() - 1, cy + 2); ++py) {
        for (int px = std::max(0, cx - 2); px <= std::min(frame.width() - 1, cx + 2); ++px) {
            const QColor c = frame.pixelColor(px, py);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return n ? QColor(r / n, g / n, b / n) : QColor();
}

// The colours a quarter and three quarters down the frame's middle: red over blue when
// the picture stands upright in its colours, however the show fits, crops or zooms it.
struct Halves {
    QColor top;
    QColor bottom;
    bool upright(const QColor& below = phonemedia::kBottom) const
    {
        return near(top, phonemedia::kTop) && near(bottom, below);
    }
};

Halves halvesOf(const QImage& frame)
{
    return {colourAt(frame, 0.5, 0.25), colourAt(frame, 0.5, 0.75)};
}

std::ostream& operator<<(std::ostream& out, const Halves& h)
{
    return out << "top " << h.top.name().toStdString() << ", bottom " << h.bottom.name().toStdString();
}

// A clip's own span in the show: its block less the transition into it, which begins
// the block.
struct Clip {
    QString file;
    double start = 0;
    double length = 0;
    bool video = false;
};

class PhoneShow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        phonemedia::Options options;
        options.clipSeconds = 2.0;
        QString error;
        const auto made = phonemedia::make(folder_->filePath(QStringLiteral("phone")), options, &error);
        media_ = made ? new phonemedia::Media(*made) : nullptr;
        madeError_ = new QString(error);
    }
    static void TearDownTestSuite()
    {
        delete media_;
        delete madeError_;
        delete folder_;
        media_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(media_) << madeError_->toStdString();
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(show.launch());
    }

    MainWndController& window() const { return show.window(); }

    // The clips in track order with where each lies in the show.
    std::vector<Clip> clips(const QStringList& files) const
    {
        std::vector<Clip> found;
        const auto blocks = window().tracks().photo->trackBlocks()->snapshot();
        double at = 0;
        for (size_t i = 0; i < blocks->size(); ++i) {
            const auto& block = (*blocks)[i];
            const auto item = std::dynamic_pointer_cast<PhotoLineItem>(block.view->playData_());
            const double transition = item && item->isTransitionUsed() ? item->transitionDuration() : 0.0;
            found.push_back({i < size_t(files.size()) ? files[qsizetype(i)] : QString(), at + transition,
                double(block.fSlideDuration_) - transition,
                std::dynamic_pointer_cast<PhotoLineItemVideo>(item) != nullptr});
            at += block.fSlideDuration_;
        }
        return found;
    }

    QTemporaryDir scratch;
    fmtest::ShowWindow show {scratch.path()};
    static QTemporaryDir* folder_;
    static phonemedia::Media* media_;
    static QString* madeError_;
};

QTemporaryDir* PhoneShow::folder_ = nullptr;
phonemedia::Media* PhoneShow::media_ = nullptr;
QString* PhoneShow::madeError_ = nullptr;

// What an output of the show must hold, a movie's or a DVD title's alike.
void expectTheShow(
    const QString& output, const std::vector<Clip>& clips, double length, const phonemedia::Media& m)
{
    EXPECT_NEAR(durationOf(output), length, 0.5);
    for (const Clip& clip : clips) {
        SCOPED_TRACE(
            QFileInfo(clip.file).fileName().toStdString() + " from " + std::to_string(clip.start) + " s");
        const QImage frame = frameAt(output, clip.start + clip.length * 0.3);
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(halvesOf(frame).upright()) << halvesOf(frame);
        if (clip.file == m.vfr) {
            // Its first half at 10 frames a second, its second at 30: each where its time is.
            const Halves later = halvesOf(frameAt(output, clip.start + clip.length * 0.7));
            EXPECT_TRUE(later.upright(phonemedia::kSecondHalf)) << later;
        }
        if (clip.file == m.surround) {
            // Its sound is all in the centre channel.
            EXPECT_GT(loudness(output, clip.start + 0.3, clip.start + clip.length - 0.3), -50.0);
        }
    }
}

} // namespace

TEST_F(PhoneShow, IsExportedAsAMovieAndADvdWithEveryClipUprightInItsColoursAndItsSound)
{
    const phonemedia::Media& m = *media_;
    // The files themselves stand upright: the videos as ffmpeg shows them, the photos as
    // Qt reads them (turned by their EXIF orientation).
    for (const QString& file : m.videos()) {
        EXPECT_TRUE(halvesOf(frameAt(file, 0.5)).upright()) << "the fixture " << file.toStdString();
    }
    for (const QString& file : m.photos()) {
        QImageReader reader(file);
        reader.setAutoTransform(true);
        reader.setScaledSize(reader.size().scaled(400, 400, Qt::KeepAspectRatio));
        const QImage picture = reader.read().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(halvesOf(picture).upright())
            << "the fixture " << file.toStdString() << " " << reader.errorString().toStdString();
    }
    // The order a person might pick them in: videos and photos mixed.
    const QStringList files {m.hevcMp4, m.cmyk, m.hevcMov, m.exifRotated, m.portrait, m.webp, m.rotated,
        m.png16, m.surround, m.panorama, m.vfr};
    ASSERT_TRUE(show.importPhotos(files, 300000));
    const std::vector<Clip> placed = clips(files);
    ASSERT_EQ(placed.size(), size_t(files.size()));
    for (const Clip& clip : placed) {
        EXPECT_EQ(clip.video, m.videos().contains(clip.file)) << clip.file.toStdString();
    }
    const double length = window().getVideoLength();
    ASSERT_TRUE(show.save());

    {
        SCOPED_TRACE("a movie");
        const QString movie
            = show.exportMovie(scratch.filePath(QStringLiteral("Movies")), QStringLiteral("Phone"));
        ASSERT_FALSE(movie.isEmpty());
        expectTheShow(movie, placed, length, m);
    }

    if (QStandardPaths::findExecutable(QStringLiteral("dvdauthor")).isEmpty()) {
        GTEST_SKIP() << "no dvdauthor for the DVD";
    }
    SCOPED_TRACE("a DVD");
    ExportCoordinator& coordinator = window().findChild<MainWndExport*>()->coordinator();
    ASSERT_TRUE(fmtest::spinUntil([&] { return !coordinator.isWorking(); }, fmtest::kExportWaitMs));
    const QString discs = scratch.filePath(QStringLiteral("Discs"));
    ASSERT_TRUE(QDir().mkpath(discs));
    QSignalSpy ended(&coordinator, &ExportCoordinator::exportEnded);
    coordinator.exportToDVD();
    ExportWndController& w = coordinator.exportWindow();
    ASSERT_TRUE(w.isVisible());
    w.burnTypeChanged(fm::exporting::kDVDFolder);
    show.chooser.directoryAnswers = {discs};
    w.changeDVDOuputDir();
    w.edtDVDName()->setText(QStringLiteral("Phone"));
    QTest::mouseClick(w.btnShare(), Qt::LeftButton);
    ASSERT_TRUE(fmtest::spinUntil([&] { return ended.count() == 1; }, fmtest::kExportWaitMs));
    ASSERT_TRUE(ended.at(0).at(1).toBool()) << show.asker.lastMessage().toStdString();
    const QString title = QDir(discs).filePath(QStringLiteral("Phone/VIDEO_TS/VTS_01_1.VOB"));
    ASSERT_TRUE(QFileInfo::exists(title)) << QDir(discs).entryList().join(", ").toStdString();
    expectTheShow(title, placed, length, m);
}
