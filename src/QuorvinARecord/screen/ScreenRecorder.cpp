/*
 * Holds the recorder behind the public calls and passes them on unchanged. No recording state is
 * kept here, so isStart, isPause and lastError answer from that object. The one call with logic of
 * its own is start, which acts only on a paused recording.
 */
#include "QuorvinARecord/screen/ScreenRecorder.h"

ScreenRecorder::ScreenRecorder()
    : ScreenRecorder(std::make_unique<GerneralScreenRecorder>())
{ }

// Takes ownership of the recorder. A subclass hands in its own kind here, and since
// startScreenRecord is virtual, startWithOutputPath then runs that kind's version.
ScreenRecorder::ScreenRecorder(std::unique_ptr<GerneralScreenRecorder> internal)
    : _screenRecorderInternal(std::move(internal))
{ }

ScreenRecorder::~ScreenRecorder() = default;

bool ScreenRecorder::startWithOutputPath(const QString& path, const QRectF& rect, float scaling)
{
    return _screenRecorderInternal->startScreenRecord(path, rect, scaling);
}

void ScreenRecorder::start()
{
    // A recorder that is not paused is left alone; this never begins a recording.
    if (isPause()) {
        _screenRecorderInternal->resumeRecord();
    }
}

bool ScreenRecorder::stop()
{
    return _screenRecorderInternal->stopScreenRecord();
}

void ScreenRecorder::pause()
{
    _screenRecorderInternal->pauseRecord();
}

bool ScreenRecorder::isStart() const
{
    return _screenRecorderInternal->isStart();
}

bool ScreenRecorder::isPause() const
{
    return _screenRecorderInternal->isPause();
}

QString ScreenRecorder::lastError() const
{
    return _screenRecorderInternal->lastError();
}

ScreenRecorderDelegate* ScreenRecorder::delegate() const
{
    return _screenRecorderInternal->delegate();
}

void ScreenRecorder::setDelegate(ScreenRecorderDelegate* delegate)
{
    _screenRecorderInternal->setDelegate(delegate);
}

int ScreenRecorder::framerate() const
{
    return _screenRecorderInternal->framerate();
}

void ScreenRecorder::setFramerate(int framerate)
{
    _screenRecorderInternal->setFramerate(framerate);
}

bool ScreenRecorder::recrodCursor() const
{
    return _screenRecorderInternal->recrodCursor();
}

void ScreenRecorder::setRecrodCursor(bool on)
{
    _screenRecorderInternal->setRecrodCursor(on);
}
