#pragma once
// TextPanelLogic: the rules of the two text panels (a text card's and a text clip's),
// without widgets. The panel keeps the values its controls show; every keystroke, font,
// size or colour change writes all of them into the edited TextItem, and so does the
// end of editing. A text is never stored empty: the field is refilled with the panel's
// placeholder first. Its control characters other than newline and tab are dropped, in
// the field as in the item, and its length is not limited. A font the system does not
// have is still listed and kept.
//
// Threads: GUI thread only. Ownership: the item is shared with its clip, from start()
// to end().

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>

class TextItem;

namespace fm::panel {

struct TextPanelValues {
    QString content;
    QString fontName;
    double fontSize = 0; // the clip panel's slider; the card panel keeps the item's size
    QColor color;
};

class TextPanelLogic {
public:
    enum class Kind {
        Photo, // the text of a text card: no size control
        Clip, // the text of a text-track clip
    };

    explicit TextPanelLogic(Kind kind);

    Kind kind() const { return kind_; }
    bool hasFontSize() const { return kind_ == Kind::Clip; }
    // "Text Here" (card) or "Add Text Here" (clip).
    QString placeholderText() const;

    // Takes the item and gives what the controls show.
    TextPanelValues start(std::shared_ptr<TextItem> item);
    // The field's text after an edit: without control characters other than newline and
    // tab; the placeholder when it became empty.
    QString contentAfterEdit(const QString& text) const;
    // Writes every value into the item; false (nothing written) while none is edited.
    bool write(const TextPanelValues& values);
    // Writes once more, then lets the item go.
    void end(const TextPanelValues& values);

    const std::shared_ptr<TextItem>& item() const { return item_; }
    bool isEditting() const { return item_ != nullptr; }
    // The font name last taken from or written to the item.
    const QString& strTempFontName() const { return strTempFontName_; }

    // The font pop-up's entries: the installed families, and `current` after them when
    // it is not one of them.
    static QStringList fontEntries(const QStringList& installed, const QString& current);

private:
    Kind kind_;
    std::shared_ptr<TextItem> item_;
    QString strTempFontName_;
};

} // namespace fm::panel
