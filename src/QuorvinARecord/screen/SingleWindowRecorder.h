#pragma once
// SingleWindowRecorder: the library's interface for recording one window. The window
// is chosen by number, by chooseFrontWindow, or by the user through the overlay that
// chooseWindow shows; the recorder's delegate hears chooseWindowComplete when the
// overlay closes, and the caller then starts with startWithOutputPath (the rectangle
// is taken from the window).
//
// Threads: the GUI thread (the overlay is a widget, made on first use).

#include "QuorvinARecord/screen/ScreenRecorder.h"
#include "QuorvinARecord/screen/SingleWindowChooseController.h"
#include "QuorvinARecord/screen/SingleWindowRecorderInternal.h"
#include "QuorvinARecord/screen/X11Display.h"

#include <QList>

#include <memory>

class SingleWindowRecorder : public ScreenRecorder, public SingleWindowChooseDelegate {
public:
    SingleWindowRecorder();
    ~SingleWindowRecorder() override;

    SingleWindowRecorderInternal* singleWindowRecorder() const;
    SingleWindowChooseController* chooser();

    void chooseWindow();
    QRectF windowRect() const override;
    bool isWindowValid() const;
    int recordWindowID() const;
    void setRecordWindowID(int windowID);
    // On-screen windows front to back, and those of them that are normal windows.
    QList<arecord::X11WindowInfo> windowList() const;
    QList<arecord::X11WindowInfo> normalWindowList() const;
    void chooseFrontWindow() override;
    void chooseWindowComplete(bool record) override;

    void setColor(const QColor& color);
    void setImage(const QImage& image);
    QColor color() const;
    QImage image() const;

private:
    std::unique_ptr<SingleWindowChooseController> chooser_;
};
