/*
 * Maps QuickTime language codes to ISO 639-2 codes and English names, names any language code for
 * display, and keeps timing statistics. The code table and the name map share one numbering, and
 * the lookups join them through it: a display name leads to a number, and the number to a code.
 * The timing part adds up every measured block in one process-wide record under a mutex and logs
 * it from time to time.
 */
#include "QuorvinMedia/core/lm_language.h"

#include "platform/foundation/Log.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <mutex>

namespace {

// The position in the table is the QuickTime code, so entries must not be moved or removed; a code
// without an ISO entry holds "". Codes can repeat: 19 and 33, the two Chinese scripts, are both
// "chi".
const char* const kLangCodes[139] = {"eng", "fra", "ger", "ita", "dut", "swe", "spa", "dan", "por", "nor",
    "heb", "jpn", "ara", "fin", "gre", "ice", "mlt", "tur", "hr ", "chi", "urd", "hin", "tha", "kor", "lit",
    "pol", "hun", "est", "lav", "", "fo ", "", "rus", "chi", "", "iri", "alb", "ron", "ces", "slk", "slv",
    "yid", "sr ", "mac", "bul", "ukr", "bel", "uzb", "kaz", "aze", "aze", "arm", "geo", "mol", "kir", "tgk",
    "tuk", "mon", "", "pus", "kur", "kas", "snd", "tib", "nep", "san", "mar", "ben", "asm", "guj", "pa ",
    "ori", "mal", "kan", "tam", "tel", "", "bur", "khm", "lao", "vie", "ind", "tgl", "may", "may", "amh",
    "tir", "orm", "som", "swa", "", "run", "", "mlg", "epo", "", "", "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "wel", "baq", "cat",
    "lat", "que", "grn", "aym", "tat", "uig", "dzo", "jav"};

} // namespace

QString lm_get_mov_iso639_2_lang_code_by_index(int index)
{
    if (index < 0 || index > 138) {
        return {};
    }
    return QString::fromLatin1(kLangCodes[index]);
}

const QMap<QString, QString>& lm_get_mov_iso639_2_lang_display_map()
{
    // A function-local static is built once, safely, whichever thread asks first.
    static const QMap<QString, QString> map = [] {
        // Not every code has a name: 86 and 95 to 127 are left out, and a lookup of their keys in
        // the map gives an empty string.
        const std::pair<int, const char*> names[] = {{0, "English"}, {1, "French"}, {2, "German"},
            {3, "Italian"}, {4, "Dutch"}, {5, "Swedish"}, {6, "Spanish"}, {7, "Danish"}, {8, "Portuguese"},
            {9, "Norwegian"}, {10, "Hebrew"}, {11, "Japanese"}, {12, "Arabic"}, {13, "Finnish"},
            {14, "Greek"}, {15, "Icelandic"}, {16, "Maltese"}, {17, "Turkish"}, {18, "Croatian"},
            {19, "Traditional Chinese"}, {20, "Urdu"}, {21, "Hindi"}, {22, "Thai"}, {23, "Korean"},
            {24, "Lithuanian"}, {25, "Polish"}, {26, "Hungarian"}, {27, "Estonian"}, {28, "Lettish"},
            {29, "Sami"}, {30, "Faroese"}, {31, "Farsi"}, {32, "Russian"}, {33, "Simplified Chinese"},
            {34, "Flemish"}, {35, "Irish"}, {36, "Albanian"}, {37, "Romanian"}, {38, "Czech"}, {39, "Slovak"},
            {40, "Slovenian"}, {41, "Yiddish"}, {42, "Serbian"}, {43, "Macedonian"}, {44, "Bulgarian"},
            {45, "Ukrainian"}, {46, "Belarusian"}, {47, "Uzbek"}, {48, "Kazakh"}, {49, "Azerbaijani"},
            {50, "AzerbaijanAr"}, {51, "Armenian"}, {52, "Georgian"}, {53, "Moldavian"}, {54, "Kirghiz"},
            {55, "Tajiki"}, {56, "Turkmen"}, {57, "Mongolian"}, {58, "MongolianCyr"}, {59, "Pashto"},
            {60, "Kurdish"}, {61, "Kashmiri"}, {62, "Sindhi"}, {63, "Tibetan"}, {64, "Nepali"},
            {65, "Sanskrit"}, {66, "Marathi"}, {67, "Bengali"}, {68, "Assamese"}, {69, "Gujarati"},
            {70, "Punjabi"}, {71, "Oriya"}, {72, "Malayalam"}, {73, "Kannada"}, {74, "Tamil"}, {75, "Telugu"},
            {76, "Sinhala"}, {77, "Burmese"}, {78, "Khmer"}, {79, "Lao"}, {80, "Vietnamese"},
            {81, "Indonesian"}, {82, "Tagalog"}, {83, "MalayRoman"}, {84, "MalayArabic"}, {85, "Amharic"},
            {87, "Oromo"}, {88, "Somali"}, {89, "Swahili"}, {90, "Kinyarwanda"}, {91, "Rundi"},
            {92, "Nyanja"}, {93, "Malagasy"}, {94, "Esperanto"}, {128, "Welsh"}, {129, "Basque"},
            {130, "Catalan"}, {131, "Latin"}, {132, "Quechua"}, {133, "Guarani"}, {134, "Aymara"},
            {135, "Tatar"}, {136, "Uighur"}, {137, "Dzongkha"}, {138, "JavaneseRom"}};
        QMap<QString, QString> m;
        for (const auto& [code, name] : names) {
            m.insert(QString::number(code), QString::fromLatin1(name));
        }
        return m;
    }();
    return map;
}

QStringList lm_get_mov_iso639_2_lang_displays()
{
    const auto& map = lm_get_mov_iso639_2_lang_display_map();
    QStringList out;
    // Counting gives numeric order, which the map cannot: its keys are strings, so "10" sorts
    // before "2". Code 29 is skipped because its table entry is empty, and 86 because it has no
    // name.
    for (int code = 0; code <= 138; ++code) {
        const QString name = map.value(QString::number(code));
        if (!name.isEmpty() && kLangCodes[code][0] != '\0') {
            out << name;
        }
    }
    return out;
}

QString lm_get_mov_iso639_2_lang_code(const QString& display)
{
    // Stays 0, the code of English, when no name matches. "Dutch" finds key "4" and gives "dut"; a
    // known name whose table entry is empty, such as "Sami", gives "".
    int code = 0;
    const auto& map = lm_get_mov_iso639_2_lang_display_map();
    // The last key whose name matches, in key order.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == display) {
            code = it.key().toInt();
        }
    }
    return lm_get_mov_iso639_2_lang_code_by_index(code);
}

namespace {

QString languageName(const QString& code)
{
    if (code.isEmpty()) {
        return {};
    }
    // AnyLanguageCode accepts two-letter and three-letter codes alike. An unknown code comes back
    // as AnyLanguage; that and the C locale give an empty name, which tells the caller to try
    // something else.
    const QLocale::Language lang = QLocale::codeToLanguage(code, QLocale::AnyLanguageCode);
    if (lang == QLocale::AnyLanguage || lang == QLocale::C) {
        return {};
    }
    return QLocale::languageToString(lang);
}

// One set of totals for every block timed in the process, whichever thread or call site it comes
// from.
struct ProfileStats {
    std::mutex mutex; // guards the three fields below
    double lastReport = 0;
    double sum = 0;
    int count = 0;
};

ProfileStats& stats()
{
    static ProfileStats s;
    return s;
}

} // namespace

QString LibMedia::displayStringForLanguage(const QString& code)
{
    QString name = languageName(code);
    // A longer code is tried again by its first two letters: "hr " from the table above fails with
    // its blank, then "hr" gives Croatian. If that fails too, or the code is empty, the name of
    // "en" is used.
    if (name.isEmpty() && code.size() >= 3) {
        name = languageName(code.left(2));
    }
    if (name.isEmpty()) {
        name = languageName("en");
    }
    return name.isEmpty() ? code : name;
}

double LibMedia::now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

void LibMedia::record(double seconds)
{
    auto& s = stats();
    std::lock_guard lock(s.mutex);
    s.sum += seconds;
    s.count += 1;
    const double t = now();
    const double since = t - s.lastReport;
    // Checked only when a block finishes, so an idle spell makes the window longer than 5 s.
    // lastReport starts at 0, so the first block logs at once and opens the first real window.
    if (since > 5.0) {
        const int n = s.count < 1 ? 1 : s.count;
        // Average seconds per block, blocks per second, window length and block count: 10 blocks
        // taking 0.5 s in a 5.2 s window log 0.050000 1.923077 5.200000 10.
        qCInfo(fmLog).noquote() << QString::asprintf(
            "%f %f %f %d", s.sum / n, s.count / since, since, s.count);
        s.lastReport = t;
        s.sum = 0;
        s.count = 0;
    }
}
