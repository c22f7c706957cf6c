/*
 * Maps stored font names to the look's family and builds fonts whose size is given in layout
 * points.
 */
#include "LookFonts.h"

#include <QGuiApplication>
#include <QScreen>

namespace fm::look {

void installFontSubstitutions()
{
    for (const char* stored : {"Lucida Grande", "LucidaGrande", "Lucida Grande Bold", "Helvetica",
             "Helvetica Neue", ".AppleSystemUIFont", "System Font"}) {
        QFont::insertSubstitution(QString::fromLatin1(stored), kLookFamily);
    }
}

QFont uiFont(const QString& family, double points, bool bold)
{
    QFont f(family);
    f.setFamilies({family, kLookFamily});
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
    // At 96 dpi, also assumed when no screen is known, 12 layout points become 9 pt, which is 12
    // pixels again.
    f.setPointSizeF(points * 72.0 / dpi);
    f.setBold(bold);
    return f;
}

QFont uiFont(double points, bool bold)
{
    return uiFont(kLookFamily, points, bold);
}

} // namespace fm::look
