#pragma once
// TransitionPanelLogic: the transition panel without widgets: the duration (slider and
// field, one decimal and "S"), the used flag, and the three apply-to-all actions. Every
// change is written into the edited TransitionItem at once; nothing waits for the end
// of editing. The template choice goes up by name from the panel's chooser.
//
// Every action of a panel that edits no transition does nothing.
//
// Threads: GUI thread only. The item is shared with its clip or block while edited.

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class Confirmation;
class TransitionItem;

inline const QString kAskApplyTransitionDurationToAll
    = QStringLiteral("Would you like to apply the transition duration to all?");
inline const QString kAskApplyTransitionPermissionToAll
    = QStringLiteral("Would you like to apply the transition permission to all?");

class TransitionPanelLogic {
public:
    using Thumbnailer = std::function<QImage(const QVariantMap& information)>;

    // The slider's range (seconds).
    void setDurationRange(double minimum, double maximum);
    double durationMin() const { return min_; }
    double durationMax() const { return max_; }

    void startEditting(const std::shared_ptr<TransitionItem>& item);
    void endEditting();
    bool isEditting() const { return item_ != nullptr; }
    const std::shared_ptr<TransitionItem>& item() const { return item_; }

    double duration() const { return duration_; }
    const QString& durationText() const { return text_; }
    bool used() const { return used_; }

    // The slider moved: shown and written at once.
    void durationChange(double seconds);
    // The field's editing ended; false when refused (the saved text is shown again).
    bool durationTextDidEndEditing(const QString& text, const QString& saved);
    void permissionChange(bool used);

    // Asked through `ask`, done only on "OK". The template's apply-to-all then posts the
    // thumbnail flush with `panel` as its object.
    bool applyToAll(Confirmation& ask, const void* panel, const Thumbnailer& thumbnailWithInformation);
    bool applyDurationToAll(Confirmation& ask);
    bool applyBeUsedToAll(Confirmation& ask);

private:
    std::shared_ptr<TransitionItem> item_;
    double min_ = 0.1;
    double max_ = 10.0;
    double duration_ = 0;
    QString text_;
    bool used_ = false;
};
