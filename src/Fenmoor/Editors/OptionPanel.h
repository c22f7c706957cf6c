#pragma once
// OptionPanel: one option panel of the host: the shared skeleton (a clickable header
// titled with the panel's name, and a 0.16 grey body that hides while the header is
// closed) and the panel's editing life: a start operation takes the model object it
// edits and keeps it until endEditting. Actions of a panel check for their model first:
// a panel that edits nothing reports nothing.
//
// The settings of each panel are built by its own class, deriving from this one and
// placing its controls in the body. The transition, slideshow and template panels hold
// their template chooser (SinglePreviewController) at the top of the body: it shows the
// edited item's template, and a pick goes up by name (updateTransitionName,
// updateSlideshowName, updateTemplateName) for the main window to apply.
//
// Numeric fields: a panel hands each of its fields to watchNumericField; the text a
// field held when its editing began (focus or first key) is kept, and when editing ends
// (Return, focus leaving, or endFieldEditing before an action that needs the typed
// value) controlTextDidEndEditing gets the field and that saved text, so a refused text
// can be put back. Questions (apply to all) go through confirmation(), the asker with
// "OK" and "Cancel"; without an asker nothing is confirmed.
//
// Threads: GUI thread only. Ownership: the model objects are shared with their items;
// the delegate (the host) and the library panel are not owned.

#include "Fenmoor/Editors/EditorUiServices.h"
#include "Fenmoor/Editors/OptionStack.h"
#include "Fenmoor/Library/SinglePreviewController.h"

#include "Fenmoor/Timeline/Common/EditorServices.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>

class FilterItem;
class ItemEditorDelegate;
class MaskItem;
class NormalDisplayView;
class PhotoLineItem;
class QLineEdit;
class QuartzPreviewController;
class SlideshowBGItem;
class SlideshowItem;
class TemplateItem;
class TextItem;
class TopTitleView;
class TransitionItem;

class OptionPanel : public QWidget, public SinglePreviewControllerDelegate {
    Q_OBJECT
public:
    explicit OptionPanel(fm::editors::PanelKind kind, QWidget* parent = nullptr);
    ~OptionPanel() override;

    fm::editors::PanelKind kind() const { return kind_; }
    TopTitleView* vTopTitleView() const { return vTopTitleView_; }
    NormalDisplayView* vBackgroundView() const { return vBackgroundView_; }
    // The template chooser of the transition, slideshow and template panels; null else.
    SinglePreviewController* vCtrlSinglePreviewController() const { return vCtrlSinglePreviewController_; }

    void setODelegate(ItemEditorDelegate* delegate) { oDelegate_ = delegate; }
    ItemEditorDelegate* oDelegate() const { return oDelegate_; }
    // The asker, file and colour choosers the panel's actions use (given by the host).
    virtual void setServices(const EditorUiServices& services) { services_ = services; }
    const EditorUiServices& services() const { return services_; }
    // Gives the chooser the library panel and fills it with the panel's template type.
    void setOQuartzPreviewController(QuartzPreviewController* panel);

    // --- editing: each panel answers the start of its own model ---
    virtual void startEdittingPhotoLineItem(
        const std::shared_ptr<PhotoLineItem>& item); // motion, text motion
    virtual void startEdittingTransitionItem(const std::shared_ptr<TransitionItem>& item);
    virtual void startEdittingFilterItem(const std::shared_ptr<FilterItem>& item);
    virtual void startEdittingMaskItem(const std::shared_ptr<MaskItem>& item);
    virtual void startEdittingSlideshowItem(const std::shared_ptr<SlideshowItem>& item);
    virtual void startEdittingSlideshowBGItem(const std::shared_ptr<SlideshowBGItem>& item);
    virtual void startEdittingTextItem(const std::shared_ptr<TextItem>& item); // text-on-photo, text
    virtual void startEdittingTemplateItem(const std::shared_ptr<TemplateItem>& item);
    virtual void endEditting();
    virtual void becomeCustomMotion() { }
    virtual void previewMotionInMotionCrop() { }
    virtual void updateDisplaySize(const QSizeF& size) { displaySize_ = size; }

    // The model object under edit, null while idle.
    const std::shared_ptr<void>& editedModel() const { return oModel_; }
    bool isEditting() const { return oModel_ != nullptr; }

    // The chooser's pick.
    void previewItemDidChangedToNewTitle(const QString& name) override;

    // Ends the editing of the field being edited, as a click elsewhere would: its text is
    // normalised and taken before an action that reads it.
    void endFieldEditing();
    // The text the field being edited held when its editing began; empty when none is.
    const QString& strTempStringValue() const { return strTempStringValue_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Takes the model when this panel is of `kind`; false (and nothing kept) otherwise.
    bool takeModel(fm::editors::PanelKind kind, std::shared_ptr<void> model);
    // Reports the beginning and end of `field`'s editing (see above).
    void watchNumericField(QLineEdit* field);
    // A watched field's editing ended; `savedText` is what it held when editing began.
    virtual void controlTextDidEndEditing(QLineEdit* /*field*/, const QString& /*savedText*/) { }
    // The asker as a Confirmation ("OK" is the first button).
    Confirmation& confirmation() { return confirmation_; }
    // The area of the body below the template chooser (all of it without one), in body
    // coordinates.
    QRect bodyContentRect() const;
    QSizeF displaySize_;

private:
    class AskerConfirmation : public Confirmation {
    public:
        explicit AskerConfirmation(const OptionPanel& panel)
            : panel_(panel)
        { }
        bool confirm(const QString& question) override;

    private:
        const OptionPanel& panel_;
    };

    void layoutChildren();
    void beginFieldEditing(QLineEdit* field);
    void fieldEditingEnded(QLineEdit* field);

    const fm::editors::PanelKind kind_;
    TopTitleView* vTopTitleView_ = nullptr;
    NormalDisplayView* vBackgroundView_ = nullptr;
    SinglePreviewController* vCtrlSinglePreviewController_ = nullptr;
    QPointer<QLineEdit> editingField_;
    QString strTempStringValue_;
    AskerConfirmation confirmation_ {*this};
    ItemEditorDelegate* oDelegate_ = nullptr;
    std::shared_ptr<void> oModel_;
    EditorUiServices services_;
};
