/*
 * Finds or draws the look's images by name and keeps each finished one for its pixel ratio. A
 * request goes to the cache first, then to a shipped file, then to the drawer registered under the
 * name, whose result is rendered into a transparent image. The look's own drawers are registered
 * on the first request. Buttons and pop-ups are drawn as one whole control and sliced into a left
 * cap, a one-point fill and a right cap, so that the pieces join without a seam when a control is
 * put together.
 */
#include "LookImages.h"

#include "LookPaint.h"
#include "platform/foundation/ResourcePaths.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace fm::look {

namespace {

// The size is in points; image() multiplies it by the ratio to get pixels.
struct Entry {
    QSizeF size;
    ImageDrawer drawer;
};

// The map is built on first use, so a registerImage call from another file's static initialiser
// finds it ready whatever the order of initialisation.
QHash<QString, Entry>& registry()
{
    static QHash<QString, Entry> r;
    return r;
}

// Keys join name and ratio, as in "TitleBottomUp.png@2". An image kept here is not redrawn when
// its name is registered again, so register a drawer before the name is first asked for.
QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> c;
    return c;
}

// Drops the last extension, so a name ending in .tiff can be served by a shipped .png. With dot >
// 0, a name whose only dot comes first stays whole.
QString baseName(const QString& name)
{
    const int dot = name.lastIndexOf('.');
    return dot > 0 ? name.left(dot) : name;
}

// A shipped file for the ratio: "<base>@2x.png" at 2x and above, then "<base>.png".
QImage shippedImage(const QString& name, qreal dpr)
{
    const QString base = QStringLiteral("Images/") + baseName(name);
    // Any ratio above 1 tries the @2x file, 1.25 included. The image is marked as 2x whatever
    // ratio was asked for, so its size in points stays right.
    if (dpr > 1.0) {
        const QString path2 = ResourcePaths::pathForResource(base + QStringLiteral("@2x.png"));
        if (!path2.isEmpty()) {
            QImage img(path2);
            img.setDevicePixelRatio(2.0);
            return img;
        }
    }
    // Also the fallback for high ratios without an @2x file. A null result sends image() on to the
    // registered drawer.
    const QString path = ResourcePaths::pathForResource(base + QStringLiteral(".png"));
    return path.isEmpty() ? QImage() : QImage(path);
}

// Declared ahead because image() calls it, while its definition needs the drawers further down.
void registerLookImages();

} // namespace

bool registerImage(const QString& name, const QSizeF& size, ImageDrawer drawer)
{
    registry().insert(name, Entry {size, std::move(drawer)});
    return true;
}

QImage image(const QString& name, qreal devicePixelRatio)
{
    // Has to come before the registry lookup, or the look's own names would be missing on the
    // first request. An entry registered earlier under one of those names is overwritten here.
    registerLookImages();
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QString key = name + QLatin1Char('@') + QString::number(dpr);
    if (auto it = cache().constFind(key); it != cache().constEnd()) {
        return *it;
    }
    QImage img = shippedImage(name, dpr);
    if (img.isNull()) {
        const auto it = registry().constFind(name);
        if (it == registry().constEnd()) {
            // Nothing is cached for an unknown name, so it is found once a drawer has been
            // registered for it.
            return {};
        }
        // Rounded up so that a fractional ratio cuts nothing off: 22 points at 1.25 are 27.5
        // pixels and get 28.
        img = QImage(QSize(int(std::ceil(it->size.width() * dpr)), int(std::ceil(it->size.height() * dpr))),
            QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the drawer's coordinates are points and Qt scales
        // them to pixels.
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        it->drawer(p, it->size);
    }
    cache().insert(key, img);
    return img;
}

QSizeF imageSize(const QString& name)
{
    // Goes through the 1x image, so a shipped file's own size counts before the registered one,
    // and the image is made and cached on the way.
    return pointSize(image(name, 1.0));
}

namespace {

// The look's own images. Everything is drawn in points; translucent whites over the
// dark backgrounds, so the controls take the colour of what lies behind them.

QPainterPath roundedRect(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A whole bezel of width `w`, cut later into its caps and fill.
void drawBezel(QPainter& p, const QRectF& r, bool pressed)
{
    // In a control 20 high the body runs from 1.5 to 18.5. The half points centre the one-point
    // outline on whole pixels at 1x, and the room left below takes the light edge, which ends at
    // 19.5.
    const QRectF body = r.adjusted(0.5, 1.5, -0.5, -1.5);
    const QPainterPath path = roundedRect(body, 4.0);
    // A faint light edge below, as if the control were pressed into the panel.
    p.fillPath(roundedRect(body.translated(0, 1.0), 4.0), grey(1.0, 0.10));
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, grey(1.0, pressed ? 0.30 : 0.17));
    g.setColorAt(0.5, grey(1.0, pressed ? 0.22 : 0.10));
    g.setColorAt(1, grey(1.0, pressed ? 0.18 : 0.06));
    p.fillPath(path, g);
    p.setPen(QPen(grey(0.0, 0.75), 1.0));
    p.drawPath(path);
    p.setPen(QPen(grey(1.0, pressed ? 0.22 : 0.16), 1.0));
    // The highlight stops 3.5 short of either side to keep off the rounded corners.
    p.drawLine(QPointF(body.left() + 3.5, body.top() + 1.0), QPointF(body.right() - 3.5, body.top() + 1.0));
}

// Draws `whole` (a drawer of width total) clipped to the part [x0, x0 + width).
ImageDrawer slice(double total, double x0, std::function<void(QPainter&, double, double)> whole)
{
    // Captures by value, because the drawer is stored in the registry and outlives this call. The
    // clip is set after the shift and so is in the whole's coordinates: for a button's right cap,
    // total 17 and x0 9, the part from 9 to 17 lands at 0 to 8.
    return [=](QPainter& p, const QSizeF& s) {
        p.translate(-x0, 0);
        p.setClipRect(QRectF(x0, 0, s.width(), s.height()));
        whole(p, total, s.height());
    };
}

void registerThreePart(const QString& prefix, const QString& rightName, const QString& suffix, double height,
    double leftW, double rightW, std::function<void(QPainter&, double, double)> whole, bool registerLeftFill)
{
    // The middle is a single point wide, as the fill is stretched to the control's width when
    // drawn: caps of 8 and 8 give a whole of 17.
    const double total = leftW + 1 + rightW;
    if (registerLeftFill) {
        registerImage(
            prefix + QStringLiteral("Left") + suffix, QSizeF(leftW, height), slice(total, 0, whole));
        registerImage(
            prefix + QStringLiteral("Fill") + suffix, QSizeF(1, height), slice(total, leftW, whole));
    }
    registerImage(rightName, QSizeF(rightW, height), slice(total, leftW + 1, whole));
}

void chevron(QPainter& p, QPointF centre, double half, bool up, const QColor& c)
{
    QPainterPath tri;
    // Half the triangle's height, signed for a y axis that points down. With up and half 3, dy is
    // -1.8, so the base lies 1.8 below the centre and the tip 1.8 above it.
    const double dy = up ? -half * 0.6 : half * 0.6;
    tri.moveTo(centre.x() - half, centre.y() - dy);
    tri.lineTo(centre.x() + half, centre.y() - dy);
    tri.lineTo(centre.x(), centre.y() + dy);
    tri.closeSubpath();
    p.fillPath(tri, c);
}

void registerButtonAndPopUpImages()
{
    for (const bool pressed : {false, true}) {
        const QString s = pressed ? QStringLiteral("P.tiff") : QStringLiteral("N.tiff");
        auto button
            = [pressed](QPainter& p, double w, double h) { drawBezel(p, QRectF(0, 0, w, h), pressed); };
        registerThreePart(QStringLiteral("TransparentButton"), QStringLiteral("TransparentButtonRight") + s,
            s, 20, 8, 8, button, true);

        // Pop-ups: the right cap holds a separator and the arrows.
        auto popup = [pressed](bool pullDown) {
            // Both flags are copied into the returned drawer, which is still called after this
            // function and its loop have ended.
            return [pressed, pullDown](QPainter& p, double w, double h) {
                drawBezel(p, QRectF(0, 0, w, h), pressed);
                // Measured from the right end, so the parts fall in the right cap. The whole is 8
                // + 1 + 20 = 29 wide, which puts the separator's two lines at 10 to 12 and the
                // arrows' centre at 19.5, while the cap starts at 9.
                const double sx = w - 18.5;
                p.fillRect(QRectF(sx - 0.5, 4, 1, h - 8), grey(0.0, 0.45));
                p.fillRect(QRectF(sx + 0.5, 4, 1, h - 8), grey(1.0, 0.10));
                const QColor arrow = grey(1.0, 0.9);
                const double cx = sx + 9.0;
                if (pullDown) {
                    chevron(p, QPointF(cx, h / 2 + 0.5), 3.5, false, arrow);
                } else {
                    chevron(p, QPointF(cx, h / 2 - 3.0), 3.0, true, arrow);
                    chevron(p, QPointF(cx, h / 2 + 3.5), 3.0, false, arrow);
                }
            };
        };
        registerThreePart(QStringLiteral("TransparentPopUp"), QStringLiteral("TransparentPopUpRight") + s, s,
            20, 8, 20, popup(false), true);
        // Pull-downs share the left cap and fill registered just above, so only the right cap is
        // added, under its own name and extension.
        registerThreePart(QStringLiteral("TransparentPopUp"),
            QStringLiteral("TransparentPopUpPullDownRight")
                + (pressed ? QStringLiteral("P.tif") : QStringLiteral("N.tif")),
            s, 20, 8, 20, popup(true), false);
    }
}

void registerCheckboxImages()
{
    for (const bool on : {false, true}) {
        for (const bool pressed : {false, true}) {
            const QString name = QStringLiteral("TransparentCheckbox")
                + (on ? QStringLiteral("On") : QStringLiteral("Off"))
                + (pressed ? QStringLiteral("P.tiff") : QStringLiteral("N.tiff"));
            registerImage(name, QSizeF(14, 14), [on, pressed](QPainter& p, const QSizeF& s) {
                const QRectF box = QRectF(QPointF(0, 0), s).adjusted(1.5, 1.5, -1.5, -1.5);
                QLinearGradient g(box.topLeft(), box.bottomLeft());
                g.setColorAt(0, grey(1.0, pressed ? 0.34 : 0.18));
                g.setColorAt(1, grey(1.0, pressed ? 0.22 : 0.08));
                p.fillPath(roundedRect(box, 3), g);
                p.setPen(QPen(grey(0.0, 0.7), 1.0));
                p.drawPath(roundedRect(box, 3));
                p.setPen(QPen(grey(1.0, 0.28), 1.0));
                p.drawLine(
                    QPointF(box.left() + 2.5, box.top() + 1), QPointF(box.right() - 2.5, box.top() + 1));
                if (on) {
                    // These points are fixed for the 14 by 14 size registered above and do not
                    // follow s; a change of that size must move them too.
                    QPainterPath tick;
                    tick.moveTo(3.8, 7.2);
                    tick.lineTo(6.0, 9.6);
                    tick.lineTo(10.4, 4.0);
                    p.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawPath(tick);
                }
            });
        }
    }
}

// The action (gear) template: an opaque shape, tinted when drawn.
void registerActionTemplate()
{
    registerImage(QStringLiteral("NSActionTemplate"), QSizeF(16, 16), [](QPainter& p, const QSizeF& s) {
        const QPointF c(s.width() / 2, s.height() / 2);
        QPainterPath gear;
        const int teeth = 8;
        // Sixteen steps of 22.5 degrees, the first centred on angle 0: even ones are teeth at
        // radius 7.6, odd ones gaps at 5.6. Each step ends at the angle where the next begins, so
        // the line between them is the tooth's flank.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
            const double r = (i % 2 == 0) ? 7.6 : 5.6;
            const QPointF p0 = c + QPointF(std::cos(a0) * r, std::sin(a0) * r);
            const QPointF p1 = c + QPointF(std::cos(a1) * r, std::sin(a1) * r);
            if (i == 0) {
                gear.moveTo(p0);
            } else {
                gear.lineTo(p0);
            }
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, 2.4, 2.4);
        p.fillPath(gear.subtracted(hole), Qt::black);
    });
}

void registerHeaderArrows()
{
    // Open: pointing down; closed: pointing right. Held: brighter.
    auto arrow = [](bool open, bool held) {
        return [open, held](QPainter& p, const QSizeF& s) {
            const QPointF c(s.width() / 2, s.height() / 2);
            QPainterPath tri;
            if (open) {
                tri.moveTo(c + QPointF(-5, -3));
                tri.lineTo(c + QPointF(5, -3));
                tri.lineTo(c + QPointF(0, 4));
            } else {
                tri.moveTo(c + QPointF(-3, -5));
                tri.lineTo(c + QPointF(4, 0));
                tri.lineTo(c + QPointF(-3, 5));
            }
            tri.closeSubpath();
            // The dark copy, one point lower, is painted first so that the arrow covers all but
            // its lower rim.
            p.fillPath(tri.translated(0, 1), grey(0.0, 0.6));
            p.fillPath(tri, held ? grey(1.0) : grey(0.72));
        };
    };
    // In these names Bottom or Right selects the open or closed arrow, and the final Up or Down
    // the normal or held state.
    registerImage(QStringLiteral("TitleBottomUp.png"), QSizeF(22, 22), arrow(true, false));
    registerImage(QStringLiteral("TitleBottomDown.png"), QSizeF(22, 22), arrow(true, true));
    registerImage(QStringLiteral("TitleRightUp.png"), QSizeF(22, 22), arrow(false, false));
    registerImage(QStringLiteral("TitleRightDown.png"), QSizeF(22, 22), arrow(false, true));
}

void registerLookImages()
{
    // The initialiser of a local static runs once, so later calls cost only a check. Nothing
    // called in it may use image(), which would enter this same initialisation again.
    static const bool done = [] {
        registerButtonAndPopUpImages();
        registerCheckboxImages();
        registerActionTemplate();
        registerHeaderArrows();
        return true;
    }();
    (void)done;
}

} // namespace

} // namespace fm::look
