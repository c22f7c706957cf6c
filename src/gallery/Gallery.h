#pragma once
// The gallery's registry: every window family adds one file under gallery/pages that
// registers a page function with FM_GALLERY_PAGE; the page builds its views with fixture
// data, puts them in each state and hands them to Shots::shot, which writes one PNG per
// view and state into the output folder (at the scale the gallery runs at).

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace fm::gallery {

class Shots {
public:
    Shots(QString outDir, double scale);

    // Lays out and shows the widget off screen at its current size, lets it paint, and
    // writes <outDir>/<name>.png. Names are lower case with dashes: "family-view-state".
    void shot(const QString& name, QWidget* widget);
    // A shot that could not be made (its set-up failed): said on stderr, and the run fails.
    void fail(const QString& name, const QString& why);

    double scale() const { return scale_; }
    int written() const { return written_; }
    // A contact sheet of every shot so far, with its name, for a first look.
    bool writeSheet(const QString& path) const;
    int failed() const { return failed_; }

private:
    QString outDir_;
    double scale_;
    int written_ = 0;
    int failed_ = 0;
    std::vector<std::pair<QString, QImage>> taken_;
};

// Shows `window`, makes it the active one and gives `control` the focus by a Tab key
// pressed on the control before it in the window's Tab order (on itself when it is
// alone), as a person's Tab does; whether the control has the focus then.
bool focusByTab(QWidget& window, QWidget* control);

using Page = std::function<void(Shots&)>;

// Registers a page under a family name ("look-backgrounds"); pages run in name order.
bool registerPage(const QString& family, Page page);

} // namespace fm::gallery

#define FM_GALLERY_CONCAT_(a, b) a##b
#define FM_GALLERY_CONCAT(a, b) FM_GALLERY_CONCAT_(a, b)
// FM_GALLERY_PAGE("family", function): registers a page from a file of gallery/pages.
#define FM_GALLERY_PAGE(family, function)                                                                    \
    static const bool FM_GALLERY_CONCAT(fmGalleryPage_, __LINE__)                                            \
        = fm::gallery::registerPage(family, function)
