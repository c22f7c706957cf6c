#pragma once
// Shared pieces of the DVD export tests: converted titles written with the engine, the
// default template page, a fake "Burn Failed" sheet, and a loop that keeps the GUI
// thread's events turning while a build runs on its own thread.

#include "dvd_make/dvd_media.h"

#include "Fenmoor/Source/Control/AlertSheet.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"
#include "QuorvinDVDMake/DVDMenu.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace dvdexport {

// Frame n of a time-coded title: green = whole seconds x 20, red = frame within the
// second x 9, so a decoded pixel tells which frame it came from.
inline QColor timeCode(int frame, int fps)
{
    return QColor((frame % fps) * 9, (frame / fps) * 20 % 256, 60);
}

inline bool writeTimeCodedTitle(const QString& path, double seconds, bool pal = false)
{
    const int fps = pal ? 25 : 30;
    dvdtest::StreamSpec spec;
    spec.pal = pal;
    spec.seconds = seconds;
    return dvdtest::writeDvdStream(path, spec, [fps](int frame) {
        QImage still(64, 36, QImage::Format_RGBA8888);
        still.fill(timeCode(frame, fps));
        return still;
    });
}

inline std::shared_ptr<DVDMenu> defaultPage(int64_t aspect)
{
    for (const auto& page : DVDLibraryResource::share().menus()) {
        if (page->aspectType() == aspect && page->category() == QLatin1String("Cartoon")
            && page->name() == QLatin1String("10")) {
            return page;
        }
    }
    return nullptr;
}

// Turns the GUI thread's events until done or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

class FakeSheet : public fm::AlertSheet {
public:
    void begin(const fm::AskRequest& request, std::function<void(int)> ended) override
    {
        requests.push_back(request);
        ended_ = std::move(ended);
        up = true;
    }
    void setButtonEnabled(int index, bool enabled) override
    {
        if (index == 0) {
            retryEnabled = enabled;
            ++retryChanges;
        }
    }
    void answer(int index)
    {
        up = false;
        if (ended_) {
            auto ended = std::move(ended_);
            ended(index);
        }
    }

    std::vector<fm::AskRequest> requests;
    bool up = false;
    bool retryEnabled = true;
    int retryChanges = 0;

private:
    std::function<void(int)> ended_;
};

} // namespace dvdexport
