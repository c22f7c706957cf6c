// The audio clip editor: a clip with its trims part-way and the play head between them,
// the same clip while its preview plays, an editor off for a file without sound, and the
// repeat-count window with its alert. The player's files are fakes of a set length.

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "gallery/Gallery.h"
#include "preview/audio_fakes.h"
#include "support/widgets/ui_fakes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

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

    AudioLengthWindow& window = *editor.wndSetLength_();
    window.edtLengthCount_()->setText(QStringLiteral("12"));
    shots.shot(QStringLiteral("audio-editor-repeat"), &window);
    window.okAudioLength();
    if (asker.asked.empty()) {
        shots.fail(QStringLiteral("audio-editor-repeat-alert"), QStringLiteral("the window raised no alert"));
        return;
    }
    const fm::AskRequest& raised = asker.asked.back();
    // The alert as the application's asker lays it out: icon, message and its one button
    // (a message box sizes itself apart at each scale, so the gallery lays the same parts
    // out at one size).
    QWidget alert;
    alert.setFixedSize(380, 110);
    auto* icon = new QLabel(&alert);
    icon->setPixmap(alert.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    auto* message = new QLabel(raised.message, &alert);
    message->setFont(fm::look::uiFont(13, true));
    auto* ok = new QPushButton(raised.buttons.value(0), &alert);
    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    texts->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(&alert);
    layout->addLayout(top, 1);
    layout->addWidget(ok, 0, Qt::AlignRight);
    shots.shot(QStringLiteral("audio-editor-repeat-alert"), &alert);
}

} // namespace

FM_GALLERY_PAGE(QStringLiteral("audio-editor"), audioEditor);
