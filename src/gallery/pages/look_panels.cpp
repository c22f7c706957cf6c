// The option panels' building blocks: the header open and closed (plain and held), the
// backdrops (colour, stretched, tiled) and the fitted image view.
#include "gallery/Gallery.h"

#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

namespace {

QImage sampleImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(230, 190, 140));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(40, 90, 60));
    p.setPen(Qt::NoPen);
    // The centre lies below the bottom edge, so only the ellipse's top shows, as a hill. At a
    // height of 90 the centre is at 99 and the vertical radius 40.5, which puts the top at 58.5.
    p.drawEllipse(QPointF(w * 0.3, h * 1.1), w * 0.5, h * 0.45);
    p.setBrush(QColor(250, 220, 120));
    // Both radii come from the height, so this is a true circle at any image shape, and stretching
    // shows up as an oval.
    p.drawEllipse(QPointF(w * 0.75, h * 0.28), h * 0.1, h * 0.1);
    return img;
}

QImage tileImage()
{
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(60, 60, 64));
    QPainter p(&img);
    // Two light squares on the diagonal make a check that runs on unbroken from tile to tile.
    p.fillRect(0, 0, 5, 5, QColor(90, 90, 96));
    p.fillRect(5, 5, 5, 5, QColor(90, 90, 96));
    return img;
}

void headers(fm::gallery::Shots& shots)
{
    for (const bool open : {true, false}) {
        for (const bool held : {false, true}) {
            TopTitleView header;
            header.resize(240, 20);
            header.updateTitle(QStringLiteral("Motion:"));
            header.setBIsExpansion(open);
            if (held) {
                QTest::mousePress(&header, Qt::LeftButton, {}, QPoint(10, 10));
            }
            shots.shot(QStringLiteral("look-panel-header-%1%2")
                           .arg(open ? QStringLiteral("open") : QStringLiteral("closed"),
                               held ? QStringLiteral("-held") : QString()),
                &header);
            // Ends the press before the header is destroyed, but only after the shot, so the
            // picture shows the header before setBEnable(false).
            if (held) {
                header.setBEnable(false); // release without flipping
                QTest::mouseRelease(&header, Qt::LeftButton, {}, QPoint(10, 10));
            }
        }
    }
}

void backdrops(fm::gallery::Shots& shots)
{
    {
        NormalDisplayView v;
        v.resize(200, 80);
        // Only this case sets enumContentType; the image cases below rely on its initial value.
        v.enumContentType = 0;
        v.clDisplayColor = QColor::fromRgbF(0.16, 0.16, 0.16);
        shots.shot(QStringLiteral("look-panel-backdrop-colour"), &v);
    }
    {
        NormalDisplayView v;
        v.resize(200, 80);
        v.imgDisplayImage = sampleImage(120, 90);
        shots.shot(QStringLiteral("look-panel-backdrop-stretched"), &v);
    }
    {
        NormalDisplayView v;
        // Not a multiple of the 10-pixel tile: 9.5 tiles across and 4.5 down, so the cut at the
        // edges shows.
        v.resize(95, 45);
        v.imgDisplayImage = tileImage();
        v.enumDisplayType = 1;
        shots.shot(QStringLiteral("look-panel-backdrop-tiled"), &v);
    }
    // The view is 160 x 100, a ratio of 1.6. The wide image (about 1.78) is limited by width when
    // fitted whole, the tall one (about 0.56) by height.
    for (const auto& [name, size] : {std::pair {QStringLiteral("wide"), QSize(160, 90)},
             std::pair {QStringLiteral("tall"), QSize(90, 160)}}) {
        RatioImageDisplayView v;
        v.resize(160, 100);
        v.imgDisplayImage = sampleImage(size.width(), size.height());
        shots.shot(QStringLiteral("look-panel-ratioimage-%1").arg(name), &v);
    }
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("look-panels-headers"), headers);
FM_GALLERY_PAGE(QStringLiteral("look-panels-backdrops"), backdrops);
