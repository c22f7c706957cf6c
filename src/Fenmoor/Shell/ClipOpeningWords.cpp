#include "Fenmoor/Shell/ClipOpeningWords.h"

#include "Fenmoor/Source/Control/LengthWords.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <optional>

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

// How a value is shown: as its editor shows it, or plainly where no editor shows it.
enum class Unit {
    Seconds,
    Percent, // a factor or a fraction, as a percentage
    Plain,
    Degrees, // quarter turns
    Saturation, // the filter panel's positions (0 ... 200 %, 100 % neutral)
    Brightness,
    Contrast,
    BackgroundKind, // the background panel's choices
    ColourKind,
    Size, // "W x H"
};

// Whose values a key names: the words of a key are its owner's editor's (a title's
// template and a transition keep their lengths under the same key).
enum Owners : unsigned {
    kSound = 1u << static_cast<unsigned>(ValueOwner::Sound),
    kPhoto = 1u << static_cast<unsigned>(ValueOwner::PhotoTrackClip),
    kBlock = 1u << static_cast<unsigned>(ValueOwner::Block),
    kTitle = 1u << static_cast<unsigned>(ValueOwner::Title),
    kProject = 1u << static_cast<unsigned>(ValueOwner::Project),
};

struct Named {
    unsigned owners;
    const char* key;
    const char* what;
    Unit unit;
};

// Every value a project's clips and record hold to a range, in the words of the editor
// that makes it; a value no editor shows is named as a stored one.
const Named kNames[] = {
    // The audio editor.
    {kSound, "VolumeValue", "volume", Unit::Percent},
    {kSound, "FadeInTime", "fade-in", Unit::Seconds},
    {kSound, "FadeOutTime", "fade-out", Unit::Seconds},
    {kSound, "TrimStartTime", "trim start", Unit::Seconds},
    {kSound, "TrimEndTime", "trim end", Unit::Seconds},
    {kSound, "ItemStartTime", "start on the track", Unit::Seconds},
    {kSound, "ItemEndTime", "end on the track", Unit::Seconds},
    // A photo's, a video clip's or a text card's motion panel and its pan and zoom.
    {kPhoto, "MI_UIDuration", "duration", Unit::Seconds},
    {kPhoto, "MI_UIFadeInDuration", "fade-in", Unit::Seconds},
    {kPhoto, "MI_UIFadeOutDuration", "fade-out", Unit::Seconds},
    {kPhoto, "MI_UIMotionEndAt", "end of the motion", Unit::Seconds},
    {kPhoto, "MI_MaximumDuration", "stored longest duration of the clip", Unit::Seconds},
    {kPhoto, "MI_WholeDuration", "stored length of the clip's motion", Unit::Seconds},
    {kPhoto, "MI_FadeInDuration", "stored fade-in of the clip's motion", Unit::Seconds},
    {kPhoto, "MI_FadeOutDuration", "stored fade-out of the clip's motion", Unit::Seconds},
    {kPhoto, "MI_FadeOutEndAt", "stored end of the clip's motion", Unit::Seconds},
    {kPhoto, "MSI_StartXRatio", "horizontal centre of the motion's start frame", Unit::Plain},
    {kPhoto, "MSI_StartYRatio", "vertical centre of the motion's start frame", Unit::Plain},
    {kPhoto, "MSI_StartWidthRatio", "zoom of the motion's start frame", Unit::Plain},
    {kPhoto, "MSI_EndXRatio", "horizontal centre of the motion's end frame", Unit::Plain},
    {kPhoto, "MSI_EndYRatio", "vertical centre of the motion's end frame", Unit::Plain},
    {kPhoto, "MSI_EndWidthRatio", "zoom of the motion's end frame", Unit::Plain},
    {kPhoto, "MSI_RotationDegree", "rotation of the motion", Unit::Degrees},
    // The crop, as fractions of the picture.
    {kPhoto, "ICI_RotationDegree", "rotation of the crop", Unit::Degrees},
    {kPhoto, "ICI_CenterXRatio", "horizontal centre of the crop", Unit::Percent},
    {kPhoto, "ICI_CenterYRatio", "vertical centre of the crop", Unit::Percent},
    {kPhoto, "ICI_WidthRatio", "width of the crop", Unit::Percent},
    {kPhoto, "ICI_HeightRatio", "height of the crop", Unit::Percent},
    // The mask, as fractions of the output frame.
    {kPhoto, "MI_X", "left edge of the mask", Unit::Percent},
    {kPhoto, "MI_Y", "bottom edge of the mask", Unit::Percent},
    {kPhoto, "MI_Width", "width of the mask", Unit::Percent},
    {kPhoto, "MI_Height", "height of the mask", Unit::Percent},
    // The filter panel.
    {kPhoto, "FI_Saturation", "saturation", Unit::Saturation},
    {kPhoto, "FI_Brightness", "brightness", Unit::Brightness},
    {kPhoto, "FI_Contrast", "contrast", Unit::Contrast},
    {kPhoto, "PBI_Ratio", "width of the border", Unit::Percent},
    {kPhoto, "VideoLength", "stored length of the video", Unit::Seconds},
    // The transition panel.
    {kPhoto | kBlock, "TI_Duration", "length of the transition", Unit::Seconds},
    // A slideshow block's panels.
    {kBlock, "SI_SlideDuration", "slide duration", Unit::Seconds},
    {kBlock, "SI_BestDuration", "stored best slide duration", Unit::Seconds},
    {kBlock, "SI_MaxDuration", "stored longest slide duration", Unit::Seconds},
    {kBlock, "SI_FirstRatio", "stored factor of the first slide", Unit::Plain},
    {kBlock, "SI_LastRatio", "stored factor of the last slide", Unit::Plain},
    {kBlock, "SI_VideoStartRatio", "stored start factor of its video clips", Unit::Plain},
    {kBlock, "SI_BorderRatio", "width of the border", Unit::Percent},
    {kBlock, "SBG_BackgroundType", "kind of the background", Unit::BackgroundKind},
    {kBlock, "SBG_ColorType", "color kind of the background", Unit::ColourKind},
    // The text panels, the text editor and the template panel.
    {kPhoto | kTitle, "TI_FontSize", "font size", Unit::Plain},
    {kTitle, "SI_PositionX", "horizontal place", Unit::Percent},
    {kTitle, "SI_PositionY", "vertical place", Unit::Percent},
    {kTitle, "TI_Duration", "stored length of the title's template", Unit::Seconds},
    {kTitle, "TI_MoveInDuration", "move-in", Unit::Seconds},
    {kTitle, "TI_MoveOutDuration", "move-out", Unit::Seconds},
    {kTitle, "TextItemStartTime", "start on the track", Unit::Seconds},
    {kTitle, "TextItemEndTime", "end on the track", Unit::Seconds},
    // The project's record.
    {kProject, "PI_ProjectResolution", "output size", Unit::Size},
};

QString number(double v)
{
    return QString::number(v, 'g', 6);
}

// The choice a whole number within the list names; any other number as it is. The number
// is made an index only once it is known to be one: converting a negative or huge value
// is undefined, and in practice turns 1e+30 into the first choice.
QString choiceOf(double v, std::initializer_list<const char*> names)
{
    if (!(v >= 0.0) || v != std::floor(v) || v >= static_cast<double>(names.size())) {
        return number(v);
    }
    return QLatin1String(names.begin()[static_cast<size_t>(v)]);
}

// A noted value in its editor's units; a value that is no number (a text in a number's
// place) as it was.
QString inUnits(const QString& value, Unit unit)
{
    if (unit == Unit::Size) {
        return QString(value).replace(QStringLiteral(" x "), QStringLiteral(" \u00d7 "));
    }
    bool isNumber = false;
    const double v = value.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(v)) {
        return value;
    }
    const auto percent = [](double p) { return QStringLiteral("%1 %").arg(number(p * 100.0)); };
    switch (unit) {
    case Unit::Seconds:
        return QStringLiteral("%1 s").arg(number(v));
    case Unit::Percent:
    case Unit::Saturation:
        return percent(v);
    case Unit::Brightness:
        return percent(v + 1.0);
    case Unit::Contrast:
        return percent(v <= 1.0 ? v : 1.0 + (v - 1.0) / 3.0);
    case Unit::Degrees:
        return QStringLiteral("%1\u00b0").arg(number(v * 90.0));
    case Unit::BackgroundKind:
        return choiceOf(v, {"color", "image"});
    case Unit::ColourKind:
        return choiceOf(v, {"none", "single color", "vertical gradient", "horizontal gradient"});
    case Unit::Plain:
    case Unit::Size:
        break;
    }
    return number(v);
}

struct Parsed {
    const Named* named = nullptr;
    QString was;
    QString now;
};

// The key's words for its owner; nothing when the line is not of the noted form.
std::optional<Parsed> parsed(ValueOwner owner, const QString& noted)
{
    static const QRegularExpression form(QStringLiteral("^(\\w+): (.*) \u2192 (.*)$"));
    const QRegularExpressionMatch m = form.match(noted);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const unsigned mask = 1u << static_cast<unsigned>(owner);
    const auto named = std::find_if(std::begin(kNames), std::end(kNames),
        [&](const Named& n) { return (n.owners & mask) && m.captured(1) == QLatin1String(n.key); });
    return Parsed {named == std::end(kNames) ? nullptr : named, m.captured(2), m.captured(3)};
}

} // namespace

QString valueLine(ValueOwner owner, const MediaEntry& entry, const QString& noted)
{
    const std::optional<Parsed> p = parsed(owner, noted);
    if (!p) {
        return noted;
    }
    const Unit unit = p->named ? p->named->unit : Unit::Plain;
    const QString clip = entry.name.isEmpty()
        ? entry.place
        : QStringLiteral("%1 \u201c%2\u201d").arg(entry.place, entry.name);
    const QString what = p->named ? QStringLiteral("The %1").arg(QLatin1String(p->named->what))
                                  : QStringLiteral("A stored value");
    return QStringLiteral("%1 of %2: %3 \u2192 %4")
        .arg(what, clip, inUnits(p->was, unit), inUnits(p->now, unit));
}

QString soundValueLine(const MediaEntry& entry, const QString& noted)
{
    return valueLine(ValueOwner::Sound, entry, noted);
}

QString projectValueLine(const QString& noted)
{
    const std::optional<Parsed> p = parsed(ValueOwner::Project, noted);
    if (!p) {
        return noted;
    }
    const Unit unit = p->named ? p->named->unit : Unit::Plain;
    const QString what = p->named ? QLatin1String(p->named->what) : QStringLiteral("stored value");
    return QStringLiteral("The project's %1: %2 \u2192 %3")
        .arg(what, inUnits(p->was, unit), inUnits(p->now, unit));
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

QString shorterThanSaidLine(const QString& name, double length, double claimed)
{
    return QStringLiteral(
        "\u201c%1\u201d: the file is %2 long, though its header says %3; its clip plays the %4 it "
        "holds.")
        .arg(name, lengthInWords(length), lengthInWords(claimed), lengthInWords(length));
}

QString damagedRecordingLine(const QString& name, const QString& stretches)
{
    return QStringLiteral(
        "\u201c%1\u201d: %2 of the file did not decode (its data is damaged there); its clip keeps that "
        "time without its pictures and sound.")
        .arg(name, stretches);
}

QString shorterThanSaidTitle(int files)
{
    return files == 1 ? QStringLiteral("A File Does Not Hold All It Says")
                      : QStringLiteral("Some Files Do Not Hold All They Say");
}

} // namespace fm
