#pragma once
// ScreenRecorder: the library's interface for recording a rectangle of the main screen
// (bottom-left origin, y up) into a movie. A thin front over one GerneralScreenRecorder,
// to which it forwards each call. Recording begins with startWithOutputPath; start only
// resumes a paused recording.
//
// Threads: one caller thread. Failure: startWithOutputPath answers false (lastError()
// says why: no X11 session, a movie that cannot be written) and writes nothing.

#include "QuorvinARecord/screen/GerneralScreenRecorder.h"

#include <memory>

class ScreenRecorder {
public:
    ScreenRecorder();
    virtual ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    GerneralScreenRecorder* screenRecorder() const { return _screenRecorderInternal.get(); }

    bool startWithOutputPath(const QString& path, const QRectF& rect, float scaling);
    void start();
    bool stop();
    void pause();
    bool isStart() const;
    bool isPause() const;
    QString lastError() const;

    ScreenRecorderDelegate* delegate() const;
    void setDelegate(ScreenRecorderDelegate* delegate);
    int framerate() const;
    void setFramerate(int framerate);
    bool recrodCursor() const;
    void setRecrodCursor(bool on);
    void drawCursorInContext(QImage&) { }

protected:
    explicit ScreenRecorder(std::unique_ptr<GerneralScreenRecorder> internal);

private:
    std::unique_ptr<GerneralScreenRecorder> _screenRecorderInternal;
};
