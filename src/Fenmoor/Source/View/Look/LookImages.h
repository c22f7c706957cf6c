#pragma once
// LookImages: the images of the look, by the file names the windows know them by
// ("TransparentButtonLeftN.tiff", "TitleBottomUp.png", "ZoonProgressBtn.png", ...).
// Every image is made by the project: a file "Images/<base>.png" (and "<base>@2x.png")
// in the resources when one is shipped, else drawn by code registered under the name.
// Images are made for the device pixel ratio asked for (1x, 2x, ...) and kept.
//
// A window family registers its own drawn images with registerImage() (in the .cpp of
// the view that uses them); the names of the look itself are registered here.
//
// Threads: GUI thread only.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace fm::look {

using ImageDrawer = std::function<void(QPainter& p, const QSizeF& size)>;

// Registers a drawn image of `size` points under `name`; the drawer paints in points.
// Returns true, so that a file can register at static initialisation:
//   static const bool registered = fm::look::registerImage(...);
bool registerImage(const QString& name, const QSizeF& size, ImageDrawer drawer);

// The image for the device pixel ratio (its devicePixelRatio set), or a null image when
// nothing of that name exists (the caller then draws nothing, as a missing resource).
QImage image(const QString& name, qreal devicePixelRatio = 1.0);

// Size in points of the named image; empty when unknown.
QSizeF imageSize(const QString& name);

} // namespace fm::look
