/*
 * Joins the window recorder with the choosing overlay, whose delegate it is. While the overlay is
 * up, its timer calls chooseFrontWindow, which stores the front window's number in the recorder;
 * windowRect then reads that window's place back for the overlay. That number is the shared state:
 * bounds, validity and the drawn picture follow from it.
 */
#include "QuorvinARecord/screen/SingleWindowRecorder.h"

SingleWindowRecorder::SingleWindowRecorder()
    : ScreenRecorder(std::make_unique<SingleWindowRecorderInternal>())
{ }

// chooser_ is destroyed before the base class's recorder, so the overlay is gone before the object
// its callbacks reach.
SingleWindowRecorder::~SingleWindowRecorder() = default;

SingleWindowRecorderInternal* SingleWindowRecorder::singleWindowRecorder() const
{
    // The cast holds because the constructor passes in no other type.
    return static_cast<SingleWindowRecorderInternal*>(screenRecorder());
}

SingleWindowChooseController* SingleWindowRecorder::chooser()
{
    if (!chooser_) {
        chooser_ = std::make_unique<SingleWindowChooseController>();
        chooser_->setDelegate(this);
        singleWindowRecorder()->setSingleWindowChooseController(chooser_.get());
    }
    return chooser_.get();
}

void SingleWindowRecorder::chooseWindow()
{
    chooser()->chooseWindow();
}

QRectF SingleWindowRecorder::windowRect() const
{
    return singleWindowRecorder()->windowRect();
}

bool SingleWindowRecorder::isWindowValid() const
{
    return !windowRect().isEmpty();
}

int SingleWindowRecorder::recordWindowID() const
{
    return int(singleWindowRecorder()->windowID());
}

void SingleWindowRecorder::setRecordWindowID(int windowID)
{
    SingleWindowRecorderInternal* engine = singleWindowRecorder();
    engine->setWindowID(uint32_t(windowID));
    // The crop rectangle is a copy of the bounds at this moment; drawing ignores it and reads the
    // bounds anew.
    engine->setCropRect(engine->windowRect());
}

QList<arecord::X11WindowInfo> SingleWindowRecorder::windowList() const
{
    if (!arecord::x11CaptureUnavailableReason().isEmpty()) {
        return {};
    }
    return singleWindowRecorder()->display().windowList();
}

QList<arecord::X11WindowInfo> SingleWindowRecorder::normalWindowList() const
{
    if (!arecord::x11CaptureUnavailableReason().isEmpty()) {
        return {};
    }
    return singleWindowRecorder()->display().normalWindowList();
}

void SingleWindowRecorder::chooseFrontWindow()
{
    const QList<arecord::X11WindowInfo> windows = normalWindowList();
    // With no normal window the number becomes 0, as after a cancelled choice.
    setRecordWindowID(windows.isEmpty() ? 0 : int(windows.first().windowID));
}

void SingleWindowRecorder::chooseWindowComplete(bool record)
{
    if (!record) {
        singleWindowRecorder()->setWindowID(0);
    }
    if (ScreenRecorderDelegate* d = delegate()) {
        d->chooseWindowComplete(record);
    }
}

void SingleWindowRecorder::setColor(const QColor& color)
{
    singleWindowRecorder()->setColor(color);
}

void SingleWindowRecorder::setImage(const QImage& image)
{
    singleWindowRecorder()->setImage(image);
}

QColor SingleWindowRecorder::color() const
{
    return singleWindowRecorder()->color();
}

QImage SingleWindowRecorder::image() const
{
    return singleWindowRecorder()->image();
}
