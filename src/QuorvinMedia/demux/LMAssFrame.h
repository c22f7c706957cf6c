#pragma once
// LMAssFrame: one decoded text subtitle event (an ASS event line) and the dialogue text
// a viewer sees. Plain value object; any thread, one at a time.

#include <QString>
#include <cstdint>

class LMAssFrame {
public:
    int32_t text_index = 0;
    uint32_t start_display_time = 0; // milliseconds after pts
    uint32_t end_display_time = 0; // milliseconds after pts
    QString ass; // the event line
    QString event_format;
    int64_t pts = 0; // microseconds

    QString assString() const { return ass; }

    // The event's text field with override blocks removed and "\N" as line breaks.
    QString dialogString() const;

    // The part of `text` after its n-th comma ("" when it has fewer); n below 2 counts
    // as 1.
    static QString findAssTextString(const QString& text, int n);
    // The same within [from, from + length): returns the position after the n-th comma,
    // or -1 when there is none.
    static qsizetype findAssTextString(const QString& text, qsizetype from, qsizetype length, int n);
    // The text without "{...}" override blocks; a null string counts as "".
    static QString removeBraceFromTextString(const QString& text);
};
