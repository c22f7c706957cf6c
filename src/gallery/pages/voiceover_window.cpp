// The voice-over recording window: with two inputs and a voice on the meter, quiet at
// half volume, and with no input at all.
#include "gallery/Gallery.h"

#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/BackgroundView/MusicLineBackView.h"
#include "Fenmoor/Source/ViewController/RecordAudioLineViewController/RecordAudioLineViewController.h"
#include "Fenmoor/Source/ViewController/TimelineCommon/TimelineTrackDelegate.h"
#include "Fenmoor/Source/WndController/LevelMeterView.h"
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"

#include <QCheckBox>
#include <QSlider>

namespace {

// Inputs that are listed and open, and never deliver anything.
class ListedInputs : public AudioInputBackend {
public:
    // The names decide what the window can offer; an empty list is the case with no input.
    explicit ListedInputs(QStringList names)
        : names_(std::move(names))
    { }
    QStringList inputDeviceNames() override { return names_; }
    // Opens a stream for any name and leaves the sink unused, so no sound reaches the window and
    // the meter keeps the level the page sets.
    std::unique_ptr<AudioInputStream> openInput(const QString&, AudioInputSink*, QString*) override
    {
        return std::make_unique<Stream>();
    }

private:
    class Stream : public AudioInputStream {
    public:
        AudioInputFormat format() const override { return {48000, 1, 1024}; }
    };
    QStringList names_;
};

// Answers every question with 0 at once, so no dialog can hold up the page.
class NoAsker : public fm::Asker {
public:
    int ask(const fm::AskRequest&) override { return 0; }
};

void voiceoverWindow(fm::gallery::Shots& shots)
{
    // Both windows below take the asker by reference, so it is declared outside their blocks.
    NoAsker asker;
    {
        RecordAudioWndController window(asker,
            std::make_shared<ListedInputs>(QStringList {
                QStringLiteral("USB Microphone Analog Stereo"), QStringLiteral("Built-in Audio")}));
        window.resetVideoAudioDevicePopBtn();
        // The level is set by hand because the listed inputs deliver nothing.
        window.audioLevel()->setValue(0.62);
        shots.shot(QStringLiteral("voiceover-window-speaking"), &window);
        // The second shot reuses the window and changes three things: the volume slider, the play
        // volume check box and the level.
        window.slideVolume()->setValue(500);
        window.btnChoosePlayVolume()->setChecked(true);
        window.audioLevel()->setValue(0.95);
        shots.shot(QStringLiteral("voiceover-window-loud-half-volume"), &window);
    }
    {
        // A new window, so nothing set on the first one shows here.
        RecordAudioWndController window(asker, std::make_shared<ListedInputs>(QStringList {}));
        window.resetVideoAudioDevicePopBtn();
        shots.shot(QStringLiteral("voiceover-window-no-input"), &window);
    }
}

// A play head moved by hand: the page writes x and the track controller reads it back through the
// delegate.
class PlayHead : public TimelineTrackDelegate {
public:
    float x = 0;
    float getCurrentPointx() override { return x; }
};

// The voice-over track on the timeline's ground, while a recording runs, and the music
// track's insert line during a drag.
void voiceoverTrack(fm::gallery::Shots& shots)
{
    // Declared before the controller that is given its address.
    PlayHead playHead;
    TimeLineBackView ground;
    ground.resize(600, 40);
    auto* track = new MusicLineBackView(&ground);
    track->setGeometry(0, 0, 600, 40);
    RecordAudioLineViewController voiceover(*track);
    voiceover.setDelegate(&playHead);
    // The play head is placed before the recording starts and moved before the next update, so the
    // recorded stretch runs from 120.4 to 341.8, about 221 px.
    playHead.x = 120.4f;
    voiceover.startRecordVoiceover();
    playHead.x = 341.8f;
    // Called directly in place of a timer tick, so the shot does not depend on how much time has
    // passed.
    voiceover.timerShowRecordView();
    shots.shot(QStringLiteral("voiceover-track-recording"), &ground);
    voiceover.stopRecordVoiceover();

    // The recording display is switched off first, so that the same track can show the insert line
    // at x = 200 by itself.
    track->setIsRecordViewControl_(false);
    track->drawInsertLine(200);
    shots.shot(QStringLiteral("voiceover-track-insert-line"), &ground);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("voiceover-window"), voiceoverWindow);
FM_GALLERY_PAGE(QStringLiteral("voiceover-track"), voiceoverTrack);
