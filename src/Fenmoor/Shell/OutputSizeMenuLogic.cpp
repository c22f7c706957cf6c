/*
 * Turns export sizes into the pop-up's item texts and back, and keeps the item list and its
 * selected index in step. A size is looked up by its text and listed when no item has it;
 * parseTitle goes the other way and needs no object.
 */
#include "OutputSizeMenuLogic.h"

#include <QRegularExpression>

#include <cmath>
#include <cstdio>

namespace fm {

OutputSizeMenuLogic::OutputSizeMenuLogic()
    : titles_ {kCustomEntry, QStringLiteral("1280*720"), QStringLiteral("1920*1080"),
        QStringLiteral("960*540"), QStringLiteral("640*360"), QStringLiteral("720*480"),
        QStringLiteral("720*576"), QStringLiteral("1024*768"), QStringLiteral("640*480")}
{ }

QString OutputSizeMenuLogic::titleFor(const QSizeF& size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d*%d", static_cast<int>(std::trunc(size.width())),
        static_cast<int>(std::trunc(size.height())));
    return QString::fromLatin1(text);
}

std::optional<QSize> OutputSizeMenuLogic::parseTitle(const QString& title)
{
    const QStringList parts = title.split(QLatin1Char('*'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    // Five digits at most keep toInt from overflowing, and leave only zero for the check below to
    // refuse.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QString part = parts[i].trimmed();
        if (!digits.match(part).hasMatch()) {
            return std::nullopt;
        }
        values[i] = part.toInt();
        if (values[i] <= 0) {
            return std::nullopt;
        }
    }
    return QSize(values[0], values[1]);
}

int OutputSizeMenuLogic::flushExportSize(const QSizeF& size)
{
    const QString title = titleFor(size);
    int index = static_cast<int>(titles_.indexOf(title));
    if (index < 0) {
        // Nine items mean that no custom size is listed yet. On a new menu 800*600 goes in at 1
        // and moves 1280*720 to 2; 1000*500 then replaces 800*600.
        if (titles_.size() == kPresetMenuItems) {
            titles_.insert(1, title);
        } else {
            titles_[1] = title;
        }
        index = 1;
    }
    selected_ = index;
    return index;
}

} // namespace fm
