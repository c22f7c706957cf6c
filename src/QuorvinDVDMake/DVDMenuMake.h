#pragma once
// DVDMenuMake: puts the button subpictures into one menu page's video with spumux.
//
// makeMenu(page, output, video, work) prepares the run; start() then writes the page's
// spumux text as "menu<time>.xml" and its three overlays ("menu_highlight.png",
// "menu_select.png", "menu_image.png") into the work folder, runs
// `spumux <xml>` there with the TV system of the page's project, standard input from the
// menu video and standard output into the output file, and removes the XML and PNG files.
//
// spumux reports success even when it rejects an overlay, so the step fails when spumux
// exits non-zero, writes an "ERR:" line, adds no subtitle, or writes no more than it read.
// A failed or cancelled run removes the output file. A page whose project cannot be
// authored (DVDLibrary::authoringProblem) fails before spumux runs.
//
// Threads and lifecycle: see DVDStep. The page's project (DVDMenu::dvd, set when the
// project lays its pages out) must stay alive and unchanged until start returns.

#include "QuorvinDVDMake/DVDStep.h"
#include "platform/foundation/Guarded.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <memory>

class DVDMenu;

class DVDMenuMake : public DVDStep {
public:
    // The page (which must belong to a project), the menu file to write, the menu video
    // to read (a video of the page without buttons) and the work folder.
    void makeMenu(
        const std::shared_ptr<DVDMenu>& page, const QString& path, const QString& video, const QString& work);

    QString input() const { return input_.get(); }
    QString output() const { return output_.get(); }

protected:
    // Size of the output / max(size of the input, 1000).
    double measuredProgress() const override;
    Result run() override;
    // Writes one overlay picture; the page's own drawing unless a subclass says otherwise.
    virtual bool writeOverlay(
        const DVDMenu& page, const QSize& size, const QColor& color, const QString& path);

private:
    Result runSpumux(const QString& xmlPath);

    std::shared_ptr<DVDMenu> page_;
    QString work_;
    fm::Guarded<QString> input_;
    fm::Guarded<QString> output_;
};
