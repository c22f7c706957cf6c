/*
 * Runs the modal window that picks an audio input and a volume, shows the live level and starts a
 * recording into a newly claimed file. The input, gain and path are handed to the recorder this
 * window owns, whose delegate calls are sent on as queued signals. Start checks the input, claims
 * a file name and starts the recorder, then closes the window with accept, or with reject after an
 * alert. An accepted window keeps its recorder and level timer running, so stopRecord() and
 * endGetLevel() are called later from outside.
 */
#include "Fenmoor/Source/WndController/RecordAudioWndController.h"

#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "Fenmoor/Source/WndController/LevelMeterView.h"
#include "Fenmoor/Source/WndController/RecordAudioWndLogic.h"
#include "platform/foundation/SharedState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr int kLevelIntervalMs = 20;
// Names tried before giving up on a folder that keeps refusing new files.
constexpr int kNameAttempts = 1000;

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(fm::look::uiFont(12));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

RecordAudioWndController::RecordAudioWndController(
    fm::Asker& asker, std::shared_ptr<AudioInputBackend> backend, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , asker_(asker)
    , audioRecorder_(std::make_unique<AudioRecorder>(std::move(backend)))
{
    setObjectName(QStringLiteral("RecordAudioWnd"));
    setWindowTitle(kWindowTitle);
    setModal(true);
    // Over its owner at every opening, at the same place.
    fm::keepOverOwner(this);
    // The recorder reports to this window and so must not outlive it; the destructor ends it by
    // hand for that reason.
    audioRecorder_->setDelegate(this);

    popAudioDevices_ = new QComboBox(this);
    popAudioDevices_->setAccessibleName(QStringLiteral("Audio input"));
    popAudioDevices_->setMinimumWidth(240);
    popAudioDevices_->setPlaceholderText(QStringLiteral("No audio input"));
    fm::look::setVariant(popAudioDevices_, fm::look::SheerVariant::PopUp2);

    slideVolume_ = new QSlider(Qt::Horizontal, this);
    slideVolume_->setAccessibleName(QStringLiteral("Recording volume"));
    slideVolume_->setRange(0, RecordAudioWndLogic::kVolumeSteps);
    slideVolume_->setValue(int(RecordAudioWndLogic::kVolumeInitial / RecordAudioWndLogic::kVolumeMaximum
        * RecordAudioWndLogic::kVolumeSteps));
    lblShowVolume_ = new QLabel(this);
    lblShowVolume_->setFont(fm::look::uiFont(12));
    lblShowVolume_->setMinimumWidth(44);
    lblShowVolume_->setAccessibleName(QStringLiteral("Recording volume in percent"));

    audioLevel_ = new LevelMeterView(this);
    audioLevel_->setMaxValue(RecordAudioWndLogic::kMeterMaximum);

    btnChoosePlayVolume_ = new QCheckBox(QStringLiteral("Play the project's sound while recording"), this);
    btnChoosePlayVolume_->setAccessibleName(btnChoosePlayVolume_->text());
    fm::look::setVariant(btnChoosePlayVolume_, fm::look::SheerVariant::Checkbox);

    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    cancelButton_->setAccessibleName(cancelButton_->text());
    startButton_->setAccessibleName(startButton_->text());
    fm::look::setVariant(cancelButton_, fm::look::SheerVariant::Button);
    fm::look::setVariant(startButton_, fm::look::SheerVariant::Button);
    // With autoDefault left on, Enter would press Cancel whenever it has the focus; now Enter goes
    // to Start.
    cancelButton_->setAutoDefault(false);
    startButton_->setDefault(true);
    cancelButton_->setMinimumWidth(90);
    startButton_->setMinimumWidth(90);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->addWidget(fieldLabel(QStringLiteral("Input:"), this), 0, 0);
    grid->addWidget(popAudioDevices_, 0, 1, 1, 2);
    grid->addWidget(fieldLabel(QStringLiteral("Volume:"), this), 1, 0);
    grid->addWidget(slideVolume_, 1, 1);
    grid->addWidget(lblShowVolume_, 1, 2);
    grid->addWidget(fieldLabel(QStringLiteral("Level:"), this), 2, 0);
    grid->addWidget(audioLevel_, 2, 1, 1, 2);
    grid->addWidget(btnChoosePlayVolume_, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(startButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedWidth(440);
    setTabOrder(popAudioDevices_, slideVolume_);
    setTabOrder(slideVolume_, btnChoosePlayVolume_);
    setTabOrder(btnChoosePlayVolume_, cancelButton_);
    setTabOrder(cancelButton_, startButton_);

    // activated comes only from the user's choice, not from clear(), addItems() or
    // setCurrentIndex(). Code that refills the list must therefore configure the recorder itself.
    connect(popAudioDevices_, &QComboBox::activated, this, [this] { chooseAudioDevice(); });
    connect(slideVolume_, &QSlider::valueChanged, this, [this] { setRecordVolume(); });
    connect(startButton_, &QPushButton::clicked, this, [this] { startRecord(startButton_); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelRecord(cancelButton_); });
    timerLevel_.setInterval(kLevelIntervalMs);
    connect(&timerLevel_, &QTimer::timeout, this, &RecordAudioWndController::showLevelTimer);
    // The slider got its first value before valueChanged was connected, so the recorder's gain and
    // the label are set once here.
    setRecordVolume();
}

RecordAudioWndController::~RecordAudioWndController()
{
    // showLevelTimer() uses the recorder without a null check, so no tick may come after the
    // recorder is gone.
    timerLevel_.stop();
    // The recorder finishes its file first; its last reports are posted to this window,
    // which drops them as it goes.
    audioRecorder_.reset();
}

// Puts off asking for the inputs until the window is first shown, its level is wanted or its
// device list is reset. Later calls do nothing.
void RecordAudioWndController::loadWindowIfNeeded()
{
    if (!loaded_) {
        loaded_ = true;
        windowDidLoad();
    }
}

void RecordAudioWndController::fillDevices(const QVariantList& devices)
{
    // Kept in the same order as the titles, because configAudioDevice() uses the pop-up's index to
    // look up the device here.
    aryInputAudioDevice_ = devices;
    popAudioDevices_->clear();
    popAudioDevices_->addItems(RecordAudioWndLogic::deviceTitles(devices));
}

void RecordAudioWndController::windowDidLoad()
{
    loaded_ = true;
    fillDevices(audioRecorder_->audioInputDevices());
    configAudioDevice(0);
}

// Asks for the inputs again and keeps the user's choice where it still exists. The choice is
// remembered by title, since positions shift: if the first of three inputs goes, the second is
// found again at index 0. A title no longer in the list falls back to the first input.
void RecordAudioWndController::resetVideoAudioDevicePopBtn()
{
    loadWindowIfNeeded();
    const QString chosen = popAudioDevices_->currentText();
    fillDevices(audioRecorder_->audioInputDevices());
    if (!aryInputAudioDevice_.isEmpty()) {
        const int index = popAudioDevices_->findText(chosen);
        popAudioDevices_->setCurrentIndex(index >= 0 ? index : 0);
    }
    // Needed because setCurrentIndex() does not emit activated. With no inputs the index is -1 and
    // the recorder is left as it was.
    chooseAudioDevice();
}

void RecordAudioWndController::chooseAudioDevice()
{
    configAudioDevice(popAudioDevices_->currentIndex());
}

void RecordAudioWndController::configAudioDevice(int index)
{
    // The pop-up's index is -1 when nothing is selected, and windowDidLoad() passes 0 even for an
    // empty list; both are ignored here.
    if (index >= 0 && index < aryInputAudioDevice_.size()) {
        audioRecorder_->configAudioDevice(aryInputAudioDevice_.at(index).toMap());
    }
}

void RecordAudioWndController::setRecordVolume()
{
    // The slider's share of its steps is scaled to the largest gain, so the middle position gives
    // half of kVolumeMaximum.
    const double gain = double(slideVolume_->value()) / RecordAudioWndLogic::kVolumeSteps
        * RecordAudioWndLogic::kVolumeMaximum;
    audioRecorder_->setRecordVolume(gain);
    lblShowVolume_->setText(RecordAudioWndLogic::volumeLabel(gain));
}

// The input is checked before a file name is claimed, so a refusal for want of a working input
// leaves no file behind. Each refusal shows its alert and then closes the window.
void RecordAudioWndController::startRecord(QObject*)
{
    bool started = false;
    if (aryInputAudioDevice_.isEmpty()) {
        asker_.alert(kNoDeviceMessage, kNoDeviceInformative);
    } else if (!audioRecorder_->audioRecorder()->hasAudioUnit()) {
        asker_.alert(kCannotOpenMessage,
            QStringLiteral("\"%1\" cannot be opened. Choose another input, or check that it is connected.")
                .arg(popAudioDevices_->currentText()));
    } else if (configRecordForExportPath()) {
        started = startRecord();
        if (!started) {
            // The recorder is stopped before the removal, as some systems refuse to delete a file
            // that is still open. claimedPath_ still names the file made by
            // configRecordForExportPath(), which a failed start should not leave behind.
            audioRecorder_->audioRecorder()->stopRecordToAudioFile();
            QFile::remove(claimedPath_);
            asker_.alert(kCannotRecordMessage, QStringLiteral("The recording could not be started."));
        }
    }
    // After a good start the file belongs to the recording, so the window forgets the name and
    // keeps no claim to remove it.
    claimedPath_.clear();
    // The meter keeps running while a recording goes on.
    if (started) {
        // accept() is not overridden here, so unlike reject() it never touches the level timer.
        accept();
    } else {
        reject();
    }
}

void RecordAudioWndController::cancelRecord(QObject*)
{
    // Stops the meter in any case, whereas reject() alone would leave it running during a
    // recording.
    endGetLevel();
    reject();
}

// Finds a free name in the shared temporary folder, creates the file and gives its path to the
// recorder. Returns false after an alert when no file can be made; an empty folder path skips the
// loop and ends there too, with no reason to add.
bool RecordAudioWndController::configRecordForExportPath()
{
    const QString folder = fm::SharedState::instance().g_TempPath.get();
    const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
    QString why;
    for (int attempt = 0; !folder.isEmpty() && attempt < kNameAttempts; ++attempt) {
        const QString path = RecordAudioWndLogic::outputFilePath(folder, now_(), exists);
        // The name is claimed at once, so that no other recording can take it before
        // the recorder makes the file.
        QFile claim(path);
        // NewOnly makes the open fail if the file exists, so checking and creating are one step
        // and two recordings cannot both get the name.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            claim.close();
            claimedPath_ = path;
            audioRecorder_->setOutputPath(path);
            return true;
        }
        // If the file exists now, another took the name in between and the next attempt asks for a
        // new one. If it does not, the folder itself refuses, and trying again would not help.
        if (!QFileInfo::exists(path)) {
            why = claim.errorString();
            break;
        }
    }
    qWarning().noquote() << "\nError In: RecordAudioWndController\nName the recording in" << folder << "\n"
                         << why;
    // Both texts go in with one arg() call, so a percent sign in the folder's name is not taken
    // for a place marker. A reason such as "Permission denied" follows the folder after a colon.
    asker_.alert(kCannotRecordMessage,
        QStringLiteral("No file can be made for the recording in \"%1\"%2.")
            .arg(folder, why.isEmpty() ? QString() : QStringLiteral(": %1").arg(why)));
    return false;
}

bool RecordAudioWndController::startRecord()
{
    return audioRecorder_->start();
}

bool RecordAudioWndController::stopRecord()
{
    return audioRecorder_->stop();
}

bool RecordAudioWndController::isRecording() const
{
    // unique_ptr::reset() clears the pointer before it deletes the recorder, so a question asked
    // during the destructor finds null and is answered with no.
    return audioRecorder_ && audioRecorder_->isStart();
}

QString RecordAudioWndController::finishRecordPath_() const
{
    return audioRecorder_ ? audioRecorder_->outputPath() : QString();
}

bool RecordAudioWndController::isPlayProjectAudio_() const
{
    return btnChoosePlayVolume_->isChecked();
}

void RecordAudioWndController::startGetLevel()
{
    // Loading first gives the recorder an input, where there is one, before the first level is
    // read.
    loadWindowIfNeeded();
    timerLevel_.stop();
    timerLevel_.start();
}

void RecordAudioWndController::endGetLevel()
{
    timerLevel_.stop();
}

void RecordAudioWndController::showLevelTimer()
{
    const float fraction = RecordAudioWndLogic::nextMeterFraction(audioRecorder_->audioLevel());
    // The fraction is scaled to the meter's own maximum, so 0.5 fills it halfway.
    audioLevel_->setValue(audioLevel_->maxValue() * double(fraction));
}

void RecordAudioWndController::showEvent(QShowEvent* event)
{
    // Done before the base class shows the window, so that the device list is already filled when
    // it appears.
    loadWindowIfNeeded();
    QDialog::showEvent(event);
}

void RecordAudioWndController::reject()
{
    // Escape and the window's close button come here as well. While a recording goes on, closing
    // the window leaves the meter's timer running.
    if (!isRecording()) {
        endGetLevel();
    }
    QDialog::reject();
}

void RecordAudioWndController::audioRecordDidFail(AudioRecorder*, const QString& path, const QString& error)
{
    // Queued, so the signal is emitted from this window's event loop after the recorder's call has
    // returned, and a slot may then act on the recorder freely of that call. The texts are
    // captured by value, since the references may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, path, error] { emit recordingFailed(path, error); }, Qt::QueuedConnection);
}

void RecordAudioWndController::audioRecordDidFinishFile(
    AudioRecorder*, const QString& path, const QString& error)
{
    // Posted like the failure above. Qt delivers queued calls to one object in the order they were
    // posted, so a failure reported before the finish is also heard first.
    QMetaObject::invokeMethod(
        this, [this, path, error] { emit recordingFinished(path, error); }, Qt::QueuedConnection);
}
