/*
 * Builds the editor's controls and ties them to logic_ in a loop. buildLayout connects each
 * control to a short action that hands the input to the logic; the logic changes the clip and
 * calls back, and refresh then reads everything shown from it again. Because of this the actions
 * do not set the other controls themselves, and refreshing_ keeps the slider from taking a value
 * set by refresh for the person's input. startAudioEditWithItem loads a clip and shows the widget,
 * and endAudioEdit hides it, reports to the delegate and ends the edit.
 */
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditViewController.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioTrimEditView.h"
#include "Fenmoor/Source/ViewController/MusicLineViewController/MusicItemView.h"
#include "Fenmoor/Source/WndController/MainWnd/MainWndImages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The accessible name is given apart from the text, since the labels for times start empty and
// change while the name must stay the same. The parent owns the label.
QLabel* makeLabel(const QString& text, const QString& name, QWidget* parent, double points = 11)
{
    auto* label = new QLabel(text, parent);
    label->setAccessibleName(name);
    label->setFont(fm::look::uiFont(points));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, fm::look::grey(0.85));
    label->setPalette(pal);
    return label;
}

QPushButton* makeButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAccessibleName(name);
    fm::look::setVariant(button, fm::look::SheerVariant::Button2);
    return button;
}

QComboBox* makeFadePopUp(const QString& name, QWidget* parent)
{
    auto* pop = new QComboBox(parent);
    pop->setAccessibleName(name);
    // Index and seconds must stay equal, 0 S to 10 S: the index goes unchanged through fadeIn and
    // fadeOut, and the logic stores it as the fade time.
    for (int s = 0; s < AudioEditLogic::kFadeEntryCount; ++s) {
        pop->addItem(QStringLiteral("%1 S").arg(s));
    }
    fm::look::setVariant(pop, fm::look::SheerVariant::PopUp);
    return pop;
}

} // namespace

AudioEditViewController::AudioEditViewController(
    QWidget* parent, AudioPlayMovie::Opener opener, std::optional<AudioPlayMovie::OpenOn> openOn)
    : QWidget(parent)
    , logic_(std::move(opener), openOn)
{
    // Comes before buildLayout, which already asks for the size of the play image.
    fm::mainwnd::registerImages();
    setAccessibleName(QStringLiteral("Audio editor"));
    buildLayout();
    lengthWindow_
        = new AudioLengthWindow([this](const QString& text) { return logic_.okAudioLength(text); }, this);
    // Set only after buildLayout, because refresh uses the controls without testing them for null.
    // The direct call that follows fills in the empty editor.
    logic_.setOnChange([this] { refresh(); });
    refresh();
    // An explicit hide keeps the widget hidden when its parent is shown, and makes endAudioEdit
    // return at once until an edit has started.
    hide();
}

AudioEditViewController::~AudioEditViewController()
{
    // logic_ is destroyed after this body has run; with the callback cleared, a late change cannot
    // call refresh on a widget that is going away.
    logic_.setOnChange({});
}

void AudioEditViewController::setAsker(fm::Asker* asker)
{
    lengthWindow_->setAsker(asker);
}

QString AudioEditViewController::noSoundText()
{
    return tr("This file has no sound that can be played, so it cannot be edited.");
}

QString AudioEditViewController::openingText()
{
    return tr("Opening the file\u2026");
}

void AudioEditViewController::buildLayout()
{
    name_ = makeLabel(QString(), QStringLiteral("Audio file"), this, 13);
    name_->setFont(fm::look::uiFont(13, true));
    name_->setTextInteractionFlags(Qt::NoTextInteraction);
    strip_ = new AudioTrimEditView(logic_.strip(), this);
    noSound_ = makeLabel(noSoundText(), QStringLiteral("No sound"), this);
    noSound_->setWordWrap(true);
    noSound_->hide();

    leftTime_ = makeLabel(QString(), QStringLiteral("Left trim time"), this);
    leftTime_->setToolTip(tr("Where the clip starts in the file"));
    rightTime_ = makeLabel(QString(), QStringLiteral("Right trim time"), this);
    rightTime_->setToolTip(tr("Where the clip ends in the file"));
    rightTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trimLength_ = makeLabel(QString(), QStringLiteral("Trimmed length"), this);
    trimLength_->setToolTip(tr("The length of the trimmed part"));
    trimLength_->setAlignment(Qt::AlignCenter);
    leftTrimButton_ = makeButton(tr("Left Trim"), QStringLiteral("Left trim at the play head"), this);
    rightTrimButton_ = makeButton(tr("Right Trim"), QStringLiteral("Right trim at the play head"), this);

    play_ = new QPushButton(this);
    play_->setAccessibleName(QStringLiteral("Play or pause"));
    play_->setFlat(true);
    const QSize playSize = fm::look::imageSize(AudioEditLogic::kPlayImage).toSize();
    play_->setIconSize(playSize);
    // A fixed size with 8 pixels to spare in each dimension keeps the row still when the Play and
    // Pause icons change places.
    play_->setFixedSize(playSize + QSize(8, 8));
    preview_ = makeButton(tr("Preview"), QStringLiteral("Preview the trimmed part"), this);
    playTime_ = makeLabel(QString(), QStringLiteral("Play position"), this);

    fadeIn_ = makeFadePopUp(QStringLiteral("Fade in"), this);
    fadeOut_ = makeFadePopUp(QStringLiteral("Fade out"), this);
    volumeSlider_ = new QSlider(Qt::Horizontal, this);
    volumeSlider_->setAccessibleName(QStringLiteral("Volume"));
    // 2.0 * 1000 gives a range of 0 ... 2000, so one step is 0.001, a tenth of a percent.
    volumeSlider_->setRange(0, static_cast<int>(AudioEditLogic::kMaximumVolume * kVolumeSteps));
    volumeField_ = new QLineEdit(this);
    volumeField_->setAccessibleName(QStringLiteral("Volume in percent"));
    volumeField_->setFixedWidth(60);
    volumeField_->setAlignment(Qt::AlignRight);
    setLength_ = makeButton(tr("Repeat..."), QStringLiteral("Repeat the trimmed part"), this);
    done_ = makeButton(tr("Done"), QStringLiteral("Done"), this);

    auto* trimRow = new QHBoxLayout;
    trimRow->addWidget(leftTime_);
    trimRow->addWidget(leftTrimButton_);
    trimRow->addStretch(1);
    trimRow->addWidget(trimLength_);
    trimRow->addStretch(1);
    trimRow->addWidget(rightTrimButton_);
    trimRow->addWidget(rightTime_);

    auto* playRow = new QHBoxLayout;
    playRow->addWidget(play_);
    playRow->addWidget(preview_);
    playRow->addStretch(1);
    playRow->addWidget(playTime_);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(8);
    settings->addWidget(makeLabel(tr("Fade In:"), QStringLiteral("Fade in label"), this), 0, 0);
    settings->addWidget(fadeIn_, 0, 1);
    settings->addWidget(makeLabel(tr("Fade Out:"), QStringLiteral("Fade out label"), this), 0, 2);
    settings->addWidget(fadeOut_, 0, 3);
    settings->addWidget(makeLabel(tr("Volume:"), QStringLiteral("Volume label"), this), 1, 0);
    settings->addWidget(volumeSlider_, 1, 1, 1, 2);
    settings->addWidget(volumeField_, 1, 3, Qt::AlignLeft);
    settings->setColumnStretch(1, 1);
    settings->setColumnStretch(3, 1);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(setLength_);
    bottomRow->addStretch(1);
    bottomRow->addWidget(done_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(name_);
    column->addWidget(strip_);
    // A hidden widget takes no room in a layout, so the rows below move down only while refresh
    // shows the message.
    column->addWidget(noSound_);
    column->addLayout(trimRow);
    column->addLayout(playRow);
    column->addSpacing(6);
    column->addLayout(settings);
    column->addStretch(1);
    column->addLayout(bottomRow);

    // Each call links one pair, so the second widget of a call has to be the first of the next. A
    // control added in between needs both of its neighbours linked again.
    setTabOrder(leftTrimButton_, rightTrimButton_);
    setTabOrder(rightTrimButton_, play_);
    setTabOrder(play_, preview_);
    setTabOrder(preview_, fadeIn_);
    setTabOrder(fadeIn_, fadeOut_);
    setTabOrder(fadeOut_, volumeSlider_);
    setTabOrder(volumeSlider_, volumeField_);
    setTabOrder(volumeField_, setLength_);
    setTabOrder(setLength_, done_);

    connect(leftTrimButton_, &QPushButton::clicked, this, &AudioEditViewController::leftTrim);
    connect(rightTrimButton_, &QPushButton::clicked, this, &AudioEditViewController::rightTrim);
    connect(play_, &QPushButton::clicked, this, &AudioEditViewController::playAudio);
    connect(preview_, &QPushButton::clicked, this, &AudioEditViewController::previewAudio);
    // activated comes only from the person's choice, and also when the current entry is chosen
    // again. currentIndexChanged would miss that second case, and with it the way to turn a 2.5 s
    // fade shown as "2 S" into 2 s.
    connect(fadeIn_, &QComboBox::activated, this, &AudioEditViewController::fadeIn);
    connect(fadeOut_, &QComboBox::activated, this, &AudioEditViewController::fadeOut);
    // valueChanged also follows setValue, so refresh has to be filtered out. Otherwise merely
    // opening a clip would write to it, and rounded: 0.12345 would go to step 123 and come back as
    // 0.123.
    connect(volumeSlider_, &QSlider::valueChanged, this, [this] {
        if (!refreshing_) {
            changeVolume();
        }
    });
    // Emitted on Return as well as when the field loses the focus.
    connect(
        volumeField_, &QLineEdit::editingFinished, this, &AudioEditViewController::controlTextDidEndEditing);
    connect(setLength_, &QPushButton::clicked, this, &AudioEditViewController::setAudioLengthShow);
    connect(done_, &QPushButton::clicked, this, &AudioEditViewController::done);
}

// --- opening and closing ---

void AudioEditViewController::startAudioEditWithItem(const std::shared_ptr<IMusicItemView>& clip)
{
    // A clip of another class casts to null, which the logic takes as an empty editor.
    logic_.setEditAudioItem(std::dynamic_pointer_cast<MusicItemView>(clip));
    show();
}

void AudioEditViewController::endAudioEdit()
{
    // isHidden() tells whether this widget itself was hidden, not whether it can be seen, so an
    // edit is still ended when only the parent is out of sight.
    if (isHidden()) {
        return;
    }
    // Hidden before the delegate is told, so that a call back into endAudioEdit returns at the
    // test above. The logic still holds the clip during that report and lets it go in endEdit.
    hide();
    if (delegate_) {
        delegate_->changeTheProject();
    }
    logic_.endEdit();
}

// --- actions ---

void AudioEditViewController::leftTrim()
{
    logic_.leftTrim();
}

void AudioEditViewController::rightTrim()
{
    logic_.rightTrim();
}

void AudioEditViewController::fadeIn(int index)
{
    logic_.fadeIn(index);
}

void AudioEditViewController::fadeOut(int index)
{
    logic_.fadeOut(index);
}

void AudioEditViewController::changeVolume()
{
    // The cast comes before the division, as both numbers are integers: step 1234 gives 1.234
    // instead of 1.
    logic_.changeVolume(static_cast<float>(volumeSlider_->value()) / kVolumeSteps);
}

void AudioEditViewController::controlTextDidEndEditing()
{
    logic_.volumeTextDidEndEditing(volumeField_->text());
    // The field may keep the focus (Return), where the refresh leaves its text alone.
    volumeField_->setText(logic_.volumeText());
}

void AudioEditViewController::playAudio()
{
    logic_.playAudio();
}

void AudioEditViewController::previewAudio()
{
    logic_.previewAudio();
}

void AudioEditViewController::setAudioLengthShow()
{
    // Nothing is done with a result here; an accepted count has already been applied by the
    // callback given to the window in the constructor.
    lengthWindow_->exec();
}

void AudioEditViewController::done()
{
    // Nothing is closed here, so without a delegate the button has no effect.
    if (delegate_) {
        delegate_->audioEdit();
    }
}

// --- showing ---

void AudioEditViewController::refresh()
{
    // Stays set until the last line. An early return added in between would have to clear it, or
    // the slider would no longer change the volume.
    refreshing_ = true;
    const bool editable = logic_.canEdit();
    name_->setText(logic_.audioName());
    leftTime_->setText(logic_.leftTrimText());
    rightTime_->setText(logic_.rightTrimText());
    trimLength_->setText(logic_.trimLengthText());
    playTime_->setText(logic_.playTimeText());
    {
        const QSignalBlocker blockIn(fadeIn_);
        const QSignalBlocker blockOut(fadeOut_);
        fadeIn_->setCurrentIndex(logic_.fadeInIndex());
        fadeOut_->setCurrentIndex(logic_.fadeOutIndex());
    }
    const float volume = logic_.volume();
    // Rounded to the nearest step: 0.2996 gives 300, where a plain cast gives 299. setValue keeps
    // the result within the slider's range, and a volume that is not finite shows as 0 because
    // lround has no defined result for it.
    volumeSlider_->setValue(std::isfinite(volume) ? static_cast<int>(std::lround(volume * kVolumeSteps)) : 0);
    // Position reports bring refresh here during playback, and would overwrite a number while it
    // is being typed. When nothing can be edited there is no typing to protect, so the text is
    // replaced even with the focus there.
    if (!volumeField_->hasFocus() || !editable) {
        volumeField_->setText(logic_.volumeText());
    }
    const QString image = logic_.playButtonImage();
    // The icon is made again only when play changes to pause or back, not at each position report.
    // playImage_ starts empty, so the first refresh sets it.
    if (image != playImage_) {
        playImage_ = image;
        play_->setIcon(QIcon(QPixmap::fromImage(fm::look::image(image, devicePixelRatioF()))));
        play_->setToolTip(logic_.isPlaying() ? tr("Pause") : tr("Play"));
    }
    // done_ is not in this list, so an editor whose file cannot be played can still be closed with
    // it.
    for (QWidget* control : std::initializer_list<QWidget*> {strip_, leftTrimButton_, rightTrimButton_, play_,
             preview_, fadeIn_, fadeOut_, volumeSlider_, volumeField_, setLength_}) {
        control->setEnabled(editable);
    }
    // While the file opens (a slow disk may take its time) the editor says so; once it
    // has been found to have no sound, that.
    noSound_->setText(logic_.isOpening() ? openingText() : noSoundText());
    // Tied to the clip as well, so an empty editor has its controls off but shows no message.
    noSound_->setVisible(logic_.clip() && !editable);
    // No values are passed to the strip: it was built on logic_.strip(), whose rates the logic has
    // already set, and needs only a repaint.
    strip_->update();
    refreshing_ = false;
}

void AudioEditViewController::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fm::look::grey(0.16));
    p.setPen(fm::look::grey(0.08));
    // y = 0.5 is the middle of the top pixel row, so a line one pixel wide fills that row instead
    // of lying across two.
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}
