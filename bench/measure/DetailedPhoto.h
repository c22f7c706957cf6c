#pragma once
// DetailedPhoto: a made-up photo with detail at every scale, for measuring how a
// pan-and-zoom moves it: layered noise whose strength falls with its fineness (as in a
// real scene), fine grain, and sharp antialiased shapes and lines, in colour. The same
// seed gives the same picture.
//
// Any thread. Failure: a null image for an empty size.

#include <QImage>
#include <QSize>

#include <cstdint>

namespace fm_measure {

QImage detailedPhoto(const QSize& size, uint32_t seed = 7);

} // namespace fm_measure
