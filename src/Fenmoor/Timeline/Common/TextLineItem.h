#pragma once
// TextLineItem: one clip of the text track, a title laid over the video: its text with
// font settings (TextItem), the text template that animates it and sets its duration
// (TemplateItem), and where the title's centre stands, as fractions of the output frame
// (0.5, 0.5 for a new clip).
//
// Archive: "SI_TextItem", "SI_TemplateItem", "SI_PositionX", "SI_PositionY". A missing
// position reads 0.0 (reading does not start from a new clip's values); a missing text
// or template item is made fresh, so the renderers never meet a null one. A position is
// held to 0 ... 1, the span the text editor moves the title's centre in (fm::bounds).
//
// Threads: written on the GUI thread, read by the work thread; atomics and Guarded
// objects replaced whole. Ownership: held by its clip view (std::shared_ptr); owns both
// settings objects. Failure: none beyond the archive rules above.

#include "Fenmoor/Timeline/Edit/TemplateItem.h"
#include "Fenmoor/Timeline/Edit/TextItem.h"
#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class TextLineItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TextLineItem)
public:
    TextLineItem();
    explicit TextLineItem(fm::ArchiveDecoding);

    // A new clip whose text item holds the text.
    static std::shared_ptr<TextLineItem> itemWithText(const QString& text);

    // Only a text template ("QuartzType_Text") fits.
    bool canAcceptInfoDic(const QVariantMap& info) const;
    // A text template: the template item standardised (move in and out 1 s), then named
    // after "QuartzName"; the duration is left alone.
    void updateTheInfoDic(const QVariantMap& info);
    QString templateName() const;
    QString textContent() const;
    void setRenderDuration(double seconds);
    double rendertDuration() const;
    // {"QuartzType": "QuartzType_Text", "QuartzName": the template's name}.
    QVariantMap textRenderInfoDic() const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;
    // The title's values brought back within range as it was read ("KEY: was → now"),
    // kept by its clip as it reads it for the opening to name with the title's place.
    QStringList valuesBroughtBackOnRead() const { return valuesOnRead_.get(); }
    void setValuesBroughtBackOnRead(const QStringList& notes) { valuesOnRead_.set(notes); }

    std::shared_ptr<TextItem> oTextItem() const { return oTextItem_.get(); }
    void setOTextItem(std::shared_ptr<TextItem> v);
    std::shared_ptr<TemplateItem> oTemplateItem() const { return oTemplateItem_.get(); }
    void setOTemplateItem(std::shared_ptr<TemplateItem> v);
    double dPositionX() const { return dPositionX_.load(); }
    void setDPositionX(double v) { dPositionX_.store(v); }
    double dPositionY() const { return dPositionY_.load(); }
    void setDPositionY(double v) { dPositionY_.store(v); }

private:
    fm::Guarded<std::shared_ptr<TextItem>> oTextItem_;
    fm::Guarded<std::shared_ptr<TemplateItem>> oTemplateItem_;
    fm::Guarded<QStringList> valuesOnRead_;
    fm::ModelValue<double> dPositionX_ {0.5};
    fm::ModelValue<double> dPositionY_ {0.5};
};
FM_REGISTER_ARCHIVABLE(TextLineItem)
