/*
 * Builds the common shell of an option panel, a header over a fixed-height body, and runs the
 * editing state that derived panels rely on. Each start operation offers its item to takeModel,
 * which keeps it if the kind matches; until endEditting drops it, picks in the template chooser
 * travel on to the delegate. Beside this runs the editing of watched text fields: an event filter
 * notes where it begins, editingFinished or endFieldEditing closes it, and one field with its
 * saved text is held at a time.
 */
#include "Fenmoor/Editors/OptionPanel.h"

#include "Fenmoor/Editors/ItemEditorDelegate.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Timeline/Edit/Panel/DisplayViews.h"
#include "Fenmoor/Timeline/Edit/Panel/TopTitleView.h"
#include "Fenmoor/Timeline/Edit/SlideshowItem.h"
#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TransitionItem.h"

#include <QEvent>
#include <QLineEdit>

using fm::editors::PanelKind;

namespace {

constexpr int kBodyMargin = 12;

// The chooser's template type in a panel that has one: 3 transitions, 0 themes, 4 texts.
int chooserType(PanelKind kind)
{
    switch (kind) {
    case PanelKind::Transition:
        return 3;
    case PanelKind::Slideshow:
        return 0;
    case PanelKind::Template:
        return 4;
    default:
        // -1 stands for no chooser, since 0 is a real template type; the constructor therefore
        // tests for >= 0.
        return -1;
    }
}

} // namespace

OptionPanel::OptionPanel(PanelKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    const fm::editors::PanelInfo& info = fm::editors::panelInfo(kind);
    setAccessibleName(info.title);
    vTopTitleView_ = new TopTitleView(this);
    vTopTitleView_->updateTitle(info.title);
    vTopTitleView_->setIBackViewHight(info.openHeight);
    vBackgroundView_ = new NormalDisplayView(this);
    vBackgroundView_->enumContentType = 0;
    vBackgroundView_->clDisplayColor = QColor::fromRgbF(0.16, 0.16, 0.16, 1.0);
    // The body follows the header's open state by visibility alone; its geometry stays that of the
    // open panel.
    connect(vTopTitleView_, &TopTitleView::expansionChanged, vBackgroundView_, &QWidget::setVisible);
    if (chooserType(kind) >= 0) {
        vCtrlSinglePreviewController_ = new SinglePreviewController(vBackgroundView_);
        vCtrlSinglePreviewController_->setODelegate(this);
    }
    resize(240, info.openHeight);
    // A hidden widget gets its resize event only when it is shown, so the children are placed here
    // by hand to have valid geometry before that.
    layoutChildren();
}

OptionPanel::~OptionPanel()
{
    // A field that has the focus when the window goes ends its editing in QWidget's
    // destructor, when the panel's own state is already gone: its controls' signals no
    // longer reach the panel from here on.
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

void OptionPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void OptionPanel::layoutChildren()
{
    const int open = fm::editors::panelInfo(kind_).openHeight;
    const int header = fm::editors::kClosedPanelHeight;
    vTopTitleView_->setGeometry(0, 0, width(), header);
    // The body takes the open height less the header, also while the panel is closed: a Motion
    // panel of 200 has a body of 180.
    vBackgroundView_->setGeometry(0, header, width(), open - header);
    if (vCtrlSinglePreviewController_) {
        vCtrlSinglePreviewController_->setGeometry(
            kBodyMargin, kBodyMargin, std::max(200, width() - 2 * kBodyMargin), 75);
    }
}

QRect OptionPanel::bodyContentRect() const
{
    const int open = fm::editors::panelInfo(kind_).openHeight;
    const int body = open - fm::editors::kClosedPanelHeight;
    // The chooser ends at 12 + 75 = 87, and a gap of 8 puts the controls at 95. For a Template
    // panel of 176 the body is 156, which leaves 156 - 95 - 6 = 55 for them; a Filter panel of 144
    // starts at 12 and has 106.
    const int top = vCtrlSinglePreviewController_ ? kBodyMargin + 75 + 8 : kBodyMargin;
    return QRect(kBodyMargin, top, std::max(40, width() - 2 * kBodyMargin), std::max(20, body - top - 6));
}

void OptionPanel::watchNumericField(QLineEdit* field)
{
    field->installEventFilter(this);
    // Passing the panel as context makes it the receiver of the lambda's connection, which is what
    // lets the destructor's disconnect cut it.
    connect(field, &QLineEdit::editingFinished, this, [this, field] { fieldEditingEnded(field); });
}

bool OptionPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Editing begins with the focus or with the first key, whichever comes first; the key
    // is seen here before the field takes it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress) {
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            beginFieldEditing(field);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OptionPanel::beginFieldEditing(QLineEdit* field)
{
    // Later keys of the same editing stop here, so the saved text stays the one from the start:
    // typing 5 into "12" still leaves "12" saved.
    if (editingField_ == field) {
        return;
    }
    // The earlier field is ended first, because its saved text is about to be overwritten.
    if (editingField_) {
        fieldEditingEnded(editingField_);
    }
    editingField_ = field;
    strTempStringValue_ = field->text();
}

void OptionPanel::fieldEditingEnded(QLineEdit* field)
{
    // A field's text set by the panel, or a focus that came and went without a key,
    // still ends here: with the saved text being the text it holds, nothing is refused.
    const QString saved = editingField_ == field ? strTempStringValue_ : field->text();
    // The state is cleared before the hook runs, so strTempStringValue() is already empty there; a
    // derived panel must use the text passed to it.
    editingField_ = nullptr;
    strTempStringValue_.clear();
    controlTextDidEndEditing(field, saved);
}

void OptionPanel::endFieldEditing()
{
    // The pointer is copied because fieldEditingEnded clears editingField_ while the field is
    // still needed for the focus check.
    if (QLineEdit* field = editingField_) {
        fieldEditingEnded(field);
        if (field->hasFocus()) {
            // The focus leaves without a second end (editingFinished comes only for a change).
            const QSignalBlocker quiet(field);
            vBackgroundView_->setFocus();
        }
    }
}

bool OptionPanel::AskerConfirmation::confirm(const QString& question)
{
    // The asker is looked up at each question, so services given after construction are used.
    fm::Asker* asker = panel_.services().asker;
    return asker
        && asker->ask(fm::AskRequest {
               question, {}, {QStringLiteral("OK"), QStringLiteral("Cancel")}, fm::AskStyle::Warning})
        == 0;
}

void OptionPanel::setOQuartzPreviewController(QuartzPreviewController* panel)
{
    if (!vCtrlSinglePreviewController_) {
        return;
    }
    // The library goes in before the type is set up, since the chooser fills from it.
    vCtrlSinglePreviewController_->setOQuartzPreviewController(panel);
    vCtrlSinglePreviewController_->setupWithQuartzType(chooserType(kind_));
}

// Returns true only if the kind matches and the model is not null. A null model of the matching
// kind clears the one held and returns false, so callers may dereference the item after true. The
// pointer's type is erased here; kind_ tells which type it may be cast back to.
bool OptionPanel::takeModel(PanelKind kind, std::shared_ptr<void> model)
{
    if (kind != kind_) {
        return false;
    }
    oModel_ = std::move(model);
    return oModel_ != nullptr;
}

void OptionPanel::startEdittingPhotoLineItem(const std::shared_ptr<PhotoLineItem>& item)
{
    // A photo item serves two kinds. A panel has one fixed kind, so at most one of the two calls
    // stores it.
    if (!takeModel(PanelKind::Motion, item)) {
        takeModel(PanelKind::TextMotion, item);
    }
}

void OptionPanel::startEdittingTransitionItem(const std::shared_ptr<TransitionItem>& item)
{
    if (takeModel(PanelKind::Transition, item)) {
        vCtrlSinglePreviewController_->updateWithTitle(item->strTransitionName());
    }
}

void OptionPanel::startEdittingFilterItem(const std::shared_ptr<FilterItem>& item)
{
    takeModel(PanelKind::Filter, item);
}

void OptionPanel::startEdittingMaskItem(const std::shared_ptr<MaskItem>& item)
{
    takeModel(PanelKind::Mask, item);
}

void OptionPanel::startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem>& item)
{
    if (takeModel(PanelKind::Slideshow, item)) {
        vCtrlSinglePreviewController_->updateWithTitle(item->strSlideshowName());
    }
}

void OptionPanel::startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem>& item)
{
    takeModel(PanelKind::Background, item);
}

void OptionPanel::startEdittingTextItem(const std::shared_ptr<TextItem>& item)
{
    // Both text kinds take the same item type; which of them this panel is decides the call that
    // stores it.
    if (!takeModel(PanelKind::PhotoText, item)) {
        takeModel(PanelKind::NormalText, item);
    }
}

void OptionPanel::startEdittingTemplateItem(const std::shared_ptr<TemplateItem>& item)
{
    if (takeModel(PanelKind::Template, item)) {
        vCtrlSinglePreviewController_->updateWithTitle(item->strTemplateName());
    }
}

void OptionPanel::endEditting()
{
    // Gives up the panel's share of the model; from here isEditting() is false and picks are
    // dropped.
    oModel_.reset();
}

void OptionPanel::previewItemDidChangedToNewTitle(const QString& name)
{
    // The name is not written to the model here; it goes to the delegate, and without a model or
    // delegate the pick has no effect.
    if (!oModel_ || !oDelegate_) {
        return;
    }
    switch (kind_) {
    case PanelKind::Transition:
        oDelegate_->updateTransitionName(name);
        break;
    case PanelKind::Slideshow:
        oDelegate_->updateSlideshowName(name);
        break;
    case PanelKind::Template:
        oDelegate_->updateTemplateName(name);
        break;
    default:
        break;
    }
}
