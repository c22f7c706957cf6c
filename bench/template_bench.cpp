// Template benchmark and the tool that makes the templates' pictures.
//
//   template_bench                 times the shipped templates at 1280 x 720 on one core
//   template_bench --each          the same, with each template's time
//   template_bench --only NAME.qtz one template's time (for a profiler)
//   template_bench --sheet F.png   writes a contact sheet: every template at five times
//   template_bench --assets DIR    draws the sample pictures (Preview%ld.jpg,
//                                  TransitionImageA/B.png) into DIR and renders every
//                                  template's thumbnail from them
//
// Prints:
//   transition_720p_ms: mean time of a two-picture transition frame
//   transition_720p_worst_ms: the slowest transition's mean
//   theme_3_slots_720p_ms: mean time of a theme frame that draws three or more slots
//   theme_3_slots_720p_worst_ms: the slowest theme's mean over such frames
//   text_720p_ms, text_720p_worst_ms: a text template frame
//
// The sample pictures are drawn here, from code, so that every picture the project ships
// is its own.

#include "BenchSupport.h"
#include "Fenmoor/Timeline/Quartz/QuartzType.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "PaintSupport.h"
#include "platform/composition/CompositionRenderer.h"
#include "platform/composition/SlotTimeline.h"
#include "platform/foundation/NumericLocale.h"
#include "platform/foundation/ResourcePaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <vector>

namespace {

// ---- sample pictures -------------------------------------------------------------------

using bench::glow;
using bench::Rng;
using bench::vertical;

// A ridge line across the picture: layered sines with random phases.
void ridge(QPainter& p, const QSizeF& s, Rng& rng, double base, double amplitude, const QColor& top,
    const QColor& bottom)
{
    // The outline starts in the bottom left corner and later comes down to the bottom right one,
    // so the fill covers everything below the ridge line. Ridges must therefore be drawn from the
    // farthest to the nearest.
    QPainterPath path;
    path.moveTo(0, s.height());
    // f1 and f2 are whole waves across the width (6.283 is one turn). These four draws come out of
    // the caller's generator, so one draw more or less here changes everything the scene draws
    // afterwards.
    const double f1 = rng.in(1.0, 2.5), f2 = rng.in(3, 7), ph1 = rng.in(0, 6.3), ph2 = rng.in(0, 6.3);
    // 65 points whatever the width, with u running from 0 to exactly 1, so the line reaches the
    // right edge.
    for (int x = 0; x <= 64; ++x) {
        const double u = x / 64.0;
        // The weights 0.65 and 0.35 add up to 1, so y stays within base ± amplitude. With base 0.5
        // and amplitude 0.06 the ridge lies between 0.44 and 0.56 of the height, counted from the
        // top.
        const double y = base
            + amplitude * (0.65 * std::sin(u * f1 * 6.283 + ph1) + 0.35 * std::sin(u * f2 * 6.283 + ph2));
        path.lineTo(u * s.width(), y * s.height());
    }
    path.lineTo(s.width(), s.height());
    // The gradient begins at the highest point the ridge can reach, so the top colour falls on the
    // crests and the valleys are already a little nearer to the bottom colour.
    QLinearGradient g(0, (base - amplitude) * s.height(), 0, s.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

// Scatters n small glows over the part of the picture above maxY, a fraction of the height. Sizes
// are given for a picture 480 high and scale with it: 0.8 to 2.6 there becomes 1.2 to 3.9 at 720.
void stars(QPainter& p, const QSizeF& s, Rng& rng, int n, double maxY)
{
    for (int k = 0; k < n; ++k) {
        glow(p, QPointF(rng.in(0, s.width()), rng.in(0, maxY * s.height())),
            rng.in(0.8, 2.6) * s.height() / 480, QColor(255, 255, 240, static_cast<int>(rng.in(90, 230))));
    }
}

// Draws one of eight landscapes; kind wraps around at 8, and 7 falls to the default case.
// Positions and sizes are mostly fractions of the width and height, so one kind keeps its look as
// a small sample and as a 720p benchmark photo. Each case paints from back to front, and later
// layers hide the lower parts of earlier ones.
QImage scene(int kind, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF s(size);
    const QRectF all(QPointF(0, 0), s);
    const double h = s.height();
    // The seed depends on kind alone, so a run draws the same pictures as the run before, and the
    // thumbnails and timings made from them stay comparable.
    Rng rng(static_cast<uint64_t>(kind) + 7);
    switch (kind % 8) {
    case 0: // sunset over a lake
        vertical(p, all,
            {{0, QColor(29, 43, 100)}, {0.45, QColor(236, 122, 92)}, {0.6, QColor(253, 206, 140)},
                {1, QColor(60, 40, 70)}});
        glow(p, QPointF(s.width() * 0.62, h * 0.56), h * 0.35, QColor(255, 214, 150, 200));
        glow(p, QPointF(s.width() * 0.62, h * 0.56), h * 0.07, QColor(255, 246, 220, 255));
        ridge(p, s, rng, 0.5, 0.06, QColor(120, 70, 110), QColor(90, 50, 90));
        ridge(p, s, rng, 0.58, 0.04, QColor(70, 38, 72), QColor(40, 22, 48));
        // The lake is painted over the ridges, which fill down to the bottom edge. The nearer
        // ridge line reaches no lower than 0.62, so a strip of land is left above the water at
        // 0.64.
        vertical(p, QRectF(0, h * 0.64, s.width(), h * 0.36),
            {{0, QColor(200, 110, 100)}, {1, QColor(30, 24, 60)}});
        // The glints come after the water, which would cover them otherwise, and keep to 0.45 to
        // 0.7 of the width at their left ends, around the sun's 0.62.
        for (int k = 0; k < 18; ++k) {
            const double y = rng.in(0.65, 0.98) * h;
            p.fillRect(QRectF(s.width() * rng.in(0.45, 0.7), y, s.width() * rng.in(0.04, 0.16), h * 0.004),
                QColor(255, 220, 170, static_cast<int>(rng.in(60, 160))));
        }
        break;
    case 1: // green hills under clouds
        vertical(
            p, all, {{0, QColor(70, 140, 215)}, {0.55, QColor(180, 220, 245)}, {1, QColor(180, 220, 245)}});
        // Clouds go in before the hills, so a low one passes behind the farthest ridge.
        for (int k = 0; k < 7; ++k) {
            glow(p, QPointF(rng.in(0, s.width()), rng.in(0.08, 0.35) * h), rng.in(0.08, 0.18) * h,
                QColor(255, 255, 255, 190));
        }
        ridge(p, s, rng, 0.5, 0.07, QColor(108, 160, 96), QColor(70, 120, 70));
        ridge(p, s, rng, 0.62, 0.07, QColor(84, 150, 60), QColor(50, 110, 40));
        ridge(p, s, rng, 0.78, 0.06, QColor(120, 176, 52), QColor(60, 120, 30));
        for (int k = 0; k < 30; ++k) {
            glow(p, QPointF(rng.in(0, s.width()), rng.in(0.8, 1.0) * h), rng.in(0.004, 0.01) * h,
                QColor(250, 240, 120, 220));
        }
        break;
    case 2: // city at night
        vertical(p, all, {{0, QColor(12, 14, 40)}, {0.7, QColor(60, 40, 100)}, {1, QColor(20, 16, 30)}});
        stars(p, s, rng, 80, 0.5);
        glow(p, QPointF(s.width() * 0.2, h * 0.2), h * 0.06, QColor(245, 245, 230, 255));
        glow(p, QPointF(s.width() * 0.2, h * 0.2), h * 0.16, QColor(200, 200, 255, 60));
        // x moves on by each building's width at the end of the body. A width is at least 0.04 of
        // the picture, so the loop ends after some 12 to 25 buildings; the last may run past the
        // right edge.
        for (double x = 0; x < s.width();) {
            const double w = rng.in(0.04, 0.09) * s.width();
            const double top = rng.in(0.35, 0.7) * h;
            // The building is drawn two pixels narrower than the step to the next one, which
            // leaves a line of sky between them.
            p.fillRect(QRectF(x, top, w - 2, h - top), QColor(18, 18, 32));
            for (double wy = top + 6; wy < h - 6; wy += h * 0.03) {
                for (double wx = x + 4; wx < x + w - 8; wx += s.width() * 0.012) {
                    // A draw is spent on every window position, lit or not, so the number of
                    // windows in one building decides which numbers the next building gets.
                    if (rng.next() < 0.35) {
                        p.fillRect(QRectF(wx, wy, s.width() * 0.006, h * 0.012), QColor(255, 210, 120, 220));
                    }
                }
            }
            x += w;
        }
        break;
    case 3: // beach
        // Two stops only 0.01 apart make a nearly hard edge: 0.45 to 0.46 is the horizon and 0.66
        // to 0.67 the shoreline.
        vertical(p, all,
            {{0, QColor(90, 170, 230)}, {0.45, QColor(210, 238, 252)}, {0.46, QColor(30, 110, 170)},
                {0.66, QColor(70, 170, 210)}, {0.67, QColor(236, 214, 164)}, {1, QColor(214, 186, 130)}});
        glow(p, QPointF(s.width() * 0.8, h * 0.15), h * 0.25, QColor(255, 250, 220, 150));
        glow(p, QPointF(s.width() * 0.8, h * 0.15), h * 0.05, QColor(255, 255, 240, 255));
        p.setPen(QPen(QColor(255, 255, 255, 180), h * 0.006));
        // The foam lies on the water, between horizon and shoreline. A left end is at most 0.6 of
        // the width and a right end at least 0.6, so a line cannot turn around.
        for (int k = 0; k < 6; ++k) {
            const double y = rng.in(0.5, 0.66) * h;
            p.drawLine(QPointF(rng.in(0, 0.6) * s.width(), y), QPointF(rng.in(0.6, 1) * s.width(), y));
        }
        break;
    case 4: // bokeh flowers
        vertical(p, all, {{0, QColor(20, 70, 80)}, {1, QColor(120, 30, 90)}});
        for (int k = 0; k < 40; ++k) {
            // Hues from 0 to 0.16 run from red to yellow; the alpha of 0.15 to 0.5 lets
            // overlapping spots shine through each other.
            const QColor c = QColor::fromHsvF(
                static_cast<float>(rng.in(0.0, 0.16)), 0.6f, 1.0f, static_cast<float>(rng.in(0.15, 0.5)));
            glow(p, QPointF(rng.in(0, s.width()), rng.in(0, h)), rng.in(0.03, 0.12) * h, c);
        }
        for (int f = 0; f < 3; ++f) {
            const QPointF c(s.width() * (0.25 + 0.25 * f), h * rng.in(0.45, 0.7));
            for (int k = 0; k < 8; ++k) {
                // Each petal starts again from the unmoved painter. Without save and restore the
                // shifts and turns would add up: the third petal would stand at 0 + 45 + 90 = 135
                // degrees instead of 90.
                p.save();
                p.translate(c);
                p.rotate(k * 45);
                p.setBrush(QColor(250, 120 + 30 * f, 160, 230));
                // The ellipse's centre lies as far out as its half length, 0.05 of the height, so
                // the petal begins at the flower's centre and ends at 0.1.
                p.drawEllipse(QPointF(h * 0.05, 0), h * 0.05, h * 0.022);
                p.restore();
            }
            // Drawn last, to cover the point where the eight petals meet.
            glow(p, c, h * 0.03, QColor(255, 220, 80, 255));
        }
        break;
    case 5: // desert dunes
        vertical(
            p, all, {{0, QColor(250, 180, 90)}, {0.5, QColor(255, 226, 170)}, {1, QColor(255, 226, 170)}});
        // The dunes go from the farthest, at 0.55, to the nearest, at 0.85, each covering the foot
        // of the one before.
        ridge(p, s, rng, 0.55, 0.05, QColor(230, 150, 80), QColor(200, 110, 60));
        ridge(p, s, rng, 0.7, 0.07, QColor(216, 124, 60), QColor(170, 84, 40));
        ridge(p, s, rng, 0.85, 0.06, QColor(190, 100, 50), QColor(130, 60, 30));
        break;
    case 6: // snowy peaks
        vertical(
            p, all, {{0, QColor(40, 90, 170)}, {0.6, QColor(170, 210, 240)}, {1, QColor(230, 240, 250)}});
        // Each peak is two triangles that share the vertical line below the summit, a bright left
        // side and a shaded right one. The random shift of up to 0.05 is small against the spacing
        // of 0.28, so the peaks keep their order from left to right.
        for (int k = 0; k < 4; ++k) {
            const double cx = s.width() * (0.1 + 0.28 * k + rng.in(-0.05, 0.05));
            const double top = h * rng.in(0.2, 0.4);
            const double w = s.width() * rng.in(0.22, 0.32);
            QPainterPath light, dark;
            light.addPolygon(QPolygonF({{cx, top}, {cx - w, h * 0.8}, {cx, h * 0.8}}));
            dark.addPolygon(QPolygonF({{cx, top}, {cx + w, h * 0.8}, {cx, h * 0.8}}));
            p.fillPath(light, QColor(245, 248, 252));
            p.fillPath(dark, QColor(170, 190, 215));
        }
        ridge(p, s, rng, 0.82, 0.03, QColor(30, 70, 50), QColor(20, 40, 30));
        break;
    default: // aurora
        vertical(p, all, {{0, QColor(4, 10, 30)}, {1, QColor(10, 40, 60)}});
        stars(p, s, rng, 120, 0.8);
        // The three bands start at 0.25, 0.35 and 0.45 of the height, and each one's wave is
        // shifted by one radian so that they do not run in parallel.
        for (int band = 0; band < 3; ++band) {
            QPainterPath path;
            const double base = h * (0.25 + 0.1 * band);
            path.moveTo(0, base);
            for (int x = 0; x <= 32; ++x) {
                const double u = x / 32.0;
                path.lineTo(u * s.width(), base + h * 0.08 * std::sin(u * 7 + band));
            }
            // With a brush set, drawPath would also fill the area between the open curve and the
            // line joining its ends; only the stroke is wanted.
            p.setBrush(Qt::NoBrush);
            // The same path is stroked twice, wide and faint and then thin and bright. The wide
            // stroke's alpha falls with the band, 70, 55, 40, and would drop below zero at a sixth
            // band.
            p.setPen(QPen(QColor(80, 255, 170, 70 - band * 15), h * 0.09, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(path);
            p.setPen(QPen(QColor(160, 255, 220, 90), h * 0.015, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(path);
        }
        ridge(p, s, rng, 0.85, 0.04, QColor(8, 16, 20), QColor(2, 6, 10));
        break;
    }
    return img;
}

// ---- catalogue -------------------------------------------------------------------------

QString resources()
{
    return fm::ResourcePaths::resourceDirectory();
}

// Builds the value for a theme's "Images" input: a list with one map per slot, the picture under
// the key "Image". The callback is asked once for each index from 0 to count - 1, so it decides
// how pictures repeat.
QVariantList slotImages(int count, const std::function<QImage(int)>& picture)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        list.push_back(QVariantMap {{QStringLiteral("Image"), picture(i)}});
    }
    return list;
}

// Length of a theme showing count pictures, worked out by SlotTimeline from the template's own
// timing values. A key missing from info reads as 0. The count must be the number of pictures
// given to "Images", or the times taken from this length do not fit what is rendered.
double themeLength(const QVariantMap& info, int count)
{
    const double d = info.value(QStringLiteral("NormalDuration")).toDouble();
    fm::composition::SlotTiming t;
    t.duration = d;
    t.first = info.value(QStringLiteral("FirstRatio")).toDouble();
    t.last = info.value(QStringLiteral("LastRatio")).toDouble();
    return fm::composition::SlotTimeline(t, count).totalDuration();
}

// The pictures templates are shown with: a and b for the two-picture inputs, previews for theme
// slots and text backdrops. Users of previews take an index modulo its size, so it must not be
// empty there.
struct Samples {
    QImage a, b;
    std::vector<QImage> previews;
};

// Sets an input when the composition has it (a subtitle has no "MoveIn", a motion no
// "ImageB").
void setIfPresent(fm::CompositionRenderer& r, const QString& name, const QVariant& value)
{
    if (r.composition().port(name)) {
        r.setInput(name, value);
    }
}

// Sets the inputs a template of the type needs for a sample frame; returns the times (in
// the template's Time) to show.
std::vector<double> prepare(fm::CompositionRenderer& r, int type, const QVariantMap& info, const Samples& s)
{
    // Fractions of the whole run. A theme stretches them to its own length; transitions and
    // motions take them as they are. Callers pick times by index, so the number and order of the
    // entries matter.
    std::vector<double> fractions {0.0, 0.25, 0.5, 0.75, 1.0};
    switch (type) {
    case QuartzType::Slideshow: {
        // A template without a "BestCount" reads as 0 and gets two pictures. A count above the
        // number of previews starts again from the first one.
        const int count = std::max(2, info.value(QStringLiteral("BestCount")).toInt());
        r.setInput(QStringLiteral("Images"),
            slotImages(count, [&](int i) { return s.previews[static_cast<size_t>(i) % s.previews.size()]; }));
        const double length = themeLength(info, count);
        for (double& f : fractions) {
            // For a theme 8 long this gives 0, 2, 4, 6 and 8.
            f *= length;
        }
        return fractions;
    }
    case QuartzType::Text:
    case QuartzType::Subtitle:
        setIfPresent(r, QStringLiteral("Content"), QStringLiteral("Summer Memories"));
        setIfPresent(r, QStringLiteral("FontSize"), 72);
        setIfPresent(r, QStringLiteral("MoveIn"), 0.25);
        setIfPresent(r, QStringLiteral("MoveOut"), 0.75);
        // Chosen around the MoveIn and MoveOut set above: 0.15 lies before 0.25, 0.5 between the
        // two, and 0.85 after 0.75, so both movements and the resting text are seen.
        return {0.0, 0.15, 0.5, 0.85, 1.0};
    default:
        setIfPresent(r, QStringLiteral("ImageA"), s.a);
        setIfPresent(r, QStringLiteral("ImageB"), s.b);
        return fractions;
    }
}

// A text frame is transparent; show it over a darkened photo as the library would.
QImage onBackdrop(const QImage& frame, const QImage& backdrop)
{
    // Scaling without regard to the aspect makes the backdrop exactly as large as the frame, so an
    // upright preview is stretched rather than leaving a border.
    QImage out = backdrop.scaled(frame.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Black at an alpha of 90 out of 255 takes about a third of the photo's brightness, enough for
    // light text to stand out.
    p.fillRect(out.rect(), QColor(0, 0, 0, 90));
    p.drawImage(0, 0, frame);
    return out;
}

// Reads the pictures that writeAssets wrote. An unreadable file gives a null image instead of an
// error, so callers test for that.
Samples loadSamples(const QString& dir)
{
    Samples s;
    s.a = QImage(QDir(dir).filePath(QStringLiteral("TransitionImageA.png")));
    s.b = QImage(QDir(dir).filePath(QStringLiteral("TransitionImageB.png")));
    // The previews are counted by trying: the first number that does not load ends the list, so
    // after a gap at Preview3.jpg the later ones are not seen.
    for (int i = 0;; ++i) {
        QImage img(QDir(dir).filePath(QStringLiteral("Preview%1.jpg").arg(i)));
        if (img.isNull()) {
            break;
        }
        s.previews.push_back(img);
    }
    return s;
}

// Draws one row per template: its name and type on the left, then five frames at the times prepare
// chooses. Returns the exit code of the program.
int writeSheet(const QString& path)
{
    const RenderController catalogue(resources());
    const Samples s = loadSamples(resources());
    // Checked before any rendering, since an empty previews list would mean a division by zero
    // when a picture is picked by modulo.
    if (s.a.isNull() || s.previews.empty()) {
        std::fprintf(
            stderr, "sample pictures missing under %s (run --assets first)\n", qPrintable(resources()));
        return 1;
    }
    const QSize cell(256, 144);
    const int label = 230, gap = 6;
    // All rows are gathered first because the sheet's height depends on their number.
    std::vector<std::pair<int, std::shared_ptr<const QuartzItem>>> rows;
    for (int type : {QuartzType::Transition, QuartzType::Slideshow, QuartzType::Text, QuartzType::Subtitle,
             QuartzType::Motion}) {
        for (const auto& item : catalogue.quartzItemsOfQuartzType(type)) {
            rows.emplace_back(type, item);
        }
    }
    // Each cell takes 262 x 150 with its gap, so the sheet is 230 + 5 * 262 = 1540 wide and, for
    // ten templates, 1506 high. The 5 is the number of times prepare returns; a sixth frame would
    // fall outside the sheet.
    QImage sheet(label + 5 * (cell.width() + gap),
        static_cast<int>(rows.size()) * (cell.height() + gap) + gap, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 46));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    for (size_t row = 0; row < rows.size(); ++row) {
        const auto& [type, item] = rows[row];
        const int y = gap + static_cast<int>(row) * (cell.height() + gap);
        p.drawText(QRect(8, y, label - 12, cell.height()), Qt::AlignVCenter | Qt::TextWordWrap,
            QStringLiteral("%1\n%2").arg(item->strQuartzName(), QuartzType::typeString(type).mid(11)));
        // A template without a composition keeps its labelled row, so it shows up on the sheet as
        // a row without frames.
        if (!item->oComposition()) {
            continue;
        }
        // A new renderer for each template, so no input set for one is left over in the next.
        fm::CompositionRenderer r(item->oComposition());
        const auto times = prepare(r, type, item->dicInformation(), s);
        for (size_t k = 0; k < times.size(); ++k) {
            QImage frame = r.renderAtTime(times[k], cell);
            if (type == QuartzType::Text || type == QuartzType::Subtitle) {
                frame = onBackdrop(frame, s.previews[row % s.previews.size()]);
            }
            p.drawImage(label + static_cast<int>(k) * (cell.width() + gap), y, frame);
        }
    }
    // The painter has to be finished before the image is saved.
    p.end();
    // Qt takes the file format from the path's suffix, so an unknown suffix fails here just like
    // an unwritable folder.
    if (!sheet.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("sheet: %s (%zu templates)\n", qPrintable(path), rows.size());
    return 0;
}

// Works in a fixed order: draws the sample pictures, loads them back from dir, then renders a
// thumbnail for each template the catalogue finds under the same dir. The thumbnails thus show the
// samples as stored, JPEG losses included.
int writeAssets(const QString& dir)
{
    for (int i = 0; i < 8; ++i) {
        // Two portraits among the samples show how themes place upright photos.
        const QSize size = (i == 2 || i == 5) ? QSize(480, 640) : QSize(640, 480);
        if (!scene(i, size).save(QDir(dir).filePath(QStringLiteral("Preview%1.jpg").arg(i)), "JPG", 88)) {
            std::fprintf(stderr, "cannot write into %s\n", qPrintable(dir));
            return 1;
        }
    }
    // The same two scenes, sunset and hills, that runBenchmark draws at full size for its
    // transitions.
    scene(0, QSize(320, 240)).save(QDir(dir).filePath(QStringLiteral("TransitionImageA.png")));
    scene(1, QSize(320, 240)).save(QDir(dir).filePath(QStringLiteral("TransitionImageB.png")));
    const RenderController catalogue(dir);
    const Samples s = loadSamples(dir);
    int written = 0;
    for (int type = 0; type < QuartzType::Count; ++type) {
        for (const auto& item : catalogue.quartzItemsOfQuartzType(type)) {
            if (!item->oComposition()) {
                continue;
            }
            fm::CompositionRenderer r(item->oComposition());
            // Only one of the five times is used: for a theme the second times 1.3, which is 0.325
            // of its length (6.5 of 20), for a motion the last, for the others the middle one.
            const auto times = prepare(r, type, item->dicInformation(), s);
            // A moment that shows what the template does: mid-way, or inside the second slot.
            const double t
                = type == QuartzType::Slideshow ? times[1] * 1.3 : times[type == QuartzType::Motion ? 4 : 2];
            QImage thumb = r.renderAtTime(t, QSize(160, 120));
            if (type == QuartzType::Text || type == QuartzType::Subtitle) {
                thumb = onBackdrop(thumb, s.previews[static_cast<size_t>(written) % s.previews.size()]);
            }
            const QString name = item->dicInformation().value(QStringLiteral("ThumbnailName")).toString();
            // The thumbnail goes beside the file its composition was read from, so templates in
            // subfolders keep theirs with them.
            const QString folder = QFileInfo(item->oComposition()->sourceName()).absolutePath();
            // JPEG has no transparency, so the frame is made opaque before it is saved.
            thumb.convertToFormat(QImage::Format_RGB32).save(QDir(folder).filePath(name), "JPG", 90);
            // The count runs on across the types and also picks the backdrop of the next text
            // thumbnail.
            ++written;
        }
    }
    std::printf("assets: 8 previews, 2 transition pictures, %d thumbnails in %s\n", written, qPrintable(dir));
    return 0;
}

// ---- timing ----------------------------------------------------------------------------

struct Figure {
    // The mean over templates of each one's own mean, so a long theme with many frames weighs no
    // more than a short one.
    double mean = 0;
    // The highest mean of a single template, not the slowest single frame. It stays 0, with an
    // empty name, when nothing was measured.
    double worst = 0;
    QString worstName;
};

template <class F> double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// Times three groups, transitions, themes and texts, through one shared measuring function; each
// group supplies only its inputs and times. With a name in only, the groups that do not hold that
// template print 0.00 and an empty name.
int runBenchmark(bool verbose, const QString& only)
{
    bench::pinToOneCore();
    const RenderController catalogue(resources());
    const QSize size(1280, 720);
    // The pictures are drawn before any timing starts, so making them is not part of a figure.
    const QImage a = scene(0, size), b = scene(1, size);
    std::vector<QImage> photos;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(scene(i, i == 2 || i == 5 ? QSize(540, 720) : size));
    }
    QImage out;
    // Runs every template of one type: setup sets the inputs on a new renderer and returns the
    // times to render, and the results are gathered in a Figure.
    auto measure
        = [&](int type,
              const std::function<std::vector<double>(fm::CompositionRenderer&, const QVariantMap&)>& setup) {
              Figure f;
              int n = 0;
              for (const auto& item : catalogue.quartzItemsOfQuartzType(type)) {
                  if (!item->oComposition() || (!only.isEmpty() && item->strQuartzName() != only)) {
                      continue;
                  }
                  fm::CompositionRenderer r(item->oComposition());
                  const auto times = setup(r, item->dicInformation());
                  // Each frame's best of three rounds after a warm-up round: the machine's other
                  // work only ever adds time, so the best round is the frame's own cost.
                  std::vector<double> best(times.size(), 1e9);
                  // A theme's frame counts only if it draws at least three slots, which is known
                  // only once it has been rendered; hence a flag per frame instead of a choice
                  // beforehand.
                  std::vector<bool> counted(times.size(), true);
                  for (int round = 0; round < 4; ++round) {
                      for (size_t k = 0; k < times.size(); ++k) {
                          // Set outside the timed call, so the figure holds the rendering alone.
                          r.setInput(QStringLiteral("Time"), times[k]);
                          const double ms = timeMs([&] { r.renderInto(out, size); });
                          if (type == QuartzType::Slideshow && r.lastDrawnSlots().size() < 3) {
                              counted[k] = false;
                          }
                          // Round 0 is the warm-up. A frame that takes 9, 5, 4 and 6 ms is entered
                          // as 4.
                          if (round > 0) {
                              best[k] = std::min(best[k], ms);
                          }
                      }
                  }
                  double total = 0;
                  int frames = 0;
                  for (size_t k = 0; k < times.size(); ++k) {
                      if (counted[k]) {
                          total += best[k];
                          ++frames;
                      }
                  }
                  // A theme that never draws three slots at once is left out; it would divide by
                  // zero here and pull the group's mean down if entered as 0.
                  if (frames == 0) {
                      continue;
                  }
                  const double mean = total / frames;
                  if (verbose) {
                      std::printf("  %s: %.2f ms\n", qPrintable(item->strQuartzName()), mean);
                  }
                  f.mean += mean;
                  ++n;
                  if (mean > f.worst) {
                      f.worst = mean;
                      f.worstName = item->strQuartzName();
                  }
              }
              f.mean = n > 0 ? f.mean / n : 0;
              return f;
          };
    const Figure transitions
        = measure(QuartzType::Transition, [&](fm::CompositionRenderer& r, const QVariantMap&) {
              r.setInput(QStringLiteral("ImageA"), a);
              r.setInput(QStringLiteral("ImageB"), b);
              // The ends 0 and 1 are left out, since the figure is for frames made of two
              // pictures.
              return std::vector<double> {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
          });
    const Figure themes
        = measure(QuartzType::Slideshow, [&](fm::CompositionRenderer& r, const QVariantMap& info) {
              // The callback uses the index without a modulo, so the 8 here must not exceed the
              // number of photos drawn above. themeLength gets the same count.
              r.setInput(QStringLiteral("Images"),
                  slotImages(8, [&](int i) { return photos[static_cast<size_t>(i)]; }));
              std::vector<double> times;
              // A step of 0.1 gives about 121 frames for a theme 12 long, and each is rendered
              // four times.
              for (double t = 0; t <= themeLength(info, 8); t += 0.1) {
                  times.push_back(t);
              }
              return times;
          });
    const Figure texts = measure(QuartzType::Text, [&](fm::CompositionRenderer& r, const QVariantMap&) {
        r.setInput(QStringLiteral("Content"), QStringLiteral("Summer Memories"));
        r.setInput(QStringLiteral("MoveIn"), 0.25);
        r.setInput(QStringLiteral("MoveOut"), 0.75);
        // Three times lie before MoveIn at 0.25 and three after MoveOut at 0.75, with a single one
        // between, so the moving text weighs most in the mean.
        return std::vector<double> {0.05, 0.1, 0.2, 0.5, 0.8, 0.9, 0.95};
    });
    std::printf("transition_720p_ms: %.2f\n", transitions.mean);
    std::printf(
        "transition_720p_worst_ms: %.2f (%s)\n", transitions.worst, qPrintable(transitions.worstName));
    std::printf("theme_3_slots_720p_ms: %.2f\n", themes.mean);
    std::printf("theme_3_slots_720p_worst_ms: %.2f (%s)\n", themes.worst, qPrintable(themes.worstName));
    std::printf("text_720p_ms: %.2f\n", texts.mean);
    std::printf("text_720p_worst_ms: %.2f (%s)\n", texts.worst, qPrintable(texts.worstName));
    return 0;
}

} // namespace

// Picks one mode from the arguments and returns its exit code: 0 when done, 1 when a mode fails, 2
// for a wrong command line.
int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform while it is constructed.
    // A platform already set in the environment is kept.
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    // Comes after the application object because Qt on Unix takes over the user's locale in that
    // constructor, which would undo an earlier setting.
    fm::keepNumbersInCLocale();
    // Named, so that it lives until main returns; being declared after app, it is destroyed before
    // it.
    const bench::ProcessThreadsEnd processThreadsEnd;
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--sheet")) {
        return writeSheet(args[2]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--assets")) {
        return writeAssets(args[2]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--only")) {
        return runBenchmark(true, args[2]);
    }
    // Whatever is left with a value, or with a single word other than --each, is refused, so
    // --sheet without a file ends here too.
    if (args.size() > 2 || (args.size() == 2 && args[1] != QLatin1String("--each"))) {
        std::fprintf(
            stderr, "usage: template_bench [--each | --only NAME.qtz | --sheet FILE.png | --assets DIR]\n");
        return 2;
    }
    // Only no argument or --each gets this far, so a size of 2 means --each. The empty name
    // selects every template.
    return runBenchmark(args.size() == 2, {});
}
