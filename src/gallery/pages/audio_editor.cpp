// The audio clip editor: a clip with its trims part-way and the play head between them,
// the same clip while its preview plays, an editor off for a file without sound, one
// waiting for its file to open, and the
// repeat-count window with its alert. The player's files are fakes of a set length.

#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "gallery/AlertShot.h"
#include "gallery/Gallery.h"
#include "preview/audio_fakes.h"
#include "support/widgets/ui_fakes.h"

#include <QLineEdit>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using previewtest::FakeAudioMovie;
using previewtest::kSecond;

const QSize kEditorSize(470, 300);

std::shared_ptr<MusicItemView> galleryClip(const QString& path)
{
    auto clip = std::make_shared<MusicItemView>();
    clip->setAudioPath(path);
    clip->setTrimStart_(15);
    clip->setTrimEnd_(45);
    clip->setFadeInTime_(2);
    clip->setFadeOutTime_(3);
    clip->setVolumeValue(0.8f);
    clip->setItemEndTime_(30);
    return clip;
}

void audioEditor(fm::gallery::Shots& shots)
{
    std::shared_ptr<FakeAudioMovie> movie;
    const AudioPlayMovie::Opener opener = [&movie](const QString& path) -> AudioPlayMovie::Ptr {
        const bool sound = !path.endsWith(QStringLiteral(".mov"));
        movie = std::make_shared<FakeAudioMovie>(path, 200 * kSecond, sound);
        return movie;
    };
    fmtest::FakeAsker asker;

    AudioEditViewController editor(nullptr, opener);
    editor.setAsker(&asker);
    editor.resize(kEditorSize);
    editor.startAudioEditWithItem(galleryClip(QStringLiteral("/music/Summer Evening Walk.mp3")));
    editor.logic().seekPlay(0.15f);
    shots.shot(QStringLiteral("audio-editor-clip"), &editor);

    editor.previewAudio();
    movie->clock = 37 * kSecond;
    editor.logic().player().timerUpdateImageMethod();
    shots.shot(QStringLiteral("audio-editor-previewing"), &editor);
    editor.logic().playEndForAudio();

    AudioEditViewController silent(nullptr, opener);
    silent.resize(kEditorSize);
    silent.startAudioEditWithItem(galleryClip(QStringLiteral("/movies/Silent Film.mov")));
    shots.shot(QStringLiteral("audio-editor-no-sound"), &silent);

    // A file on a disk slow to answer: the editor waits for it, and says so. The open is
    // held until the shot is taken; the editor's end then drops what it brings.
    {
        auto held = std::make_shared<std::atomic<bool>>(true);
        const AudioPlayMovie::Opener slow = [held](const QString& path) -> AudioPlayMovie::Ptr {
            while (held->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return std::make_shared<FakeAudioMovie>(path, 200 * kSecond);
        };
        AudioEditViewController opening(nullptr, slow, AudioPlayMovie::OpenOn::Worker);
        opening.resize(kEditorSize);
        opening.startAudioEditWithItem(galleryClip(QStringLiteral("/Volumes/Share/Harbour Waltz.m4a")));
        shots.shot(QStringLiteral("audio-editor-opening"), &opening);
        held->store(false);
    }

    AudioLengthWindow& window = *editor.wndSetLength_();
    window.edtLengthCount_()->setText(QStringLiteral("12"));
    shots.shot(QStringLiteral("audio-editor-repeat"), &window);
    window.okAudioLength();
    if (asker.asked.empty()) {
        shots.fail(QStringLiteral("audio-editor-repeat-alert"), QStringLiteral("the window raised no alert"));
        return;
    }
    fm::gallery::shotAlert(
        shots, QStringLiteral("audio-editor-repeat-alert"), asker.asked.back(), QSize(380, 110));
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("audio-editor"), audioEditor);
