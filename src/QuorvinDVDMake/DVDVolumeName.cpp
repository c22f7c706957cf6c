/*
 * Turns a free-form disc name into two restricted forms and patches one of them into a finished
 * image. isoVolumeId reduces the name to A-Z, 0-9 and single underscores; udfVolumeName keeps most
 * Unicode but counts UTF-8 bytes, and falls back to isoVolumeId when nothing visible remains.
 * setIsoVolumeId overwrites a fixed field in the image file, after checking that the descriptor is
 * there. No state is kept between calls.
 */
#include "QuorvinDVDMake/DVDVolumeName.h"

#include <QFile>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace dvd {

namespace {

// Latin letters that Unicode does not decompose into a base letter and marks.
struct Spelling {
    // Both cases of a letter need their own entry, and the replacement must already be in
    // capitals, since isoVolumeId adds it without folding case.
    char16_t letter;
    const char* latin;
};
constexpr std::array<Spelling, 24> kSpellings {{
    {u'Æ', "AE"},
    {u'æ', "AE"},
    {u'Ø', "O"},
    {u'ø', "O"},
    {u'ß', "SS"},
    {u'ẞ', "SS"},
    {u'Ł', "L"},
    {u'ł', "L"},
    {u'Đ', "D"},
    {u'đ', "D"},
    {u'Ð', "D"},
    {u'ð', "D"},
    {u'Þ', "TH"},
    {u'þ', "TH"},
    {u'Œ', "OE"},
    {u'œ', "OE"},
    {u'ı', "I"},
    {u'Ħ', "H"},
    {u'ħ', "H"},
    {u'Ŧ', "T"},
    {u'ŧ', "T"},
    {u'Ŋ', "NG"},
    {u'ŋ', "NG"},
    {u'ƒ', "F"},
}};

const char* spelling(QChar c)
{
    for (const Spelling& s : kSpellings) {
        if (s.letter == c.unicode()) {
            return s.latin;
        }
    }
    return nullptr;
}

bool isDCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The primary volume descriptor (type 1, "CD001", version 1) in the image's sector 16,
// its volume identifier at byte 40.
constexpr qint64 kDescriptorOffset = 16 * 2048;
constexpr char kDescriptorHead[] = {1, 'C', 'D', '0', '0', '1', 1};
constexpr qint64 kVolumeIdOffset = kDescriptorOffset + 40;

} // namespace

QString isoVolumeId(const QString& name)
{
    QString id;
    bool gap = false;
    // An underscore is written only when a further character follows a gap, so leading and
    // trailing gaps vanish and runs collapse. "Été 2024 – Ærø!" becomes "ETE_2024_AERO".
    const auto add = [&](QChar c) {
        if (gap && !id.isEmpty()) {
            id += u'_';
        }
        gap = false;
        id += c;
    };
    // Decomposition splits é into e and a combining accent; the accent is then skipped without
    // opening a gap, which keeps the word whole.
    for (const QChar c : name.normalized(QString::NormalizationForm_KD)) {
        if (c.isMark()) {
            continue;
        }
        if (const char* latin = spelling(c)) {
            for (const char* p = latin; *p != '\0'; ++p) {
                add(QLatin1Char(*p));
            }
            continue;
        }
        const QChar upper = c >= u'a' && c <= u'z' ? QChar(c.unicode() - u'a' + u'A') : c;
        if (isDCharacter(upper)) {
            add(upper);
        } else {
            gap = true;
        }
    }
    id.truncate(kVolumeIdBytes);
    // Cutting at 32 can leave an underscore last, when the character after it fell away.
    while (id.endsWith(u'_')) {
        id.chop(1);
    }
    return id.isEmpty() ? QString::fromLatin1(kDefaultVolumeId) : id;
}

QString udfVolumeName(const QString& name)
{
    // Whole characters at a time: a letter keeps its marks, and an emoji its variation
    // selector or the rest of its sequence, as one underscore.
    QString out;
    qsizetype bytes = 0;
    bool kept = false;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    for (qsizetype start = 0, end = characters.toNextBoundary(); end > start;
         start = end, end = characters.toNextBoundary()) {
        const QStringView character = QStringView(name).mid(start, end - start);
        const bool held = std::ranges::none_of(
            character, [](QChar c) { return c.isSurrogate() || c.category() == QChar::Other_Control; });
        const QString piece = held ? character.toString() : QStringLiteral("_");
        bytes += piece.toUtf8().size();
        // The size is tested before the piece is added, so no character is split: after 31 ASCII
        // letters, é (2 bytes) would make 33 and is left out.
        if (bytes > kVolumeIdBytes) {
            break;
        }
        out += piece;
        kept = kept || (held && !piece.trimmed().isEmpty());
    }
    return kept ? out : isoVolumeId(name);
}

bool setIsoVolumeId(const QString& path, const QString& id, QString* error)
{
    QFile image(path);
    if (!image.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("The image %1 cannot be written: %2").arg(path, image.errorString());
        return false;
    }
    QByteArray head;
    if (image.seek(kDescriptorOffset)) {
        head = image.read(sizeof kDescriptorHead);
    }
    // Checked before anything is written, so a file of another kind keeps its bytes.
    if (head != QByteArray::fromRawData(kDescriptorHead, sizeof kDescriptorHead)) {
        *error = QStringLiteral("The image %1 holds no ISO 9660 volume descriptor.").arg(path);
        return false;
    }
    // The field is exactly 32 bytes, filled with spaces or cut, so a shorter name leaves no rest
    // of the old one and the next field stays untouched.
    const QByteArray field = id.toLatin1().leftJustified(kVolumeIdBytes, ' ', true);
    // QFile buffers writes; flush() brings a write error out here, while it can still be reported.
    if (!image.seek(kVolumeIdOffset) || image.write(field) != field.size() || !image.flush()) {
        *error = QStringLiteral("The image %1 cannot be written: %2").arg(path, image.errorString());
        return false;
    }
    return true;
}

} // namespace dvd
