// motion_frames: the raw frames of one photo's pan-and-zoom, as the export makes them,
// written unencoded as YUV4MPEG2 so the motion can be measured with outside tools. The
// photo is a clip of its own with a shipped standard motion (or a start and an end
// rectangle, fractions of the photo, y down from its top-left corner) and no
// transition, rendered through the export's frame road at 30 frames a second and
// converted as the movie writer converts a frame before encoding it.
//
//   motion_frames --photo FILE (--motion NAME | --from X,Y,W,H --to X,Y,W,H)
//                 --seconds S --out FILE.y4m [--width W --height H]
//
// Prints frames, width, height, fps and frame_ms (the mean time of one frame through
// the road and the conversion, on however many cores the machine gives).

#include "BenchSupport.h"
#include "measure/PhotoBlockFrames.h"
#include "measure/Y4mWriter.h"
#include "platform/foundation/NumericLocale.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <optional>

namespace {

std::optional<QRectF> rectangleOf(const QString& text)
{
    const QStringList parts = text.split(',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return QRectF(v[0], v[1], v[2], v[3]);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    QCommandLineParser parser;
    parser.addOptions({{"photo", "the photo", "FILE"},
        {"motion", "a standard motion: " + PhotoBlockFrames::standardMotionNames().join(", "), "NAME"},
        {"from", "start rectangle, fractions of the photo", "X,Y,W,H"},
        {"to", "end rectangle, fractions of the photo", "X,Y,W,H"}, {"seconds", "the clip's length", "S"},
        {"out", "the frames, unencoded", "FILE.y4m"}, {"width", "frame width", "W", "1280"},
        {"height", "frame height", "H", "720"}});
    parser.process(app);

    PhotoBlockFrames::Options o;
    o.photo = parser.value("photo");
    o.motion = parser.value("motion");
    bool secondsOk = false;
    o.seconds = parser.value("seconds").toDouble(&secondsOk);
    o.size = QSize(parser.value("width").toInt(), parser.value("height").toInt());
    if (parser.isSet("from") || parser.isSet("to")) {
        o.from = rectangleOf(parser.value("from"));
        o.to = rectangleOf(parser.value("to"));
    }
    const QString out = parser.value("out");
    if (o.photo.isEmpty() || out.isEmpty() || !secondsOk
        || (o.motion.isEmpty() == !(parser.isSet("from") && parser.isSet("to")))) {
        std::fprintf(stderr,
            "usage: motion_frames --photo FILE (--motion NAME | --from X,Y,W,H --to X,Y,W,H) --seconds S "
            "--out FILE.y4m [--width W --height H]\n");
        return 2;
    }
    QString error;
    const std::unique_ptr<PhotoBlockFrames> show = PhotoBlockFrames::make(o, &error);
    if (!show) {
        std::fprintf(stderr, "motion_frames: %s\n", qPrintable(error));
        return 1;
    }
    Y4mWriter writer;
    if (!writer.open(out, o.size.width(), o.size.height(), PhotoBlockFrames::kFps)) {
        std::fprintf(stderr, "motion_frames: cannot write %s\n", qPrintable(out));
        return 1;
    }
    // A file cut short is no measure of anything: it goes.
    const auto failed = [&] {
        writer.close();
        QFile::remove(out);
        return 1;
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < show->frameCount(); ++i) {
        const AVFrame* frame = show->frame(i);
        if (!frame) {
            std::fprintf(stderr, "motion_frames: no frame at %.6f s\n", PhotoBlockFrames::timeOfFrame(i));
            return failed();
        }
        if (!writer.write(*frame)) {
            std::fprintf(stderr, "motion_frames: writing %s failed\n", qPrintable(out));
            return failed();
        }
    }
    const double ms = timer.nsecsElapsed() / 1e6 / std::max(1, show->frameCount());
    if (!writer.close()) {
        std::fprintf(stderr, "motion_frames: writing %s failed\n", qPrintable(out));
        QFile::remove(out);
        return 1;
    }
    std::printf("frames: %d\n", writer.framesWritten());
    std::printf("width: %d\n", o.size.width());
    std::printf("height: %d\n", o.size.height());
    std::printf("fps: %d\n", PhotoBlockFrames::kFps);
    std::printf("frame_ms: %.2f\n", ms);
    return 0;
}
