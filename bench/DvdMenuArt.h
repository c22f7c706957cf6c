/*
 * Draws buttons, frames and backgrounds, computes where a page's slots go, and saves it all as a
 * template folder. writeAssets is the way in: it saves the pictures, writes each Template.plist
 * from the table in templates(), and only then opens the folder as a catalogue to draw the
 * thumbnails. Pictures and plists are joined by folder name alone, so the enums, their name tables
 * and the strings in templates() have to agree. Pictures are painted in pixels with y down, while
 * page layouts are fractions with y up.
 */
#pragma once
// The pictures and layouts of the DVD menu templates the project ships
// (resources/menu_template.plugin), drawn here with QPainter so that every picture is the
// project's own. `dvd_bench --assets DIR` writes them.
//
// They are seen on a television: colours stay within the video range (no pure white or
// black areas, no fully saturated reds), lines are at least two pixels thick so that
// interlaced sets do not flicker, and everything that matters stays within the centre of
// the picture that every set shows.

#include "PaintSupport.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "QuorvinDVDMake/DVDMenuTypes.h"
#include "QuorvinMedia/core/lm_geometry_text.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace menuart {

using bench::glow;
using bench::Rng;
using bench::vertical;

// The scenes mix fractions of this size with plain pixel offsets, so a change here shifts their
// parts against each other.
inline constexpr int kBackgroundWidth = 854;
inline constexpr int kBackgroundHeight = 480;
// The insets in frameWindow and framePictures are plain pixels of a 320 x 200 picture and do not
// follow these constants.
inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

inline QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and whatever the painter leaves uncovered has to be
    // transparent.
    image.fill(Qt::transparent);
    return image;
}

// A hill line across the picture from layered sines, filled down to the bottom.
inline void hill(
    QPainter& p, double base, double amplitude, double phase, const QColor& top, const QColor& bottom)
{
    QPainterPath path;
    path.moveTo(0, kBackgroundHeight);
    // 81 points joined by straight lines, about 10.7 pixels apart, which is fine enough to look
    // like a curve.
    for (int x = 0; x <= 80; ++x) {
        const double u = x / 80.0;
        // The weights 0.7 and 0.3 add up to 1, so the line stays within `amplitude` of `base`:
        // with base 384 and amplitude 24 it runs between 360 and 408. The second sine has its
        // phase doubled, so `phase` changes the shape of the hill and does not merely slide it.
        const double y
            = base + amplitude * (0.7 * std::sin(u * 5.1 + phase) + 0.3 * std::sin(u * 13.7 + 2 * phase));
        path.lineTo(u * kBackgroundWidth, y);
    }
    path.lineTo(kBackgroundWidth, kBackgroundHeight);
    // The gradient starts at the highest point a crest can reach, so no part of the hill lies
    // above its first colour.
    QLinearGradient g(0, base - amplitude, 0, kBackgroundHeight);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
}

// `c` is the middle of the cloud and `s` its scale: the offsets and radii in both lists are
// multiples of `s`, and each puff is 0.8 times as high as it is wide. With s = 26 the largest puff
// has radii of 20.8 and 16.64 pixels.
inline void cloud(QPainter& p, const QPointF& c, double s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 214, 232, 150));
    // The bluish underside goes first and 0.12 s lower, so the light puffs drawn next leave just
    // its lower edge showing.
    for (const auto& [dx, dy, r] : {std::tuple {-0.9, 0.35, 0.55}, {0.0, 0.3, 0.7}, {0.9, 0.35, 0.5}}) {
        p.drawEllipse(QPointF(c.x() + dx * s, c.y() + dy * s + 0.12 * s), r * s, r * s * 0.8);
    }
    p.setBrush(QColor(242, 246, 250));
    for (const auto& [dx, dy, r] : {std::tuple {-0.9, 0.3, 0.55}, {0.0, 0.0, 0.8}, {0.75, 0.15, 0.6},
             {-0.4, -0.2, 0.55}, {1.3, 0.4, 0.4}}) {
        p.drawEllipse(QPointF(c.x() + dx * s, c.y() + dy * s), r * s, r * s * 0.8);
    }
}

// Each side is a curve whose control point is the centre, which pulls it inwards and leaves four
// thin points at distance `r`.
inline void sparkle(QPainter& p, const QPointF& c, double r, const QColor& color)
{
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c, QPointF(c.x() + r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + r));
    star.quadTo(c, QPointF(c.x() - r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - r));
    p.fillPath(star, color);
}

// `size` is half the blade's length and `angle` is in degrees. The blade is drawn around the
// origin, lying along x, so the translation and rotation place it; save and restore keep both, and
// the pen, from reaching the next leaf.
inline void leaf(QPainter& p, const QPointF& c, double size, double angle, const QColor& color)
{
    p.save();
    p.translate(c);
    p.rotate(angle);
    QPainterPath shape;
    shape.moveTo(-size, 0);
    shape.cubicTo(-size * 0.4, -size * 0.55, size * 0.4, -size * 0.55, size, 0);
    shape.cubicTo(size * 0.4, size * 0.55, -size * 0.4, size * 0.55, -size, 0);
    p.fillPath(shape, color);
    // The vein is 8 % of the size but at least 2 pixels. For the sizes used in the Autumn scene,
    // 10 to 22, the floor decides, since 22 * 0.08 is 1.76.
    p.setPen(QPen(color.darker(135), std::max(2.0, size * 0.08)));
    // The line begins at 1.2 sizes, beyond the blade's end at 1.0, and that overhang is the stalk.
    p.drawLine(QPointF(-size * 1.2, 0), QPointF(size * 0.85, 0));
    p.restore();
}

inline void snowflake(QPainter& p, const QPointF& c, double r, int alpha)
{
    p.save();
    p.translate(c);
    p.setPen(QPen(QColor(236, 244, 250, alpha), std::max(2.0, r * 0.16), Qt::SolidLine, Qt::RoundCap));
    // One arm with two barbs, drawn six times while the painter turns by 60 degrees. The barbs
    // leave the arm at 0.55 r and end at 0.75 r, so they lean outwards.
    for (int k = 0; k < 6; ++k) {
        p.drawLine(QPointF(0, 0), QPointF(0, -r));
        p.drawLine(QPointF(0, -r * 0.55), QPointF(r * 0.25, -r * 0.75));
        p.drawLine(QPointF(0, -r * 0.55), QPointF(-r * 0.25, -r * 0.75));
        p.rotate(60);
    }
    p.restore();
}

// Double gold rules across the top and bottom, with a diamond in the middle of each: they
// run the whole width, so 4:3 pages (the middle 640 points) show them as well.
inline void goldBands(QPainter& p, const QColor& gold)
{
    // The two heights are 16.8 and 463.2, the same distance from either edge. In both bands the
    // strong rule lies 4 pixels above that height and the fainter one 4 pixels below, so the
    // bottom band is a copy of the top one and not its mirror image.
    for (const double y : {kBackgroundHeight * 0.035, kBackgroundHeight * 0.965}) {
        p.setPen(QPen(gold, 3));
        p.drawLine(QPointF(0, y - 4), QPointF(kBackgroundWidth, y - 4));
        p.setPen(QPen(QColor(gold.red(), gold.green(), gold.blue(), 120), 2));
        p.drawLine(QPointF(0, y + 4), QPointF(kBackgroundWidth, y + 4));
        QPainterPath diamond;
        const QPointF c(kBackgroundWidth / 2.0, y);
        diamond.moveTo(c.x() - 16, c.y());
        diamond.lineTo(c.x(), c.y() - 9);
        diamond.lineTo(c.x() + 16, c.y());
        diamond.lineTo(c.x(), c.y() + 9);
        diamond.closeSubpath();
        p.fillPath(diamond, gold);
    }
}

// ---- backgrounds (854 x 480; 4:3 pages show the middle 640) ---------------------------

enum class Scene { Meadow, Night, Velvet, Study, Slate, Cinema, Autumn, Winter };

// Each scene is painted from back to front, so the order of the calls decides what covers what.
// Scenes with scattered parts draw their positions from one generator, and an extra draw early in
// a case moves everything drawn after it.
inline QImage background(Scene scene)
{
    QImage image = canvas(kBackgroundWidth, kBackgroundHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, kBackgroundWidth, kBackgroundHeight);
    const double w = kBackgroundWidth;
    const double h = kBackgroundHeight;
    // The seed is the scene's place in the enum plus 31: Meadow gets 31, Night 32. Inserting a
    // scene before others therefore changes their scattered parts as well.
    Rng rng(static_cast<uint64_t>(scene) + 31);
    switch (scene) {
    case Scene::Meadow:
        vertical(
            p, all, {{0, QColor(86, 160, 222)}, {0.6, QColor(176, 220, 240)}, {1, QColor(196, 228, 240)}});
        glow(p, QPointF(w * 0.12, h * 0.12), h * 0.32, QColor(255, 240, 170, 150));
        glow(p, QPointF(w * 0.12, h * 0.12), h * 0.075, QColor(252, 232, 120));
        p.setPen(QPen(QColor(250, 226, 120, 170), 4, Qt::SolidLine, Qt::RoundCap));
        // Twelve rays 30 degrees apart, from 48 to 72 pixels off the sun's centre, which leaves a
        // gap around the disc of radius 36.
        for (int k = 0; k < 12; ++k) {
            const double a = k * 3.14159 / 6;
            p.drawLine(QPointF(w * 0.12 + std::cos(a) * h * 0.1, h * 0.12 + std::sin(a) * h * 0.1),
                QPointF(w * 0.12 + std::cos(a) * h * 0.15, h * 0.12 + std::sin(a) * h * 0.15));
        }
        cloud(p, QPointF(w * 0.42, h * 0.1), 26);
        cloud(p, QPointF(w * 0.82, h * 0.14), 32);
        cloud(p, QPointF(w * 0.64, h * 0.05), 18);
        // The farther hill goes first; the nearer one, lower and darker, then covers its foot.
        hill(p, h * 0.8, h * 0.05, 0.4, QColor(132, 196, 98), QColor(92, 160, 70));
        hill(p, h * 0.88, h * 0.04, 2.1, QColor(104, 178, 74), QColor(62, 132, 48));
        // Flowers stand between 0.88 and 0.99 of the height, where the near hill lies. Each has
        // five petals 72 degrees apart around `c`, and k % 3 cycles through yellow, pink and
        // white.
        for (int k = 0; k < 46; ++k) {
            const QPointF c(rng.in(0, w), rng.in(0.88, 0.99) * h);
            const QColor petal = k % 3 == 0 ? QColor(242, 226, 96)
                : k % 3 == 1                ? QColor(240, 168, 196)
                                            : QColor(236, 236, 230);
            p.setPen(Qt::NoPen);
            p.setBrush(petal);
            for (int q = 0; q < 5; ++q) {
                const double a = q * 6.2832 / 5;
                p.drawEllipse(QPointF(c.x() + std::cos(a) * 3.2, c.y() + std::sin(a) * 3.2), 2.6, 2.6);
            }
            p.setBrush(QColor(226, 150, 48));
            p.drawEllipse(c, 2.2, 2.2);
        }
        break;
    case Scene::Night:
        vertical(p, all, {{0, QColor(16, 26, 60)}, {0.7, QColor(40, 62, 112)}, {1, QColor(58, 78, 124)}});
        // Stars end at 0.78 of the height, 374 pixels, and reach at most 7 further. The first hill
        // cannot rise above 0.82, about 394, so no star is cut by it.
        for (int k = 0; k < 90; ++k) {
            const QPointF c(rng.in(0, w), rng.in(0, 0.78) * h);
            sparkle(p, c, rng.in(2.5, 7), QColor(250, 246, 214, static_cast<int>(rng.in(120, 235))));
        }
        glow(p, QPointF(w * 0.86, h * 0.16), h * 0.2, QColor(220, 226, 255, 70));
        {
            // The crescent is a disc of radius 33.6 less a slightly smaller one moved 16.8 right
            // and 9.6 up, so its bright side faces down and left.
            QPainterPath moon;
            moon.addEllipse(QPointF(w * 0.86, h * 0.16), h * 0.07, h * 0.07);
            QPainterPath bite;
            bite.addEllipse(QPointF(w * 0.86 + h * 0.035, h * 0.16 - h * 0.02), h * 0.065, h * 0.065);
            p.fillPath(moon.subtracted(bite), QColor(246, 236, 186));
        }
        hill(p, h * 0.86, h * 0.04, 1.3, QColor(30, 46, 84), QColor(18, 28, 54));
        hill(p, h * 0.92, h * 0.03, 4.0, QColor(22, 34, 64), QColor(14, 20, 40));
        break;
    case Scene::Velvet: {
        QRadialGradient g(QPointF(w / 2, h * 0.45), w * 0.62);
        g.setColorAt(0, QColor(128, 24, 44));
        g.setColorAt(1, QColor(44, 8, 16));
        p.fillRect(all, g);
        // A faint damask of quatrefoils.
        p.setPen(Qt::NoPen);
        for (double y = 20; y < h; y += 60) {
            // Every other row starts half a step further right: the row at y = 20 begins at x =
            // 20, the one at 80 begins at 60, the one at 140 at 20 again.
            for (double x = (int(y / 60) % 2) * 40 + 20; x < w; x += 80) {
                for (int q = 0; q < 4; ++q) {
                    const double a = q * 1.5708;
                    p.setBrush(QColor(180, 60, 80, 28));
                    p.drawEllipse(QPointF(x + std::cos(a) * 9, y + std::sin(a) * 9), 8, 8);
                }
            }
        }
        // The bands come after the pattern so that the quatrefoils do not tint them.
        goldBands(p, QColor(206, 168, 84));
        break;
    }
    case Scene::Study:
        vertical(p, all, {{0, QColor(70, 44, 26)}, {1, QColor(42, 26, 16)}});
        // Wood grain: near-vertical strokes that drift at most 6 pixels sideways over the full
        // height, each with its own faint opacity.
        for (int k = 0; k < 140; ++k) {
            const double x = rng.in(0, w);
            p.setPen(QPen(QColor(30, 18, 10, static_cast<int>(rng.in(20, 60))), rng.in(2, 4)));
            p.drawLine(QPointF(x, 0), QPointF(x + rng.in(-6, 6), h));
        }
        // Seams between boards, a quarter of the width apart and starting at an eighth: about 107,
        // 320, 534 and 747.
        for (double x = w / 8; x < w; x += w / 4) {
            p.fillRect(QRectF(x - 2, 0, 4, h), QColor(24, 14, 8, 90));
        }
        glow(p, QPointF(w / 2, h * 0.4), w * 0.45, QColor(255, 196, 120, 40));
        goldBands(p, QColor(200, 160, 80));
        break;
    case Scene::Slate:
        vertical(p, all, {{0, QColor(28, 40, 56)}, {1, QColor(44, 64, 86)}});
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 5; ++k) {
            QPainterPath beam;
            // A beam may start left of the picture, and the painter clips it. Top and bottom edges
            // are both 0.12 w wide and 0.3 w apart sideways, so its sides stay parallel; where
            // beams cross, their low opacities add up.
            const double x = rng.in(-0.2, 0.9) * w;
            beam.moveTo(x, 0);
            beam.lineTo(x + w * 0.12, 0);
            beam.lineTo(x + w * 0.42, h);
            beam.lineTo(x + w * 0.3, h);
            p.fillPath(beam, QColor(120, 170, 220, 18));
        }
        p.setPen(QPen(QColor(140, 180, 220, 22), 2));
        for (double x = 0; x < w; x += 32) {
            p.drawLine(QPointF(x, 0), QPointF(x, h));
        }
        for (double y = 0; y < h; y += 32) {
            p.drawLine(QPointF(0, y), QPointF(w, y));
        }
        glow(p, QPointF(w * 0.5, h * 0.2), w * 0.5, QColor(90, 150, 210, 40));
        break;
    case Scene::Cinema:
        vertical(p, all, {{0, QColor(24, 24, 28)}, {1, QColor(44, 40, 44)}});
        glow(p, QPointF(w * 0.5, h * 0.05), w * 0.55, QColor(255, 236, 190, 60));
        // Curtains at either side.
        for (int side = 0; side < 2; ++side) {
            for (int k = 0; k < 5; ++k) {
                // Five folds of 14 pixels make a curtain 70 wide; the right one starts at 784.
                // Pages of 4:3 show 107 to 747, so they have no curtains at all.
                const double x = side == 0 ? k * 14.0 : w - 70 + k * 14.0;
                QLinearGradient fold(x, 0, x + 14, 0);
                fold.setColorAt(0, QColor(96, 16, 24));
                fold.setColorAt(0.5, QColor(150, 34, 44));
                fold.setColorAt(1, QColor(86, 14, 22));
                p.fillRect(QRectF(x, 0, 14, h), fold);
            }
        }
        // Painted after the curtains, so this strip covers their lower ends.
        p.fillRect(QRectF(0, h * 0.955, w, h * 0.045), QColor(34, 30, 32));
        break;
    case Scene::Autumn:
        vertical(p, all, {{0, QColor(232, 176, 84)}, {0.6, QColor(210, 120, 60)}, {1, QColor(150, 70, 40)}});
        for (int k = 0; k < 26; ++k) {
            glow(p, QPointF(rng.in(0, w), rng.in(0, h)), rng.in(14, 40), QColor(255, 226, 160, 40));
        }
        // The leaves come after the soft spots and lie over them. Later leaves overlap earlier
        // ones, and k % 5 spreads the five colours evenly.
        for (int k = 0; k < 38; ++k) {
            static const QColor colours[] = {QColor(200, 72, 36), QColor(226, 150, 40), QColor(170, 52, 30),
                QColor(230, 190, 70), QColor(140, 90, 36)};
            leaf(p, QPointF(rng.in(0, w), rng.in(0, h)), rng.in(10, 22), rng.in(0, 360), colours[k % 5]);
        }
        break;
    case Scene::Winter:
        vertical(
            p, all, {{0, QColor(40, 84, 132)}, {0.7, QColor(132, 178, 214)}, {1, QColor(170, 204, 228)}});
        for (int k = 0; k < 60; ++k) {
            // Flakes go down to 0.86 of the height; the snow hill, whose crest can reach 0.87, is
            // drawn afterwards and hides the arms that hang into it.
            snowflake(p, QPointF(rng.in(0, w), rng.in(0, 0.86) * h), rng.in(4, 12),
                static_cast<int>(rng.in(90, 200)));
        }
        hill(p, h * 0.9, h * 0.03, 0.8, QColor(226, 236, 244), QColor(200, 216, 230));
        break;
    }
    return image;
}

// ---- picture frames (frame.png over a title's slot, mask.png cuts the title) ------------

enum class FrameStyle { Bubble, Gold, Line, Film, Polaroid, Oval };

// Two pictures of equal size meant to be used together: the opening in `frame` and the clear part
// of `mask` come from the same path.
struct FramePictures {
    QImage frame;
    QImage mask;
};

// The window through which the title shows, in frame pixels.
inline QPainterPath frameWindow(FrameStyle style)
{
    const double w = kFrameWidth;
    const double h = kFrameHeight;
    QPainterPath window;
    switch (style) {
    case FrameStyle::Bubble:
        window.addRoundedRect(QRectF(16, 16, w - 32, h - 32), 18, 18);
        break;
    case FrameStyle::Gold:
        window.addRect(QRectF(20, 20, w - 40, h - 40));
        break;
    case FrameStyle::Line:
        window.addRoundedRect(QRectF(9, 9, w - 18, h - 18), 10, 10);
        break;
    case FrameStyle::Film:
        // Leaves a strip of 30 pixels above and below for the film's holes.
        window.addRoundedRect(QRectF(12, 30, w - 24, h - 60), 6, 6);
        break;
    case FrameStyle::Polaroid:
        // The lower border is 30 pixels against 14 at the top, as on an instant photo.
        window.addRect(QRectF(16, 14, w - 32, h - 44));
        break;
    case FrameStyle::Oval:
        window.addEllipse(QRectF(16, 14, w - 32, h - 28));
        break;
    }
    return window;
}

// Builds the outer outline, subtracts the window to get the ring, then fills the mask and
// decorates the ring by style. Anything drawn over the window after the ring is filled would cover
// the title, which is why line work there uses no brush.
inline FramePictures framePictures(FrameStyle style)
{
    const double w = kFrameWidth;
    const double h = kFrameHeight;
    const QRectF all(0, 0, w, h);
    const QPainterPath window = frameWindow(style);
    QPainterPath outline;
    switch (style) {
    case FrameStyle::Bubble:
        // The 2 pixel inset leaves room for the pen: a 3 pixel line centred on the outline reaches
        // 1.5 pixels outwards and stays inside the picture.
        outline.addRoundedRect(all.adjusted(2, 2, -2, -2), 30, 30);
        break;
    case FrameStyle::Oval:
        outline.addEllipse(all.adjusted(2, 2, -2, -2));
        break;
    case FrameStyle::Line:
        outline.addRoundedRect(all.adjusted(2, 2, -2, -2), 14, 14);
        break;
    default:
        outline.addRect(all.adjusted(1, 1, -1, -1));
        break;
    }
    // What is left between outline and window; the corners outside a rounded or oval outline stay
    // transparent.
    const QPainterPath ring = outline.subtracted(window);

    FramePictures out {canvas(kFrameWidth, kFrameHeight), canvas(kFrameWidth, kFrameHeight)};
    {
        // Opaque everywhere but the window: the title is cut to the window's shape.
        QPainter m(&out.mask);
        m.setRenderHint(QPainter::Antialiasing);
        // The painted part covers the whole rectangle, including the corners that the frame leaves
        // clear.
        QPainterPath outside;
        outside.addRect(all);
        m.fillPath(outside.subtracted(window), QColor(20, 20, 20));
    }
    QPainter p(&out.frame);
    p.setRenderHint(QPainter::Antialiasing);
    switch (style) {
    case FrameStyle::Bubble: {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(255, 200, 86));
        g.setColorAt(1, QColor(236, 112, 40));
        p.fillPath(ring, g);
        p.setPen(QPen(QColor(255, 240, 200, 190), 4, Qt::SolidLine, Qt::RoundCap));
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // this runs from 100 to 170 degrees, the highlight at the upper left.
        p.drawArc(QRectF(10, 8, 80, 60), 100 * 16, 70 * 16);
        p.setPen(QPen(QColor(150, 60, 20, 200), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(window);
        p.drawPath(outline);
        break;
    }
    case FrameStyle::Gold: {
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, QColor(150, 112, 36));
        g.setColorAt(0.35, QColor(238, 206, 116));
        g.setColorAt(0.6, QColor(176, 134, 48));
        g.setColorAt(1, QColor(232, 198, 104));
        p.fillPath(ring, g);
        p.setPen(QPen(QColor(110, 78, 22), 3));
        p.setBrush(Qt::NoBrush);
        // A 3 pixel pen at 2.5 covers pixels 1 to 4, so it begins exactly where the outline does.
        p.drawRect(all.adjusted(2.5, 2.5, -2.5, -2.5));
        // The window's rectangle moved out by half the pen, so the line covers 17 to 20 and does
        // not reach into the opening.
        p.drawRect(QRectF(20, 20, w - 40, h - 40).adjusted(-1.5, -1.5, 1.5, 1.5));
        p.setPen(QPen(QColor(250, 232, 170, 200), 2));
        p.drawRect(all.adjusted(9, 9, -9, -9));
        // Corner studs centred 10 pixels in: radius 6 plus half the pen spans 3 to 17, just
        // filling the border up to the inner line.
        for (const QPointF& c :
            {QPointF(10, 10), QPointF(w - 10, 10), QPointF(10, h - 10), QPointF(w - 10, h - 10)}) {
            p.setBrush(QColor(250, 230, 160));
            p.setPen(QPen(QColor(120, 84, 24), 2));
            p.drawEllipse(c, 6, 6);
        }
        break;
    }
    case FrameStyle::Line:
        p.fillPath(ring, QColor(234, 238, 242, 235));
        p.setPen(QPen(QColor(20, 30, 40, 120), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(window);
        break;
    case FrameStyle::Film: {
        p.fillPath(ring, QColor(26, 24, 26));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(214, 208, 196));
        // Holes 16 wide every 26 pixels, from 14 up to the one at 300: twelve along each edge.
        // They take up 8 to 22 and 178 to 192, clear of the window at 30 to 170.
        for (double x = 14; x + 16 < w; x += 26) {
            p.drawRoundedRect(QRectF(x, 8, 16, 14), 3, 3);
            p.drawRoundedRect(QRectF(x, h - 22, 16, 14), 3, 3);
        }
        p.setPen(QPen(QColor(70, 66, 60), 2));
        // The brush of the holes has to go before the window is outlined, or drawPath would fill
        // the opening.
        p.setBrush(Qt::NoBrush);
        p.drawPath(window);
        break;
    }
    case FrameStyle::Polaroid: {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, QColor(240, 236, 226));
        g.setColorAt(1, QColor(222, 216, 202));
        p.fillPath(ring, g);
        p.setPen(QPen(QColor(150, 140, 120, 160), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(all.adjusted(1, 1, -1, -1));
        p.setPen(QPen(QColor(60, 50, 40, 140), 2));
        // The same rectangle as the Polaroid window in frameWindow; the two must be kept equal.
        p.drawRect(QRectF(16, 14, w - 32, h - 44));
        break;
    }
    case FrameStyle::Oval: {
        QLinearGradient g(0, 0, w, h);
        g.setColorAt(0, QColor(232, 240, 248));
        g.setColorAt(0.5, QColor(150, 180, 210));
        g.setColorAt(1, QColor(220, 232, 244));
        p.fillPath(ring, g);
        p.setPen(QPen(QColor(60, 90, 130, 200), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(window);
        break;
    }
    }
    return out;
}

// ---- navigation buttons (80 x 50) -------------------------------------------------------

enum class ButtonStyle { Candy, Gold, Flat, Frost };

// `c` is the centre and `s` the scale of the icon. Play is a single triangle; Next is a pair of
// arrowheads pointing right, and any other type gets the same pair pointing left.
inline QPainterPath buttonIcon(int64_t type, const QPointF& c, double s)
{
    QPainterPath icon;
    if (type == DVDButtonTypePlay) {
        icon.moveTo(c.x() - s * 0.55, c.y() - s * 0.75);
        icon.lineTo(c.x() + s * 0.8, c.y());
        icon.lineTo(c.x() - s * 0.55, c.y() + s * 0.75);
        icon.closeSubpath();
        return icon;
    }
    const double dir = type == DVDButtonTypeNext ? 1 : -1;
    // `dir` mirrors every x offset, so one set of numbers serves both directions. For Next, the
    // first tip ends at -0.05 s and the notch of the second begins at 0.2 s, so the heads nest
    // without overlapping.
    for (const double off : {-0.45, 0.35}) {
        const double x = c.x() + dir * off * s;
        icon.moveTo(x - dir * s * 0.45, c.y() - s * 0.7);
        icon.lineTo(x + dir * s * 0.4, c.y());
        icon.lineTo(x - dir * s * 0.45, c.y() + s * 0.7);
        icon.lineTo(x - dir * s * 0.45 + dir * s * 0.3, c.y());
        icon.closeSubpath();
    }
    return icon;
}

// The icon is computed once around the body's centre and painted last in every style, over the
// body and any highlight.
inline QImage buttonPicture(ButtonStyle style, int64_t type)
{
    const int w = static_cast<int>(dvd::kButtonWidth);
    const int h = static_cast<int>(dvd::kButtonHeight);
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the border whole: half of the widest pen, 1.5 pixels, fits within the 3 and
    // 4 pixels left around the body.
    const QRectF body(3, 4, w - 6, h - 8);
    const QPainterPath icon = buttonIcon(type, body.center(), 13);
    switch (style) {
    case ButtonStyle::Candy: {
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, QColor(255, 170, 70));
        g.setColorAt(1, QColor(226, 96, 30));
        p.setPen(QPen(QColor(140, 56, 16), 2.5));
        p.setBrush(g);
        // A corner radius of half the height turns the body into a pill with round ends.
        p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 236, 200, 120));
        p.drawRoundedRect(QRectF(body.x() + 10, body.y() + 3, body.width() - 20, body.height() * 0.36), 8, 8);
        p.setPen(QPen(QColor(120, 48, 14), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(250, 248, 240));
        p.drawPath(icon);
        break;
    }
    case ButtonStyle::Gold: {
        p.setPen(QPen(QColor(214, 176, 90), 3));
        p.setBrush(QColor(48, 16, 20, 220));
        p.drawRoundedRect(body, 8, 8);
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, QColor(246, 222, 140));
        g.setColorAt(1, QColor(184, 140, 54));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(icon);
        break;
    }
    case ButtonStyle::Flat:
        p.setPen(QPen(QColor(226, 234, 242, 220), 2.5));
        p.setBrush(QColor(30, 44, 60, 170));
        p.drawRoundedRect(body, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(226, 234, 242));
        p.drawPath(icon);
        break;
    case ButtonStyle::Frost: {
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, QColor(226, 240, 250, 235));
        g.setColorAt(1, QColor(160, 196, 226, 235));
        p.setPen(QPen(QColor(60, 100, 150), 2.5));
        p.setBrush(g);
        p.drawRoundedRect(body, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(44, 84, 132));
        p.drawPath(icon);
        break;
    }
    }
    return image;
}

// ---- templates ----------------------------------------------------------------------------

// Where a page's slots go: a grid of `count` slots in `columns` columns (the last row
// centred), each of the given aspect, as large as the area allows. Fractions of the page,
// y-up; the buttons sit along the bottom, under the area.
struct PageLayout {
    // Slots on one page. It need not be a multiple of `columns`, which must be at least 1 because
    // slotFractions divides by it.
    int count;
    int columns;
    // Width over height of a slot, so it must be above zero.
    double slotAspect;
    QRectF area; // fractions of the page, y-up
    double gap; // points between slots
};

// One row of the table. `wide` is for the 16:9 page and `narrow` for the 4:3 one; they are
// independent, so a template may hold a different number of titles on each.
struct TemplateSpec {
    const char* category;
    const char* name;
    Scene scene;
    // Folder names under Frame/ and Button/, spelled as frameFolder and buttonFolder return them.
    // They are plain strings: a misspelt one compiles and leaves the plist naming a picture that
    // writeAssets does not write.
    const char* frame;
    const char* buttons;
    PageLayout wide;
    PageLayout narrow;
};

// Indexed by the enum's value, so the names must stay in the order of FrameStyle; the same holds
// for buttonFolder and ButtonStyle.
inline const char* frameFolder(FrameStyle s)
{
    static const char* names[] = {"Bubble", "Gold", "Line", "Film", "Polaroid", "Oval"};
    return names[static_cast<int>(s)];
}

inline const char* buttonFolder(ButtonStyle s)
{
    static const char* names[] = {"Candy", "Gold", "Flat", "Frost"};
    return names[static_cast<int>(s)];
}

inline const std::vector<TemplateSpec>& templates()
{
    // Areas keep inside 8 % of every edge; the buttons stand 6 % above the bottom.
    static const std::vector<TemplateSpec> all {
        {"Cartoon", "10", Scene::Meadow, "Bubble", "Candy", {6, 3, 16.0 / 9, {0.08, 0.22, 0.84, 0.62}, 18},
            {6, 3, 4.0 / 3, {0.08, 0.22, 0.84, 0.62}, 14}},
        {"Cartoon", "Starlight", Scene::Night, "Oval", "Candy", {3, 3, 4.0 / 3, {0.08, 0.3, 0.84, 0.5}, 22},
            {3, 3, 1.0, {0.08, 0.3, 0.84, 0.5}, 14}},
        {"Classic", "Single", Scene::Velvet, "Gold", "Gold", {1, 1, 16.0 / 9, {0.16, 0.22, 0.68, 0.66}, 0},
            {1, 1, 4.0 / 3, {0.14, 0.22, 0.72, 0.66}, 0}},
        {"Classic", "Gallery", Scene::Study, "Gold", "Gold", {4, 2, 16.0 / 9, {0.1, 0.2, 0.8, 0.7}, 24},
            {4, 2, 4.0 / 3, {0.08, 0.2, 0.84, 0.7}, 20}},
        {"Modern", "Mosaic", Scene::Slate, "Line", "Flat", {33, 9, 16.0 / 9, {0.08, 0.22, 0.84, 0.68}, 8},
            {33, 7, 4.0 / 3, {0.08, 0.22, 0.84, 0.68}, 6}},
        {"Modern", "Reel", Scene::Cinema, "Film", "Flat", {5, 5, 4.0 / 3, {0.1, 0.34, 0.8, 0.4}, 6},
            {4, 2, 4.0 / 3, {0.14, 0.22, 0.72, 0.66}, 16}},
        {"Nature", "Autumn", Scene::Autumn, "Polaroid", "Gold", {2, 2, 4.0 / 3, {0.1, 0.24, 0.8, 0.62}, 40},
            {2, 2, 4.0 / 3, {0.08, 0.24, 0.84, 0.62}, 24}},
        {"Holiday", "Winter", Scene::Winter, "Oval", "Frost", {8, 4, 4.0 / 3, {0.08, 0.22, 0.84, 0.64}, 16},
            {8, 4, 1.0, {0.08, 0.22, 0.84, 0.64}, 10}},
    };
    return all;
}

// The slot rectangles of a layout on a page of size w x h, in fractions of the page.
inline std::vector<QRectF> slotFractions(const PageLayout& layout, double w, double h)
{
    // Division rounded up: 33 slots in 9 columns give 41 / 9 = 4 rows.
    const int rows = (layout.count + layout.columns - 1) / layout.columns;
    const QRectF area(
        layout.area.x() * w, layout.area.y() * h, layout.area.width() * w, layout.area.height() * h);
    // The slots are first made as wide as the columns allow, and the height follows from the
    // aspect. If the rows are then too high, the height is cut to fit and the width recomputed.
    // The Single layout at 854 x 480 starts at 580.7 x 326.7; the area is 316.8 high, so the slot
    // becomes 563.2 x 316.8.
    double sw = (area.width() - (layout.columns - 1) * layout.gap) / layout.columns;
    double sh = sw / layout.slotAspect;
    const double maxH = (area.height() - (rows - 1) * layout.gap) / rows;
    if (sh > maxH) {
        sh = maxH;
        sw = sh * layout.slotAspect;
    }
    const double gridH = rows * sh + (rows - 1) * layout.gap;
    std::vector<QRectF> out;
    for (int i = 0; i < layout.count; ++i) {
        const int row = i / layout.columns;
        // Only the last row can be short: with 33 slots in 9 columns it holds 33 - 27 = 6, and its
        // smaller width below is what centres it.
        const int inRow = std::min(layout.columns, layout.count - row * layout.columns);
        const double rowW = inRow * sw + (inRow - 1) * layout.gap;
        const double x = area.x() + (area.width() - rowW) / 2 + (i % layout.columns) * (sw + layout.gap);
        // Rows go down from the top of the grid; y is up.
        const double top = area.y() + (area.height() + gridH) / 2 - row * (sh + layout.gap);
        // Four decimals keep the plists readable; 0.0001 of a page is under a tenth of a point.
        const auto tidy = [](double v) { return std::round(v * 10000) / 10000; };
        // With y up, a slot's origin is its lower edge, hence top - sh. Widths are divided by the
        // page's width and heights by its height, so equal fractions in x and y are not equal
        // lengths.
        out.emplace_back(tidy(x / w), tidy((top - sh) / h), tidy(sw / w), tidy(sh / h));
    }
    return out;
}

// Makes the plist entry for one page format. Picture names are relative to the Frame and Button
// folders that writeAssets fills, and the file names here have to match the ones it saves.
inline QVariantMap layoutPlist(const TemplateSpec& t, const PageLayout& layout, double w, double h)
{
    QVariantList frames;
    for (const QRectF& r : slotFractions(layout, w, h)) {
        frames << QVariantMap {{"FrameRect", lm::stringFromRect(r)},
            {"FrameName", QStringLiteral("%1/frame.png").arg(QLatin1String(t.frame))}};
    }
    // Button points are lower-left corners. Previous starts at the left margin, Next is moved in
    // by its own width to end at the right margin, and Play by half its width to sit in the
    // middle: with 80 points on a page of 854 they are at 0.08, 0.8263 and 0.4532.
    const double y = 0.06;
    const double margin = 0.08;
    const QString set = QLatin1String(t.buttons);
    return QVariantMap {
        {"Frame", frames},
        {"PreButtonPoint", lm::stringFromPoint({margin, y})},
        {"NextButtonPoint",
            lm::stringFromPoint({std::round((1 - margin - dvd::kButtonWidth / w) * 10000) / 10000, y})},
        {"PlayButtonPoint",
            lm::stringFromPoint({std::round((0.5 - dvd::kButtonWidth / 2 / w) * 10000) / 10000, y})},
        {"PreButtonName", set + "/preBtn.png"},
        {"NextButtonName", set + "/nextBtn.png"},
        {"PlayButtonName", set + "/playBtn.png"},
    };
}

inline bool save(const QImage& image, const QString& path)
{
    // The result is not checked here, since a folder that could not be made shows up as a failed
    // save just below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Writes the whole template folder; the thumbnails are drawn from the written templates.
inline bool writeAssets(const QString& folder)
{
    const QDir root(folder);
    // `ok &= save(...)` still runs the save after an earlier failure, so one bad path does not
    // stop the rest; the result is false if anything failed.
    bool ok = true;
    // The loop ends at the last enumerator by name, so a style added after it is not written until
    // this bound moves. The frame loop below works the same way.
    for (int s = 0; s <= static_cast<int>(ButtonStyle::Frost); ++s) {
        const auto style = static_cast<ButtonStyle>(s);
        const QString dir = QStringLiteral("Button/%1/").arg(QLatin1String(buttonFolder(style)));
        ok &= save(buttonPicture(style, DVDButtonTypePrevious), root.filePath(dir + "preBtn.png"));
        ok &= save(buttonPicture(style, DVDButtonTypeNext), root.filePath(dir + "nextBtn.png"));
        ok &= save(buttonPicture(style, DVDButtonTypePlay), root.filePath(dir + "playBtn.png"));
    }
    for (int f = 0; f <= static_cast<int>(FrameStyle::Oval); ++f) {
        const auto style = static_cast<FrameStyle>(f);
        const FramePictures pictures = framePictures(style);
        const QString dir = QStringLiteral("Frame/%1/").arg(QLatin1String(frameFolder(style)));
        ok &= save(pictures.frame, root.filePath(dir + "frame.png"));
        ok &= save(pictures.mask, root.filePath(dir + "mask.png"));
    }
    for (const TemplateSpec& t : templates()) {
        const QString dir
            = QStringLiteral("Menu/%1/%2/").arg(QLatin1String(t.category), QLatin1String(t.name));
        // Saved under category and name, so two templates sharing a scene would each get their own
        // copy.
        ok &= save(background(t.scene), root.filePath(dir + "Background.png"));
        const QVariantMap plist {
            {"FrameRate169", layoutPlist(t, t.wide, dvd::kWidePageWidth, dvd::kPageHeight)},
            {"FrameRate43", layoutPlist(t, t.narrow, dvd::kNarrowPageWidth, dvd::kPageHeight)},
        };
        QString error;
        if (!fm::PropertyList::writeFile(
                root.filePath(dir + "Template.plist"), plist, fm::PlistFormat::Xml, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            ok = false;
        }
    }
    // Thumbnails: each template's 16:9 page as the template shows it.
    const DVDLibraryResource catalogue(folder);
    for (const auto& page : catalogue.menus()) {
        if (page->aspectType() != 1) {
            continue;
        }
        // Ignoring the aspect ratio gives exactly 256 x 144 even when the page's own proportions
        // are slightly off 16:9, as 854 x 480 is.
        const QImage thumb
            = page->menuThumbnailImage().scaled(256, 144, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ok &= save(thumb, page->thumbnailPath());
    }
    return ok;
}

} // namespace menuart
