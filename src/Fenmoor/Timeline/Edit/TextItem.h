#pragma once
// TextItem: the text of a text clip or text card with its font, colour and size.
//
// Threads: written on the GUI thread (panels, the in-place editor), read by the serial
// work thread; strings and colour are Guarded values, the size an atomic.
//
// The text holds no control character but newline and tab: any other (a NUL pasted in, or
// read from a foreign file) is dropped with the rest of the text kept, so the archive
// keeps the whole text and the renderer draws what the panel shows.
//
// Archive: "TI_" keys. A missing text or font name reads nil and a missing size 0; a
// missing colour reads white, the fresh value, so a text is never left without colour.
// A size is held to what the text panel makes (fm::bounds::kFontSize). Control
// characters dropped from a stored text are counted (droppedOnRead); the track that holds
// the text notes them like a value brought back, naming the title by what the person
// sees: its text and its place (noteDroppedOnRead).
//
// Ownership: held by its clip through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <atomic>

inline const QString kDefaultTextContent = QStringLiteral("Text Here");
inline const QString kDefaultTextFontName = QStringLiteral("Lucida Grande");

class TextItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(TextItem)
public:
    // "Text Here", "Lucida Grande", white, 60.
    TextItem();
    explicit TextItem(fm::ArchiveDecoding);

    // {"Content", "FontName", "FontSize" (number), "FontColor"} of the current values.
    QVariantMap makeInfoDictionary() const;
    // The same keys with "Text", "Lucida Grande", 60 and white.
    static QVariantMap makePreviewInfoDictionary();

    // The text less its control characters other than newline and tab.
    static QString withoutControlCharacters(const QString& text);

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    // How many control characters the read from an archive dropped (0 for a text made
    // here).
    int droppedOnRead() const { return droppedOnRead_.load(); }
    // When the read dropped any, notes it as a value brought back, the title named by its
    // text as shown (cut short) and by `place` ("title 2 of the text track").
    void noteDroppedOnRead(const QString& place) const;

    QString strContent() const { return strContent_.get(); }
    void setStrContent(const QString& v) { strContent_.set(withoutControlCharacters(v)); }
    QString strFontName() const { return strFontName_.get(); }
    void setStrFontName(const QString& v) { strFontName_.set(v); }
    QColor clFontColor() const { return clFontColor_.get(); }
    void setClFontColor(const QColor& v) { clFontColor_.set(v); }
    double dFontSize() const { return dFontSize_.load(); }
    void setDFontSize(double v) { dFontSize_.store(v); }

private:
    fm::ModelGuarded<QString> strContent_;
    fm::ModelGuarded<QString> strFontName_;
    fm::ModelGuarded<QColor> clFontColor_ {QColor(Qt::white)};
    fm::ModelValue<double> dFontSize_ {0.0};
    std::atomic<int> droppedOnRead_ {0};
};
FM_REGISTER_ARCHIVABLE(TextItem)
