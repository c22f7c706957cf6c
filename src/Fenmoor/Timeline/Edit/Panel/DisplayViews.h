#pragma once
// The backdrops of the option panels:
//   NormalDisplayView      a colour fill (content type 0) or an image, stretched over the
//                          bounds (display type 0) or tiled from the bottom-left corner
//   RatioImageDisplayView  black, with an image fitted whole and centred
// Setting a property does not redraw; the owner calls update().
//
// Threads: GUI thread only.

#include <QColor>
#include <QImage>
#include <QWidget>

class NormalDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit NormalDisplayView(QWidget* parent = nullptr);

    QColor clDisplayColor = QColor::fromRgbF(0.5, 0.5, 0.5);
    QImage imgDisplayImage;
    int enumContentType = 1; // 0 the colour, other values the image
    int enumDisplayType = 0; // 0 stretched, other values tiled

protected:
    void paintEvent(QPaintEvent* event) override;
};

class RatioImageDisplayView : public QWidget {
    Q_OBJECT
public:
    explicit RatioImageDisplayView(QWidget* parent = nullptr);

    QImage imgDisplayImage;

    // The rectangle an image of `image` size takes in `bounds`: its proportion kept,
    // as large as fits, centred.
    static QRectF fittedRect(const QRectF& bounds, const QSizeF& image);

protected:
    void paintEvent(QPaintEvent* event) override;
};
