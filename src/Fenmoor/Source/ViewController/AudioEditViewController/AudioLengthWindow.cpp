/*
 * Shows a small fixed-size modal dialog that asks for a repeat count and hands the typed text,
 * unparsed, to the callback given at construction. The constructor builds the widgets and wires
 * the two buttons to the methods below; the range shown in the prompt is not checked here, the
 * callback decides. Call setAsker before running the dialog, since without an asker a refusal
 * leaves it open with no message.
 */
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioLengthWindow.h"

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "Fenmoor/Source/ViewController/AudioEditViewController/AudioEditLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AudioLengthWindow::AudioLengthWindow(std::function<bool(const QString&)> take, QWidget* parent)
    : QDialog(parent)
    , take_(std::move(take))
{
    setWindowTitle(kWindowTitle);
    setModal(true);
    setFixedSize(300, 130);
    // Over its owner at every opening, at the same place.
    fm::keepOverOwner(this);

    auto* title = new QLabel(tr("Repeat the trimmed part"), this);
    title->setFont(fm::look::uiFont(13, true));
    auto* prompt = new QLabel(tr("Times (1 - 9):"), this);
    prompt->setFont(fm::look::uiFont(12));
    count_ = new QLineEdit(QStringLiteral("1"), this);
    count_->setAccessibleName(QStringLiteral("Repeat count"));
    count_->setFixedWidth(60);
    prompt->setBuddy(count_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setAccessibleName(QStringLiteral("OK"));
    // Return in the count field presses the default button, so it goes through the same check as a
    // click.
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAccessibleName(QStringLiteral("Cancel"));

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(prompt);
    countRow->addWidget(count_);
    countRow->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(countRow);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Tab would otherwise follow creation order and reach OK before Cancel; this matches the order
    // on screen.
    setTabOrder(count_, cancel_);
    setTabOrder(cancel_, ok_);

    connect(ok_, &QPushButton::clicked, this, &AudioLengthWindow::okAudioLength);
    connect(cancel_, &QPushButton::clicked, this, &AudioLengthWindow::cancelAudiolength);
}

void AudioLengthWindow::okAudioLength()
{
    // An empty callback counts as a refusal, because calling an empty std::function would throw.
    if (take_ && take_(count_->text())) {
        accept();
        return;
    }
    if (asker_) {
        asker_->alert(AudioEditLogic::kRepeatCountAlert);
    }
}

void AudioLengthWindow::cancelAudiolength()
{
    reject();
}
