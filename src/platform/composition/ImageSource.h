#pragma once
// ImageSource: one picture handed to a composition's image port (a QImage or an
// EffectImage), kept ready for drawing: converted once to premultiplied ARGB32, and
// reduced by halves on first need, so that a photo shrunk into a small slot or a preview
// tile is filtered properly instead of sparkling, and the reduction is not redone per
// frame.
//
// Threads: belongs to one renderer and is used by one thread at a time (the renderer's
// rule). Failure: fromVariant() returns null for an empty value and sets *error for a
// value that is not a picture.

#include <QImage>
#include <QVariant>

#include <memory>
#include <vector>

namespace fm::composition {

class ImageSource {
public:
    // Null (and no error) for an invalid, null or empty-picture value.
    static std::shared_ptr<ImageSource> fromVariant(const QVariant& value, QString* error);

    // The size the picture is laid out with.
    QSize size(const QSize& frame) const;
    // The part of the picture that is not transparent, in its own pixels: a photo handed
    // over on a transparent canvas is placed (and framed, and shadowed) by what shows.
    QRectF contentRect(const QSize& frame);
    // A colour grade of the picture: saturation 1 and a white tint leave it as it is.
    struct Grade {
        double saturation = 1.0;
        QRgb tint = 0xffffffff;
        bool isIdentity() const { return saturation >= 1.0 && (tint & 0xffffff) == 0xffffff; }
        bool operator==(const Grade& o) const { return saturation == o.saturation && tint == o.tint; }
    };

    // The picture to sample when one of its pixels covers `scale` output pixels, and in
    // *reduction the factor by which that picture is smaller than size(frame). An endless
    // picture (an EffectImage without bounds) is made at the frame's size. A grade other
    // than the identity gives a graded copy, kept until the grade or the level changes.
    const QImage& pictureForScale(double scale, const QSize& frame, double* reduction, const Grade& grade);

private:
    QImage base_;
    QVariant endless_; // an EffectImage to render at the frame size
    QSize endlessSize_;
    std::vector<QImage> reductions_; // base_ halved 1, 2, ... times
    QRectF content_; // found on first need
    QImage graded_; // the last graded picture, of gradedLevel_ and gradedGrade_
    int gradedLevel_ = -1;
    Grade gradedGrade_;
    bool contentKnown_ = false;
};

} // namespace fm::composition
