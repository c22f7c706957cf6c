#include "Fenmoor/Shell/ClipOpeningWords.h"

#include "Fenmoor/Source/Control/LengthWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace fm {

namespace {

// ", no longer B" when the lengths read differently.
QString noLonger(double now, double before)
{
    return lengthInWords(before) == lengthInWords(now)
        ? QString()
        : QStringLiteral(", no longer %1").arg(lengthInWords(before));
}

QString soundWhy(const fm::bounds::ShorterFile& found)
{
    QString why = QStringLiteral("the file is %1 long, and the clip played ").arg(lengthInWords(found.file));
    if (found.wholeFile) {
        why += QStringLiteral("%1 to %2 of it, past its end; it now plays the whole file, %3")
                   .arg(lengthInWords(found.partStart), lengthInWords(found.partEnd),
                       lengthInWords(found.after));
    } else {
        why += QStringLiteral("%1 of it; it now plays %2")
                   .arg(lengthInWords(found.before), lengthInWords(found.after));
    }
    const QString track = noLonger(found.spanAfter, found.spanBefore);
    if (!track.isEmpty()) {
        why += QStringLiteral(", and lasts %1 on the track").arg(lengthInWords(found.spanAfter)) + track;
    }
    return why;
}

// A noted value in the audio editor's units: a volume factor as a percentage, a time in
// seconds; a value that is no number (a text in a number's place) as it was.
QString inUnits(const QString& value, bool volume)
{
    bool number = false;
    const double v = value.toDouble(&number);
    if (!number || !std::isfinite(v)) {
        return value;
    }
    return volume ? QStringLiteral("%1 %").arg(QString::number(v * 100.0, 'g', 6))
                  : QStringLiteral("%1 s").arg(QString::number(v, 'g', 6));
}

} // namespace

QString soundValueLine(const MediaEntry& entry, const QString& noted)
{
    static const QRegularExpression form(QStringLiteral("^(\\w+): (.*) \u2192 (.*)$"));
    const QRegularExpressionMatch m = form.match(noted);
    struct Named {
        const char* key;
        const char* what;
    };
    static const Named kNames[] = {{"VolumeValue", "volume"}, {"FadeInTime", "fade-in"},
        {"FadeOutTime", "fade-out"}, {"TrimStartTime", "trim start"}, {"TrimEndTime", "trim end"},
        {"ItemStartTime", "start on the track"}, {"ItemEndTime", "end on the track"}};
    const auto named = m.hasMatch() ? std::find_if(std::begin(kNames), std::end(kNames),
                           [&](const Named& n) { return m.captured(1) == QLatin1String(n.key); })
                                    : std::end(kNames);
    if (named == std::end(kNames)) {
        return noted;
    }
    const bool volume = named == std::begin(kNames);
    return QStringLiteral("The %1 of %2 \u201c%3\u201d: %4 \u2192 %5")
        .arg(QLatin1String(named->what), entry.place, entry.name, inUnits(m.captured(2), volume),
            inUnits(m.captured(3), volume));
}

QString shorterFileLine(const MediaEntry& entry, const fm::bounds::ShorterFile& found)
{
    MediaEntry named = entry;
    named.why = entry.kind == MediaKind::Sound
        ? soundWhy(found)
        : QStringLiteral("the file is %1 long, and the clip lasted %2; it now lasts %3")
              .arg(lengthInWords(found.file), lengthInWords(found.before), lengthInWords(found.after));
    return missingMediaLine(named) + QLatin1Char('.');
}

} // namespace fm
