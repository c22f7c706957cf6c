/*
 * Turns counts, sizes and keys into the texts, rectangles and row matches of the project list,
 * keeping nothing between calls. rowFrame() and documentHeight() both build on kRowHeight, so the
 * rows stack without gaps from the top of the document; previewSource() picks the part of a
 * picture to draw and coverFit() the place to draw it.
 */
#include "Fenmoor/Media/ProjectListLogic.h"

#include "Fenmoor/Media/ProjectInfoItem.h"

#include <QHash>

#include <algorithm>

namespace ProjectListLogic {

QString sizeText(const QSizeF& size)
{
    return QStringLiteral("%1x%2")
        .arg(static_cast<int64_t>(size.width()))
        .arg(static_cast<int64_t>(size.height()));
}

int documentHeight(int rows, int viewHeight)
{
    return std::max(std::max(rows, 0) * kRowHeight, viewHeight);
}

QRect rowFrame(int index, int width)
{
    return QRect(0, index * kRowHeight, width, kRowHeight);
}

QString deleteDetails(const QString& name, const QString& created)
{
    return name.isEmpty()
        ? QStringLiteral("The project without a name, created %1, will be deleted.").arg(created)
        : QStringLiteral("\u201c%1\u201d, created %2, will be deleted.").arg(name, created);
}

QRectF coverFit(const QSizeF& image, const QSizeF& box)
{
    if (image.isEmpty() || box.isEmpty()) {
        return {};
    }
    const double ratio = image.width() / image.height();
    QSizeF drawn;
    // The early return above keeps both divisions from a zero height. A 200x100 picture for a
    // 50x50 box has ratio 2 > 1, so it is drawn 100x50 from x = -25, y = 0.
    if (ratio > box.width() / box.height()) {
        drawn = QSizeF(box.height() * ratio, box.height());
    } else {
        drawn = QSizeF(box.width(), box.width() / ratio);
    }
    return QRectF(QPointF((box.width() - drawn.width()) / 2.0, (box.height() - drawn.height()) / 2.0), drawn);
}

QRectF previewSource(const QSize& picture)
{
    if (picture == ProjectInfoItem::kPreviewStripSize) {
        return QRectF(ProjectInfoItem::previewStripCell(0));
    }
    return QRectF(QPointF(0, 0), QSizeF(picture));
}

std::array<QColor, 3> chosenGradient()
{
    return {QColor(70, 100, 140), QColor(60, 80, 125), QColor(70, 100, 140)};
}

std::array<QColor, 3> appliedGradient()
{
    return {QColor(30, 60, 100), QColor(20, 40, 85), QColor(30, 60, 100)};
}

std::vector<int> matchRows(const QStringList& existing, const QStringList& wanted)
{
    QHash<QString, int> rows;
    rows.reserve(existing.size());
    // Walks backwards so that the lowest index is inserted last and wins a repeated key: existing
    // {A, B, A} maps A to 0, and wanted {A, A, C} gives {0, -1, -1}.
    for (int i = existing.size() - 1; i >= 0; --i) {
        rows.insert(existing[i], i);
    }
    std::vector<int> matches;
    matches.reserve(static_cast<size_t>(wanted.size()));
    for (const QString& key : wanted) {
        // take(): a row serves one record only.
        matches.push_back(rows.contains(key) ? rows.take(key) : -1);
    }
    return matches;
}

bool animateReload(int before, int after)
{
    // 1 to 2 rows and 2 to 1 move animated; 0 to 5 and 1 to 1 do not.
    return std::min(before, after) >= 1 && std::max(before, after) >= 2;
}

} // namespace ProjectListLogic
