/*
 * Builds one set of text controls for both the card and the clip panel; the two small classes at
 * the end choose the kind and which delegate call reports a change. Starting fills the controls
 * from the item without writing to it. After that, each change by the person goes through
 * updateItem, which gathers the values of all controls, has the logic write them, and reports only
 * if an item was written.
 */
#include "Fenmoor/Timeline/Edit/TextViewControllers.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "Fenmoor/Timeline/Edit/Panel/ColorWell.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/FontFaceDelegate.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <limits>

using fm::panel::TextPanelLogic;

// A size read from a project lies on the slider.
static_assert(TextPanelController::kMinFontSize == fm::bounds::kFontSize.lo
    && TextPanelController::kMaxFontSize == fm::bounds::kFontSize.hi);

namespace {

constexpr int kMargin = 12;
constexpr int kRow = 24;
constexpr int kRowGap = 10;
constexpr int kLabelWidth = 44;
constexpr int kSizeValueWidth = 30;
constexpr int kFontRows = 12;

QLabel* bodyLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(fm::look::uiFont(11));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, fm::look::grey(0.75));
    label->setPalette(pal);
    return label;
}

} // namespace

TextPanelController::TextPanelController(
    fm::editors::PanelKind kind, TextPanelLogic::Kind textKind, QWidget* parent)
    : OptionPanel(kind, parent)
    , logic_(textKind)
{
    QWidget* body = vBackgroundView();

    edtContent_ = new QLineEdit(body);
    edtContent_->setAccessibleName(QStringLiteral("Text"));
    // A title is as long as the person makes it: the field's own limit (32,767) would cut
    // a longer one as soon as the field shows it.
    edtContent_->setMaxLength(std::numeric_limits<int>::max());
    // textEdited comes from the person's typing and not from setText, so filling the field or
    // correcting it in contentEdited does not call the handler again.
    connect(edtContent_, &QLineEdit::textEdited, this, &TextPanelController::contentEdited);

    fontLabel_ = bodyLabel(tr("Font:"), body);
    ppBtnFontName_ = new QComboBox(body);
    ppBtnFontName_->setAccessibleName(QStringLiteral("Font"));
    // A desktop holds hundreds of fonts: they open as a list of a few rows that scrolls
    // (said before the list is made, which sets its scroll bar up by it).
    ppBtnFontName_->setProperty(fm::look::kScrollingListProperty, true);
    ppBtnFontName_->setMaxVisibleItems(kFontRows);
    ppBtnFontName_->setItemDelegate(new FontFaceDelegate(ppBtnFontName_));
    ppBtnFontName_->addItems(TextPanelLogic::fontEntries(QFontDatabase::families(), kDefaultTextFontName));
    selectFont(kDefaultTextFontName);
    // Like textEdited, activated is left out when code sets the index, so selectFont writes
    // nothing into the item.
    connect(ppBtnFontName_, &QComboBox::activated, this, [this] { updateItem(); });

    if (logic_.hasFontSize()) {
        sizeLabel_ = bodyLabel(tr("Size:"), body);
        sldFontSize_ = new QSlider(Qt::Horizontal, body);
        sldFontSize_->setAccessibleName(QStringLiteral("Font size"));
        // Set before the handler is connected: a range that moves the slider's value emits
        // valueChanged, and updateItem would then read the colour well, which is made further
        // down.
        sldFontSize_->setRange(kMinFontSize, kMaxFontSize);
        sizeValue_ = bodyLabel(QString(), body);
        sizeValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only the person's moves change the size: a stored size the slider cannot show
        // is kept until then.
        connect(sldFontSize_, &QSlider::valueChanged, this, [this](int points) {
            fontSize_ = points;
            showSize();
            updateItem();
        });
    }

    colorLabel_ = bodyLabel(tr("Colour:"), body);
    clwlFontColor_ = new ColorWell(body);
    clwlFontColor_->setAccessibleName(QStringLiteral("Text colour"));
    connect(clwlFontColor_, &ColorWell::colorChanged, this, [this] { updateItem(); });
    layoutBody();
}

void TextPanelController::setServices(const EditorUiServices& services)
{
    OptionPanel::setServices(services);
    clwlFontColor_->setChooser(services.colors);
}

void TextPanelController::resizeEvent(QResizeEvent* event)
{
    OptionPanel::resizeEvent(event);
    layoutBody();
}

void TextPanelController::layoutBody()
{
    const int w = std::max(120, width() - 2 * kMargin);
    const int fieldX = kMargin + kLabelWidth;
    const int fieldW = w - kLabelWidth;
    int y = kMargin;
    edtContent_->setGeometry(kMargin, y, w, kRow);
    y += kRow + kRowGap;
    fontLabel_->setGeometry(kMargin, y, kLabelWidth, kRow);
    ppBtnFontName_->setGeometry(fieldX, y, fieldW, kRow);
    y += kRow + kRowGap;
    // The card panel has no size row, so its colour row moves up: it starts at 12 + 34 + 34 = 80,
    // against 114 in the clip panel.
    if (sldFontSize_) {
        sizeLabel_->setGeometry(kMargin, y, kLabelWidth, kRow);
        sldFontSize_->setGeometry(fieldX, y, fieldW - kSizeValueWidth - 4, kRow);
        sizeValue_->setGeometry(fieldX + fieldW - kSizeValueWidth, y, kSizeValueWidth, kRow);
        y += kRow + kRowGap;
    }
    colorLabel_->setGeometry(kMargin, y, kLabelWidth, kRow);
    clwlFontColor_->setGeometry(fieldX, y + 1, 44, kRow - 2);
}

void TextPanelController::selectFont(const QString& name)
{
    // An exact match keeps the stored spelling: values() reads the name back from the pop-up, so a
    // near match would replace the item's font at the next write. An empty name that is not listed
    // selects nothing and is read back as empty.
    int at = ppBtnFontName_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0 && !name.isEmpty()) {
        // A font this system does not have is shown and kept.
        ppBtnFontName_->addItem(name);
        at = ppBtnFontName_->count() - 1;
    }
    ppBtnFontName_->setCurrentIndex(at);
}

void TextPanelController::showSize()
{
    if (sizeValue_) {
        // Clamping first keeps a huge stored size within what lround can return; 23.6 is shown as
        // 24.
        sizeValue_->setText(QString::number(std::lround(std::clamp(fontSize_, 0.0, 1e6))));
    }
}

void TextPanelController::startEdittingTextItem(const std::shared_ptr<TextItem>& item)
{
    OptionPanel::startEdittingTextItem(item);
    if (!isEditting()) {
        return;
    }
    const fm::panel::TextPanelValues v = logic_.start(item);
    edtContent_->setText(v.content);
    selectFont(v.fontName);
    // Keeps the exact stored size, which the whole-number slider may not be able to show.
    fontSize_ = v.fontSize;
    if (sldFontSize_) {
        // Otherwise the slider's handler would replace a stored 23.6 with 24 and write it into the
        // item as soon as the panel opens.
        const QSignalBlocker quiet(sldFontSize_);
        sldFontSize_->setValue(static_cast<int>(std::lround(std::clamp(v.fontSize, 0.0, 1e6))));
        showSize();
    }
    clwlFontColor_->setColor(v.color);
    // Typing goes straight into the text.
    edtContent_->setFocus(Qt::OtherFocusReason);
    edtContent_->selectAll();
}

void TextPanelController::endEditting()
{
    // This last write does not go through updateItem, so the delegate is not told of it. The
    // controls are read before the base class ends the editing.
    if (logic_.isEditting()) {
        logic_.end(values());
    }
    OptionPanel::endEditting();
}

fm::panel::TextPanelValues TextPanelController::values() const
{
    // The size comes from fontSize_ and not from the slider, so changing the font or colour does
    // not round it.
    return {edtContent_->text(), ppBtnFontName_->currentText(), fontSize_, clwlFontColor_->color()};
}

void TextPanelController::contentEdited(const QString& text)
{
    const QString kept = logic_.contentAfterEdit(text);
    // The field was emptied: the placeholder goes in fully selected, so the next key typed
    // replaces it.
    if (kept == logic_.placeholderText() && kept != text) {
        edtContent_->setText(kept);
        edtContent_->selectAll();
    } else if (kept != text) {
        // Control characters (a pasted NUL) are dropped where they stood.
        const int dropped = static_cast<int>(text.left(edtContent_->cursorPosition()).size()
            - TextItem::withoutControlCharacters(text.left(edtContent_->cursorPosition())).size());
        // setText moves the cursor to the end, so its place is worked out first, less the
        // characters dropped before it. With the cursor at 4 and one dropped character to its
        // left, it goes to 3.
        const int cursor = edtContent_->cursorPosition() - dropped;
        edtContent_->setText(kept);
        edtContent_->setCursorPosition(cursor);
    }
    // Comes after the field is corrected, because values() reads the text from the field and not
    // from the argument.
    updateItem();
}

void TextPanelController::updateItem()
{
    // While no item is edited, write returns false and a change to the controls stays unreported.
    if (logic_.write(values())) {
        reportChange();
    }
}

// The Photo kind leaves out the size row and its handler.
PhotoTextViewController::PhotoTextViewController(QWidget* parent)
    : TextPanelController(fm::editors::PanelKind::PhotoText, TextPanelLogic::Kind::Photo, parent)
{ }

// Runs after the item has been written, so the delegate finds the new values in it.
void PhotoTextViewController::reportChange()
{
    if (oDelegate()) {
        oDelegate()->updatePhotoTextItem();
    }
}

// The Clip kind brings the size slider and its own placeholder.
NormalTextViewController::NormalTextViewController(QWidget* parent)
    : TextPanelController(fm::editors::PanelKind::NormalText, TextPanelLogic::Kind::Clip, parent)
{ }

void NormalTextViewController::reportChange()
{
    if (oDelegate()) {
        oDelegate()->updateNormalTextItem();
    }
}
