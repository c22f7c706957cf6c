#pragma once
// ColorWell: a swatch button that shows a colour and, when pressed, lets the person pick
// another through a ColorChooser. `colorChanged` is emitted only for a colour the person
// chose (not for setColor). Disabled, it shows its colour dimmed and opens nothing.
//
// Threads: GUI thread only. The chooser is not owned and must outlive the well.

#include <QColor>
#include <QPushButton>

namespace fm {
class ColorChooser;
}

class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    void setChooser(fm::ColorChooser* chooser) { chooser_ = chooser; }
    fm::ColorChooser* chooser() const { return chooser_; }

    // Opens the chooser (what a press does); true when a colour was chosen.
    bool chooseColor();

signals:
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_ = Qt::white;
    fm::ColorChooser* chooser_ = nullptr;
};
