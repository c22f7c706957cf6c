// A show exported under a decimal-comma locale is the same movie as under C: the export
// benchmarks (the real project model, frame road and writers, with the program's start)
// run once under each locale, and what they wrote is compared with ffprobe and ffmpeg:
// length, frame count and the pictures at a few times. Their lines print with a point.
#include "export_media.h"
#include "support/decimal_comma.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

#if defined(FENMOOR_EXPORT_BENCH) && defined(FENMOOR_DVD_EXPORT_BENCH)
constexpr bool kBenches = true;
const QString kExportBench = QStringLiteral(FENMOOR_EXPORT_BENCH);
const QString kDvdExportBench = QStringLiteral(FENMOOR_DVD_EXPORT_BENCH);
#else
constexpr bool kBenches = false;
const QString kExportBench;
const QString kDvdExportBench;
#endif

// What a bench printed, or why it failed.
struct BenchRun {
    bool ok = false;
    QString lines;
    QString failure;
};

BenchRun runBench(const QString& program, const QStringList& args, const QProcessEnvironment& environment)
{
    QProcess bench;
    bench.setProcessEnvironment(environment);
    bench.start(program, args);
    BenchRun run;
    // The bound only ends a hung run: a loaded machine takes many times the usual seconds.
    if (!bench.waitForFinished(900000)) {
        bench.kill();
        bench.waitForFinished();
        run.failure = QStringLiteral("did not end");
        return run;
    }
    run.lines = QString::fromLocal8Bit(bench.readAllStandardOutput());
    run.ok = bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0;
    if (!run.ok) {
        run.failure = QStringLiteral("status %1: %2")
                          .arg(bench.exitCode())
                          .arg(QString::fromLocal8Bit(bench.readAllStandardError()).right(2000));
    }
    return run;
}

QString lineOf(const BenchRun& run, const QString& key)
{
    const QRegularExpression line(QStringLiteral("^%1: (.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(run.lines).captured(1);
}

// The frames decoded and the container's length.
struct Probed {
    qint64 frames = -1;
    double seconds = -1;
};

Probed probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
            QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=nb_read_frames:format=duration"), QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"), path});
    Probed probed;
    if (!ffprobe.waitForFinished(300000) || ffprobe.exitCode() != 0) {
        return probed;
    }
    for (const QString& line :
        QString::fromLatin1(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("nb_read_frames="))) {
            probed.frames = line.mid(15).toLongLong();
        } else if (line.startsWith(QLatin1String("duration="))) {
            probed.seconds = line.mid(9).toDouble();
        }
    }
    return probed;
}

// The picture shown at `seconds`, in grey levels (decoded up to that time).
QByteArray pictureAt(const QString& path, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-ss"),
            QString::number(seconds, 'f', 3), QStringLiteral("-frames:v"), QStringLiteral("1"),
            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
            QStringLiteral("gray"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

// The mean difference of two grey pictures of the same size, in levels of 255.
double meanDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.isEmpty() || a.size() != b.size()) {
        return 255.0;
    }
    double total = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        total += std::abs(int(uchar(a[i])) - int(uchar(b[i])));
    }
    return total / double(a.size());
}

class DecimalCommaExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kBenches) {
            GTEST_SKIP() << "the export benchmarks are not built (FENMOOR_BENCH off)";
        }
        ASSERT_TRUE(dir_.isValid());
        music_ = exporttest::toneFixture();
        ASSERT_FALSE(music_.isEmpty());
        // A few photos, each its own picture, so that a shifted motion or cut shows.
        photos_ = dir_.filePath(QStringLiteral("photos"));
        ASSERT_TRUE(QDir().mkpath(photos_));
        for (int i = 0; i < 3; ++i) {
            QImage photo(640, 480, QImage::Format_RGB32);
            QLinearGradient gradient(0, 0, 640, 480);
            gradient.setColorAt(0, QColor::fromHsv(i * 110, 200, 240));
            gradient.setColorAt(1, QColor::fromHsv(i * 110 + 50, 255, 60));
            QPainter painter(&photo);
            painter.fillRect(photo.rect(), gradient);
            painter.setPen(QPen(Qt::white, 12));
            painter.drawEllipse(QPoint(160 + 150 * i, 240), 90, 120);
            painter.end();
            ASSERT_TRUE(photo.save(QDir(photos_).filePath(QStringLiteral("p%1.jpg").arg(i)), "JPG", 92));
        }
        QString error;
        comma_ = fmtest::decimalCommaEnvironment(&error, isolated(QStringLiteral("comma")));
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        c_ = isolated(QStringLiteral("c"));
        c_.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    }

    // The system's environment with a temporary folder of the run's own (the benches'
    // work folders lie under it) and no locale variables.
    QProcessEnvironment isolated(const QString& name)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString temp = dir_.filePath(QStringLiteral("tmp-") + name);
        EXPECT_TRUE(QDir().mkpath(temp));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE", "LOCPATH"}) {
            environment.remove(QString::fromLatin1(variable));
        }
        return environment;
    }

    // Both movies alike: length, frame count and the pictures at `times`.
    static void expectSameMovie(
        const QString& inC, const QString& inComma, std::initializer_list<double> times)
    {
        const Probed c = probe(inC);
        const Probed comma = probe(inComma);
        ASSERT_GT(c.frames, 0) << inC.toStdString();
        EXPECT_EQ(comma.frames, c.frames);
        EXPECT_NEAR(comma.seconds, c.seconds, 0.01);
        for (const double at : times) {
            const QByteArray picture = pictureAt(inC, at);
            ASSERT_FALSE(picture.isEmpty()) << at;
            EXPECT_LT(meanDifference(pictureAt(inComma, at), picture), 0.5)
                << "the picture at " << at << " s";
        }
    }

    // The benches' figures print with a point.
    static void expectPointedLines(const BenchRun& run)
    {
        const QRegularExpression figure(QStringLiteral("^[0-9]+\\.[0-9]+$"));
        for (const char* key : {"wall_s", "peak_rss_mb"}) {
            EXPECT_TRUE(figure.match(lineOf(run, QString::fromLatin1(key))).hasMatch())
                << run.lines.toStdString();
        }
    }

    QTemporaryDir dir_;
    QString photos_;
    QString music_;
    QProcessEnvironment c_;
    QProcessEnvironment comma_;
};

TEST_F(DecimalCommaExport, AMovieIsTheSameAsUnderC)
{
    QString movies[2];
    QString frames[2];
    const QProcessEnvironment* environments[2] = {&c_, &comma_};
    for (int i = 0; i < 2; ++i) {
        movies[i] = dir_.filePath(QStringLiteral("show-%1.mov").arg(i));
        const BenchRun run = runBench(kExportBench,
            {QStringLiteral("--photos"), photos_, QStringLiteral("--music"), music_, QStringLiteral("--out"),
                movies[i], QStringLiteral("--width"), QStringLiteral("320"), QStringLiteral("--height"),
                QStringLiteral("180"), QStringLiteral("--seed"), QStringLiteral("7")},
            *environments[i]);
        ASSERT_TRUE(run.ok) << (i ? "comma: " : "C: ") << run.failure.toStdString();
        expectPointedLines(run);
        frames[i] = lineOf(run, QStringLiteral("frames"));
    }
    EXPECT_EQ(frames[1].toStdString(), frames[0].toStdString());
    expectSameMovie(movies[0], movies[1], {1.0, 4.0, 9.0, 14.0});
}

TEST_F(DecimalCommaExport, ADvdTitleIsTheSameAsUnderC)
{
    // Asked for less than the photos' transitions take, each photo gets its shortest
    // motion: the title's length is the transitions' (as 20 photos in 20 s).
    QString titles[2];
    const QProcessEnvironment* environments[2] = {&c_, &comma_};
    for (int i = 0; i < 2; ++i) {
        const QString out = dir_.filePath(QStringLiteral("dvd-%1").arg(i));
        const BenchRun run = runBench(kDvdExportBench,
            {QStringLiteral("--photos"), photos_, QStringLiteral("--music"), music_, QStringLiteral("--out"),
                out, QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--standard"),
                QStringLiteral("pal"), QStringLiteral("--width"), QStringLiteral("320")},
            *environments[i]);
        ASSERT_TRUE(run.ok) << (i ? "comma: " : "C: ") << run.failure.toStdString();
        expectPointedLines(run);
        EXPECT_EQ(lineOf(run, QStringLiteral("titles")).toStdString(), "1");
        titles[i] = out + QStringLiteral("/DVD/VIDEO_TS/VTS_01_1.VOB");
    }
    expectSameMovie(titles[0], titles[1], {1.0, 2.5, 4.0});
}

} // namespace
