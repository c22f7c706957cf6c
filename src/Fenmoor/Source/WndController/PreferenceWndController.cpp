/*
 * Builds the modal dialog for the photo proportion and the data folder, and carries the choice
 * between the shared flag, the settings and the delegate. initAutoCropMode() takes the shared flag
 * as the baseline and checks its row. accept() and reject() both pass through windowShouldClose(),
 * which compares the checked row with that baseline and writes only when they differ. The baseline
 * must therefore be refreshed before each showing, or a close would be judged against an old
 * choice.
 */
#include "PreferenceWndController.h"

#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/View/BackgroundView/BackgroundViews.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Source/View/ShownOverOwner.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedState.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

PreferenceWndController::PreferenceWndController(fm::DesktopServices& desktop, QWidget* parent)
    : QDialog(parent)
    , desktop_(desktop)
{
    setObjectName(QStringLiteral("PreferencesWnd"));
    setWindowTitle(kWindowTitle);
    setWindowModality(Qt::ApplicationModal);
    // Over its owner (the main window) at every opening, at the same place.
    fm::keepOverOwner(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0.15f, 0.15f, 0.15f));
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    // No side margins here, so that the title view reaches both edges; the rows below bring their
    // own indent of 24.
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    title_ = new WndTitleBackView(this);
    title_->setFixedHeight(25);
    title_->setWndTitle(kWindowTitle);
    column->addWidget(title_);

    const QFont font = fm::look::uiFont(QStringLiteral("Lucida Grande"), 13);
    mtImageProportion_ = new QButtonGroup(this);
    const QString titles[2] = {kSourceProportion, kCropProportion};
    for (int row = 0; row < 2; ++row) {
        rows_[row] = new QRadioButton(titles[row], this);
        rows_[row]->setFont(font);
        rows_[row]->setStyleSheet(QStringLiteral("color: white;"));
        rows_[row]->setAccessibleName(titles[row]);
        // The button's id is its row: 0 keeps the source proportion, 1 crops. initAutoCropMode()
        // and windowShouldClose() both rely on this numbering.
        mtImageProportion_->addButton(rows_[row], row);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(24, 0, 24, 0);
        indent->addWidget(rows_[row]);
        column->addLayout(indent);
    }

    auto* pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(24, 8, 24, 0);
    auto* pathTitle = new QLabel(tr("Projects and recordings:"), this);
    pathTitle->setFont(fm::look::uiFont(12));
    pathTitle->setStyleSheet(QStringLiteral("color: rgb(200, 200, 200);"));
    lblShowPath_ = new QLabel(fm::SharedState::instance().g_StrBundleIDPath.get(), this);
    lblShowPath_->setAccessibleName(tr("Data folder"));
    lblShowPath_->setFont(fm::look::uiFont(12));
    lblShowPath_->setStyleSheet(QStringLiteral("color: white;"));
    lblShowPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* reveal = new QPushButton(tr("Show"), this);
    reveal->setAccessibleName(tr("Show the data folder"));
    fm::look::setVariant(reveal, fm::look::SheerVariant::Button2);
    connect(reveal, &QPushButton::clicked, this, [this] { showSavePath(); });
    pathRow->addWidget(pathTitle);
    pathRow->addWidget(lblShowPath_, 1);
    pathRow->addWidget(reveal);
    column->addLayout(pathRow);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 0);
    buttons->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setAccessibleName(tr("Done"));
    done->setDefault(true);
    fm::look::setVariant(done, fm::look::SheerVariant::Button);
    connect(done, &QPushButton::clicked, this, [this] { accept(); });
    buttons->addWidget(done);
    column->addLayout(buttons);

    isKeepSourceRate_ = !fm::SharedState::instance().g_AutoCrop.load();
    // No button is checked yet and checkedId() is -1, so this call checks one row, and from then
    // on the exclusive group keeps exactly one checked.
    initAutoCropMode();
    resize(560, 200);
}

QVariant PreferenceWndController::preferenceValueForKey(const QString& key, const QVariant& fallback)
{
    return QSettings().value(key, fallback);
}

// The value comes before the key, the reverse of QSettings::setValue().
void PreferenceWndController::setPreferenceValue(const QVariant& value, const QString& key)
{
    QSettings settings;
    settings.setValue(key, value);
    // Writes the change out now instead of leaving it to a later turn of the event loop.
    settings.sync();
}

void PreferenceWndController::initAutoCropMode()
{
    const bool autoCrop = fm::SharedState::instance().g_AutoCrop.load();
    const int row = autoCrop ? 1 : 0;
    // What the window shows as it opens is what a close compares with: the open project
    // may have brought another choice than the one shown when the window last closed.
    isKeepSourceRate_ = !autoCrop;
    // Read again at each call, since the shared path can differ from the one the label was built
    // with.
    lblShowPath_->setText(fm::SharedState::instance().g_StrBundleIDPath.get());
    if (mtImageProportion_->checkedId() != row) {
        rows_[row]->setChecked(true);
    }
}

void PreferenceWndController::windowShouldClose()
{
    const int row = mtImageProportion_->checkedId();
    // For example, with auto crop off at opening the baseline is true. Row 0 still checked gives
    // true == true and nothing is written; row 1 gives true against false, so the flag and the
    // setting become true and the delegate hears false.
    if (isKeepSourceRate_ == (row == 0)) {
        return;
    }
    // The baseline moves along before the delegate runs, so a further call with the same row
    // returns above and the change is told once.
    isKeepSourceRate_ = row == 0;
    const bool autoCrop = row == 1;
    // Stored ahead of the delegate's call, so a delegate that reads the shared flag finds the new
    // choice.
    fm::SharedState::instance().g_AutoCrop.store(autoCrop);
    qCInfo(fmLog).noquote() << QString::number(autoCrop ? 1 : 0);
    if (delegate_) {
        delegate_(isKeepSourceRate_);
    }
    // Reached only after a change: a choice that came from the shared flag and was left alone does
    // not overwrite the stored setting.
    setPreferenceValue(autoCrop, kAutoCropPhotoKey);
}

// The path is taken from the label, so what is revealed is the folder the window shows.
void PreferenceWndController::showSavePath()
{
    if (asker_) {
        fm::revealOrTell(desktop_, *asker_, lblShowPath_->text(), this);
    } else {
        desktop_.revealFile(lblShowPath_->text());
    }
}

void PreferenceWndController::reject()
{
    // Rejecting does not discard the choice. It is applied before the base class ends the dialog,
    // so whoever waits for the result finds the flag already up to date.
    windowShouldClose();
    QDialog::reject();
}

void PreferenceWndController::accept()
{
    windowShouldClose();
    QDialog::accept();
}
