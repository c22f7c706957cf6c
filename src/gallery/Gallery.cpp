/*
 * Keeps the table of page functions and takes the pictures they ask for. A page is called with a
 * Shots, whose shot() writes a PNG and keeps the image in taken_; writeSheet() draws the kept
 * images together, so it has to come after the shots it should show. A failed shot is counted and
 * left off the sheet, and the run goes on.
 */
#include "Gallery.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <map>

namespace fm::gallery {

std::map<QString, Page>& pages()
{
    // Built on first use, since pages register from static initialisers in other files, whose
    // order is not fixed.
    static std::map<QString, Page> p;
    return p;
}

bool registerPage(const QString& family, Page page)
{
    pages()[family] = std::move(page);
    return true;
}

Shots::Shots(QString outDir, double scale)
    : outDir_(std::move(outDir))
    , scale_(scale)
{ }

void Shots::shot(const QString& name, QWidget* widget)
{
    widget->ensurePolished();
    if (!widget->isVisible()) {
        widget->show();
    }
    // Lets pending show and layout events run before the grab.
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    const QString path = QDir(outDir_).filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "fenmoor-gallery: could not write %s\n", qPrintable(path));
        ++failed_;
        return;
    }
    ++written_;
    taken_.emplace_back(name, image);
}

bool focusByTab(QWidget& window, QWidget* control)
{
    window.show();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window)) {
        return false;
    }
    QWidget* before = control->previousInFocusChain();
    // Walks back past widgets that Tab would not stop at; the chain is a ring, so the walk ends at
    // control itself when no other fits.
    while (before != control
        && (!(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled())) {
        before = before->previousInFocusChain();
    }
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QApplication::processEvents();
    return control->hasFocus();
}

void Shots::fail(const QString& name, const QString& why)
{
    std::fprintf(stderr, "fenmoor-gallery: %s: %s\n", qPrintable(name), qPrintable(why));
    ++failed_;
}

bool Shots::writeSheet(const QString& path) const
{
    // Shots in rows, each with its name above it, on a neutral mid grey so that both the
    // dark look and its edges show.
    const int margin = int(12 * scale_), label = int(16 * scale_), maxWidth = int(1100 * scale_);
    QList<QRect> places;
    int x = margin, y = margin, rowHeight = 0, width = 0;
    for (const auto& [name, img] : taken_) {
        const int w = std::max(img.width(), int(150 * scale_));
        // The first shot of a row never wraps, however wide. At scale 1, shots 430 wide start at x
        // 12 and 454; a third at 896 would reach 1326, past 1100, so it opens a new row.
        if (x > margin && x + w > maxWidth) {
            x = margin;
            y += rowHeight + margin;
            rowHeight = 0;
        }
        places.push_back(QRect(x, y, w, label + img.height()));
        x += w + margin;
        rowHeight = std::max(rowHeight, label + img.height());
        width = std::max(width, x);
    }
    QImage sheet(std::max(width, 1), y + rowHeight + margin, QImage::Format_RGB32);
    sheet.fill(QColor(128, 128, 132));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(int(11 * scale_));
    p.setFont(font);
    for (size_t i = 0; i < taken_.size(); ++i) {
        const QRect r = places[int(i)];
        p.setPen(Qt::black);
        p.drawText(QRect(r.x(), r.y(), r.width(), label), Qt::AlignLeft | Qt::AlignVCenter, taken_[i].first);
        QImage img = taken_[i].second;
        // Places are counted in pixels, and a ratio above 1 would draw the image smaller than its
        // place.
        img.setDevicePixelRatio(1.0);
        p.drawImage(QPoint(r.x(), r.y() + label), img);
    }
    p.end();
    return sheet.save(path);
}

} // namespace fm::gallery
