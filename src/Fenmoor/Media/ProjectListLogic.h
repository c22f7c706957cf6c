#pragma once
// ProjectListLogic: the rules of the project list that need no widget: the texts of a
// row, the rows' frames and the document's height, the cover fit of a preview, the row
// backgrounds' colours, and which rows a reload keeps.
//
// Coordinates are Qt's (y down): row 0, the newest project, is at the top.
//
// Threads: plain functions, any thread.

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace ProjectListLogic {

constexpr int kRowHeight = 86;
constexpr int kAnimationMs = 300;
constexpr double kBackRadius = 6.0;
constexpr double kBackInset = 6.0;
constexpr double kPreviewRadius = 4.0;

// "<width>x<height>", each truncated to an integer ("%ldx%ld").
QString sizeText(const QSizeF& size);

// The delete question's details: the project as its row shows it, by its name and its
// creation date (two projects may share a name, never a date).
QString deleteDetails(const QString& name, const QString& created);

// The document is as high as its rows, and never lower than the view.
int documentHeight(int rows, int viewHeight);
// The frame of row `index` in a document `width` wide.
QRect rowFrame(int index, int width);

// Where a picture of `image` size goes to cover `box` keeping its proportion, centred
// (parts outside the box are cut off). Empty when either size is empty.
QRectF coverFit(const QSizeF& image, const QSizeF& box);

// The part of a record's preview picture a row shows. The picture is a strip of the
// show's first thumbnails side by side (ProjectInfoItem::kPreviewStripSize), seven times
// as wide as high: covering the row's preview box with the whole strip showed its middle,
// black for a show of two photos and the third photo of a longer one. A strip shows its
// first thumbnail, the show's opening picture; any other picture shows whole.
QRectF previewSource(const QSize& picture);

// The three stops (top, middle, bottom) of the chosen and of the applied background.
std::array<QColor, 3> chosenGradient();
std::array<QColor, 3> appliedGradient();

// For each key of `wanted` (the records' creation dates in the new order), the index
// of the existing row with that key, or -1 when the row must be made.
std::vector<int> matchRows(const QStringList& existing, const QStringList& wanted);

// Whether a reload from `before` to `after` rows moves them animated: only when rows
// stay on both sides and two or more take part (a first listing and the removal of the
// only row lay out at once).
bool animateReload(int before, int after);

} // namespace ProjectListLogic
