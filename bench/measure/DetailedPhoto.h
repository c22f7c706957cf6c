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

// The same picture as a camera's sensor gives it: each pixel with grain of its own (in
// brightness, and weaker in colour), which a JPEG keeps at a good quality: at 4000x3000
// and quality 90 its file is 3 to 4 MB and as slow to decode as a camera's.
QImage cameraPhoto(const QSize& size, uint32_t seed = 7);

} // namespace fm_measure
