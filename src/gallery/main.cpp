// fenmoor-gallery OUTDIR [--scale N] [--only FAMILY] [--sheet FILE]: writes a PNG of
// every window, panel and drawn control in its states, with fixture data, so a person
// can look at them; --sheet also writes all of them on one contact sheet. Runs off
// screen; --scale 2 draws everything at twice the pixels.
#include "Gallery.h"
#include "platform/foundation/NumericLocale.h"

#include "Fenmoor/Source/View/Look/SheerStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace fm::gallery {
std::map<QString, Page>& pages();
}

int main(int argc, char** argv)
{
    QString outDir, only, sheet;
    double scale = 1.0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--scale") && i + 1 < argc) {
            scale = QString::fromLocal8Bit(argv[++i]).toDouble();
        } else if (arg == QStringLiteral("--sheet") && i + 1 < argc) {
            sheet = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QStringLiteral("--only") && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else if (outDir.isEmpty() && !arg.startsWith(QLatin1Char('-'))) {
            outDir = arg;
        } else {
            outDir.clear();
            break;
        }
    }
    if (outDir.isEmpty() || !(scale >= 1.0 && scale <= 4.0)) {
        std::fprintf(stderr, "usage: fenmoor-gallery OUTDIR [--scale 1..4] [--only FAMILY] [--sheet FILE]\n");
        return 2;
    }
    // Off screen on a screen that holds every window at its own size at any scale (windows
    // are fitted into their screen's room): 2000 x 1400 points.
    QTemporaryDir screens;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QFile config(screens.filePath(QStringLiteral("screens.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(QStringLiteral(R"({"screens": [{"name": "gallery", "x": 0, "y": 0, "width": %1,
                "height": %2, "logicalDpi": 96, "dpr": 1}]})")
                             .arg(qRound(2000 * scale))
                             .arg(qRound(1400 * scale))
                             .toUtf8());
            config.close();
            qputenv("QT_QPA_PLATFORM",
                QByteArray("offscreen:configfile=") + QFile::encodeName(config.fileName()));
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QApplication app(argc, argv);
    fm::keepNumbersInCLocale();
    QApplication::setApplicationName(QStringLiteral("Fenmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("fenmoor.org"));
    fm::look::install(app);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "fenmoor-gallery: cannot make %s\n", qPrintable(outDir));
        return 1;
    }
    fm::gallery::Shots shots(outDir, scale);
    for (const auto& [family, page] : fm::gallery::pages()) {
        if (!only.isEmpty() && family != only) {
            continue;
        }
        page(shots);
    }
    if (!sheet.isEmpty() && !shots.writeSheet(sheet)) {
        std::fprintf(stderr, "fenmoor-gallery: could not write %s\n", qPrintable(sheet));
        return 1;
    }
    std::printf(
        "fenmoor-gallery: %d PNGs written to %s at %gx\n", shots.written(), qPrintable(outDir), scale);
    return shots.failed() == 0 && shots.written() > 0 ? 0 : 1;
}
