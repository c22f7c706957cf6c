#pragma once
// Helpers of the X server tests: skipping without a display, plain coloured test
// windows, waiting with the event loop running, and reading pixels of a movie.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace xtest {

// Skips the test when there is no X display to talk to.
#define SKIP_WITHOUT_X11()                                                                                   \
    do {                                                                                                     \
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {                                                        \
            GTEST_SKIP() << "no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"";              \
        }                                                                                                    \
    } while (0)

// A frameless top-level window painted in colours: left half `left`, right half `right`,
// and when `bottom` is valid, the lower half in that colour.
class ColourWindow : public QWidget {
public:
    ColourWindow(QColor left, QColor right, QColor bottom = QColor());

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor left_;
    QColor right_;
    QColor bottom_;
};

// Shows `window` at `geometry` (display coordinates) and waits until the server has
// painted it.
bool showAt(QWidget& window, const QRect& geometry);
// Runs the event loop until `done` answers true or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms);
void spin(int ms);

// Frame `index` of the movie at `path` as an RGB image; null when it cannot be read.
QImage movieFrame(const QString& path, int index);
// Whether two colours are within `tolerance` in each channel.
bool near(QColor a, QColor b, int tolerance = 12);

} // namespace xtest
