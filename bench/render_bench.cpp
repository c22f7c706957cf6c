// Rendering benchmark: frames of the slideshow's pan-and-zoom and transitions at
// 1280x720 as the preview and the export ask for them, pinned to one core; the set-up
// (file decode, prepared levels) is not timed.
//
// Usage: render_bench [--sampler-only]
// Prints (--sampler-only: the first line alone):
//   level_sampler_720p_ms: one 1280x720 frame of a pan-and-zoom blending two prepared
//       levels (1.2 and 1.1 times the frame) through LevelSampler::drawBlend, mean
//       milliseconds on one core; the level drawing alone, without the road around it
//   motion_frame_720p_ms: one frame of a photo clip's pan-and-zoom from its small
//       picture (preview), rendered into a 1280x720 image, mean milliseconds
//   export_frame_720p_ms: the same from the full source picture at 1.2 times the output
//       size (export)
//   transition_frame_720p_ms: one frame of the dissolve into a clip, mean milliseconds
//   motion_jitter_px: the largest second difference, frame to frame, of a tracked point
//       of the photo through a 6 s pan-and-zoom at 25 frames a second (linear timing,
//       whose ideal path bends by under 0.004 px per frame^2)
//   motion_backsteps: how often that point stepped back against its direction
//   motion_jitter_rms_px, motion_zoom_jitter_rms_px, motion_step_max_px: the tracked-
//       motion measure (measure/FrameMotion.h) on the raw frames of the export's road
//       (measure/PhotoBlockFrames.h) for every shipped standard motion of a 5 s clip on a
//       detailed 4000x3000 photo, over the steady middle of each move (0.35 to 0.65 of
//       its length, where a quadratic follows the eased speed to under 0.001 px): the
//       largest over the motions of the RMS residual of the translation and of the zoom
//       (at the frame's edge), and the largest single-step residual, in output pixels
//       per frame. Each motion's figures go to stderr.

#include "BenchSupport.h"
#include "Fenmoor/Timeline/Common/LevelSampler.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/UnionRenderController.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "measure/DetailedPhoto.h"
#include "measure/FrameMotion.h"
#include "measure/PhotoBlockFrames.h"
#include "platform/foundation/NumericLocale.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <vector>

namespace {

const QSizeF kOutput(1280, 720);
constexpr double kFps = 25.0;
constexpr double kMarkerX = 0.3; // fractions of the photo, y up
constexpr double kMarkerY = 0.35;
constexpr double kMarkerSigma = 0.006; // of the photo's width

// A photo with detail everywhere (coloured noise over a ramp) and one bright round spot
// on a smooth patch, to be followed from frame to frame.
QImage detailedPhoto(const QSize& size)
{
    QImage photo(size, QImage::Format_RGB32);
    uint32_t state = 7;
    const double sigma = kMarkerSigma * size.width();
    for (int row = 0; row < size.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(row));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int n = static_cast<int>(state >> 26) - 32;
            const double dx = x + 0.5 - kMarkerX * size.width();
            const double dy = size.height() - row - 0.5 - kMarkerY * size.height();
            const double r2 = (dx * dx + dy * dy) / (sigma * sigma);
            if (r2 < 25) {
                const int v = static_cast<int>(std::lround(90 + 160 * std::exp(-r2 / 2)));
                line[x] = qRgb(v, v, v);
            } else {
                line[x] = qRgb(std::clamp(70 + n + x * 60 / size.width(), 0, 255), std::clamp(80 + n, 0, 255),
                    std::clamp(90 - n, 0, 255));
            }
        }
    }
    return photo;
}

double luma(QRgb p)
{
    return 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
}

// The centre of the spot near `guess` (y up), each pixel weighed by its luma above the
// patch's level, inside a circle that stays on the smooth patch.
QPointF spotCentre(const QImage& frame, QPointF guess, double radius)
{
    double sum = 0, sx = 0, sy = 0;
    for (int yUp = std::max(0, int(guess.y() - radius));
         yUp <= std::min(frame.height() - 1, int(guess.y() + radius)); ++yUp) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(frame.height() - 1 - yUp));
        for (int x = std::max(0, int(guess.x() - radius));
             x <= std::min(frame.width() - 1, int(guess.x() + radius)); ++x) {
            if ((x + 0.5 - guess.x()) * (x + 0.5 - guess.x())
                    + (yUp + 0.5 - guess.y()) * (yUp + 0.5 - guess.y())
                > radius * radius) {
                continue;
            }
            const double w = luma(line[x]) - 90.0;
            sum += w;
            sx += w * (x + 0.5);
            sy += w * (yUp + 0.5);
        }
    }
    return sum > 0 ? QPointF(sx / sum, sy / sum) : guess;
}

std::shared_ptr<PhotoLineItemImage> makeClip(const QString& source, const QString& small)
{
    auto clip = PhotoLineItem::itemWithSourceImagePath(source, small);
    clip->oMotionStatusItem()->setSMotionStatusStart({-0.1, -0.1, 1.0});
    clip->oMotionStatusItem()->setSMotionStatusEnd({0.1, 0.1, 0.8});
    clip->oMotionStatusItem()->setBSmall(true);
    const auto motion = clip->oMotionItem();
    motion->setDDuration(6.0);
    motion->setDMotionEndAt(6.0);
    motion->setDFadeInDuration(0.0);
    motion->setDFadeOutDuration(0.0);
    clip->useTransitionOrNot(false);
    return clip;
}

// Mean milliseconds of one frame (snapshot and rendering) over the times given.
template <class Visit>
double timeFrames(UnionRenderController& controller, const std::vector<double>& times, Visit visit)
{
    QImage frame;
    double total = 0;
    for (double t : times) {
        QElapsedTimer timer;
        timer.start();
        const fm::EffectImage image = controller.snapshotImageAtTime(t);
        image.renderInto(frame, QRectF(QPointF(0, 0), kOutput), kOutput.toSize());
        total += timer.nsecsElapsed() / 1e6;
        visit(frame);
    }
    return total / static_cast<double>(times.size());
}

std::vector<double> timesOver(double from, double to)
{
    std::vector<double> times;
    for (int i = 0; from + i / kFps < to + 1e-9; ++i) {
        times.push_back(from + i / kFps);
    }
    return times;
}

// Mean milliseconds of one frame blended from two levels as a slow zoom moves across
// them: the placements change every frame, the weight runs over its whole range.
double levelSamplerFrameMs()
{
    const QImage first = detailedPhoto(QSize(1536, 864)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second
        = detailedPhoto(QSize(1408, 792)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage frame(kOutput.toSize(), QImage::Format_ARGB32_Premultiplied);
    constexpr int kFrames = 150;
    double total = 0;
    for (int i = -5; i < kFrames; ++i) {
        const double zoom = 1.0 + 0.04 * std::max(i, 0) / kFrames;
        const double scale = zoom * kOutput.width() / first.width() * 1.02;
        // Centred, so the level covers the frame; a fraction of a pixel that moves too.
        const double dx = (kOutput.width() - first.width() * scale) / 2 + 0.37 * i / kFrames;
        const double dy = (kOutput.height() - first.height() * scale) / 2 - 0.29 * i / kFrames;
        const LevelSampler::Placement a {scale, scale, dx, dy, true};
        const double scaleX = scale * first.width() / second.width();
        const double scaleY = scale * first.height() / second.height();
        const LevelSampler::Placement b {scaleX, scaleY, dx, dy, false};
        const int weight = (37 + 7 * std::max(i, 0)) % 257;
        QElapsedTimer timer;
        timer.start();
        LevelSampler::drawBlend(first, a, second, b, weight, frame);
        // The first few frames warm the caches and the band workers up, untimed.
        if (i >= 0) {
            total += timer.nsecsElapsed() / 1e6;
        }
    }
    return total / kFrames;
}

// The steady middle of a move, as fractions of the time to its end.
constexpr double kSteadyFrom = 0.35;
constexpr double kSteadyTo = 0.65;
constexpr double kMotionSeconds = 5.0;

// The tracked-motion jitter of every standard motion, the largest of each figure; false
// when the road gives no frame.
bool standardMotionJitter(const QString& photo, fm_measure::Jitter* worst)
{
    for (const QString& name : PhotoBlockFrames::standardMotionNames()) {
        QString error;
        const auto show
            = PhotoBlockFrames::make({photo, name, {}, {}, kMotionSeconds, kOutput.toSize()}, &error);
        if (!show) {
            std::fprintf(stderr, "render_bench: %s\n", qPrintable(error));
            return false;
        }
        const double end = show->motionEnd();
        const int first = static_cast<int>(std::ceil(kSteadyFrom * end * PhotoBlockFrames::kFps));
        const int last = static_cast<int>(std::floor(kSteadyTo * end * PhotoBlockFrames::kFps));
        fm_measure::FrameMotionTracker tracker(kOutput.toSize().width(), kOutput.toSize().height());
        std::vector<fm_measure::FrameStep> steps;
        for (int i = first; i <= last; ++i) {
            const auto luma = show->luma(i);
            if (!luma) {
                std::fprintf(stderr, "render_bench: no frame %d of %s\n", i, qPrintable(name));
                return false;
            }
            if (const auto step = tracker.add(*luma)) {
                steps.push_back(*step);
            }
        }
        const fm_measure::Jitter jitter = fm_measure::jitterOf(steps);
        std::fprintf(stderr, "%-13s translation %.4f  zoom %.4f  step %.4f  (%zu steps)\n", qPrintable(name),
            jitter.translationRms, jitter.zoomRms, jitter.stepMax, steps.size());
        worst->translationRms = std::max(worst->translationRms, jitter.translationRms);
        worst->zoomRms = std::max(worst->zoomRms, jitter.zoomRms);
        worst->stepMax = std::max(worst->stepMax, jitter.stepMax);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    const bench::ProcessThreadsEnd processThreadsEnd;
    bench::pinToOneCore();
    const double samplerMs = levelSamplerFrameMs();
    if (argc > 1 && std::strcmp(argv[1], "--sampler-only") == 0) {
        std::printf("level_sampler_720p_ms: %.3f\n", samplerMs);
        return 0;
    }
    QTemporaryDir dir;
    const QString small = dir.filePath("small.png");
    const QString source = dir.filePath("source.jpg");
    // Lossless, so nothing but the renderer moves the tracked spot.
    if (!detailedPhoto(QSize(1280, 960)).save(small, "PNG")
        || !detailedPhoto(QSize(4000, 3000)).save(source, "JPG", 95)) {
        std::fprintf(stderr, "render_bench: cannot write the test photos\n");
        return 1;
    }
    const auto clip = makeClip(source, small);

    UnionRenderController preview;
    preview.setupWith(clip, kOutput, 0);
    std::vector<QPointF> track;
    const double previewMs = timeFrames(preview, timesOver(0, 6), [&](const QImage& frame) {
        const QPointF guess = track.empty() ? QPointF(0, 0) : track.back();
        // The first guess is where the spot starts: (0.3 - 0.45) of 1280 left of the
        // centre, (0.35 - 0.45) of 960 below it; later ones, where it was a frame before.
        const QPointF start(640 - 0.15 * 1280, 360 - 0.1 * 960);
        QPointF centre = spotCentre(frame, track.empty() ? start : guess, 28);
        centre = spotCentre(frame, centre, 28);
        track.push_back(centre);
    });

    UnionRenderController exporter;
    exporter.setupWith(clip, kOutput, 1);
    const double exportMs = timeFrames(exporter, timesOver(0, 6), [](const QImage&) {});

    RenderController catalogue;
    clip->useTransitionOrNot(true);
    clip->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    clip->oTransitionItem()->setDDuration(2.0);
    UnionRenderController transition;
    transition.setORenderController(&catalogue);
    transition.setupWith(clip, kOutput, 0);
    if (!transition.oTransitionRenderer()) {
        std::fprintf(stderr, "render_bench: the transition \"Dissolve.qtz\" was not found\n");
        return 1;
    }
    QImage outgoing(kOutput.toSize(), QImage::Format_ARGB32_Premultiplied);
    outgoing.fill(QColor(30, 60, 90));
    transition.setupTransitionBackground({}, fm::EffectImage::fromImage(outgoing));
    const double transitionMs = timeFrames(transition, timesOver(0, 1.96), [](const QImage&) {});

    double jitter = 0;
    int backsteps = 0;
    for (std::size_t i = 1; i < track.size(); ++i) {
        // The spot moves left and down throughout.
        backsteps += (track[i].x() > track[i - 1].x() ? 1 : 0) + (track[i].y() > track[i - 1].y() ? 1 : 0);
        if (i >= 2) {
            const QPointF d = track[i] - 2 * track[i - 1] + track[i - 2];
            jitter = std::max({jitter, std::abs(d.x()), std::abs(d.y())});
        }
    }
    const QString detailed = dir.filePath("detailed.png");
    if (!fm_measure::detailedPhoto(QSize(4000, 3000)).save(detailed, "PNG", 100)) {
        std::fprintf(stderr, "render_bench: cannot write the detailed photo\n");
        return 1;
    }
    fm_measure::Jitter motionJitter;
    if (!standardMotionJitter(detailed, &motionJitter)) {
        return 1;
    }

    std::printf("level_sampler_720p_ms: %.3f\n", samplerMs);
    std::printf("motion_frame_720p_ms: %.2f\n", previewMs);
    std::printf("export_frame_720p_ms: %.2f\n", exportMs);
    std::printf("transition_frame_720p_ms: %.2f\n", transitionMs);
    std::printf("motion_jitter_px: %.4f\n", jitter);
    std::printf("motion_backsteps: %d\n", backsteps);
    std::printf("motion_jitter_rms_px: %.4f\n", motionJitter.translationRms);
    std::printf("motion_zoom_jitter_rms_px: %.4f\n", motionJitter.zoomRms);
    std::printf("motion_step_max_px: %.4f\n", motionJitter.stepMax);
    return 0;
}
