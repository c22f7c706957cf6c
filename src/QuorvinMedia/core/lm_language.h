#pragma once
// The QuickTime language codes (0 to 138) with their ISO 639-2 codes and English
// display names, and the display name of a language code for the user. Any thread.

#include <QMap>
#include <QString>
#include <QStringList>

// The ISO 639-2 code for a QuickTime language code; "" when out of range or empty.
// Two-letter codes keep their trailing blank ("hr ").
QString lm_get_mov_iso639_2_lang_code_by_index(int index);
// Decimal language code ("0" to "138") to English display name, built once.
const QMap<QString, QString>& lm_get_mov_iso639_2_lang_display_map();
// Display names, in code order, of every code with both a table entry and a name.
QStringList lm_get_mov_iso639_2_lang_displays();
// The ISO 639-2 code for a display name; an unknown name gives "eng".
QString lm_get_mov_iso639_2_lang_code(const QString& display);

// Class-method helpers of the library.
class LibMedia {
public:
    // The display name of a language code ("fr", "fra", ...). Names are English: the
    // locale library gives English language names for codes.
    static QString displayStringForLanguage(const QString& code);
    // Runs the block and logs timing statistics every 5 s ("%f %f %f %d").
    template <class F> static void timeProfileBlock(F&& block)
    {
        const double start = now();
        block();
        record(now() - start);
    }

private:
    static double now();
    static void record(double seconds);
};
