/*
 * Builds the alert's line by writing a reason into an entry and letting missingMediaLine put the
 * name and place before it. Sound clips go through soundWhy, which can add the change in length on
 * the track; other kinds get one fixed sentence.
 */
#include "Fenmoor/Shell/ShorterFileWords.h"

#include "Fenmoor/Source/Control/LengthWords.h"

namespace fm {

namespace {

// ", no longer B" when the lengths read differently.
QString noLonger(double now, double before)
{
    // The worded lengths are compared, not the seconds, so a change too small to show in words
    // never gives "10 s, no longer 10 s".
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

} // namespace

QString shorterFileLine(const MediaEntry& entry, const fm::bounds::ShorterFile& found)
{
    // The reason is set on a copy, so the caller's entry keeps its own.
    MediaEntry named = entry;
    named.why = entry.kind == MediaKind::Sound
        ? soundWhy(found)
        : QStringLiteral("the file is %1 long, and the clip lasted %2; it now lasts %3")
              .arg(lengthInWords(found.file), lengthInWords(found.before), lengthInWords(found.after));
    return missingMediaLine(named) + QLatin1Char('.');
}

} // namespace fm
