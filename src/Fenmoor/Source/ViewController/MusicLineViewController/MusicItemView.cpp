#include "MusicItemView.h"

#include "AudioImport.h"

#include "Fenmoor/Source/Control/DragPayload.h"
#include "Fenmoor/Source/Control/ToolControl.h"
#include "Fenmoor/Timeline/Common/ClipSaveContext.h"
#include "Fenmoor/Timeline/Common/ValueBounds.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedState.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

const QString kAudioName = QStringLiteral("AudioName");
const QString kTrimStartTime = QStringLiteral("TrimStartTime");
const QString kTrimEndTime = QStringLiteral("TrimEndTime");
const QString kFadeInTime = QStringLiteral("FadeInTime");
const QString kFadeOutTime = QStringLiteral("FadeOutTime");
const QString kVolumeValue = QStringLiteral("VolumeValue");
const QString kItemStartTime = QStringLiteral("ItemStartTime");
const QString kItemEndTime = QStringLiteral("ItemEndTime");
const QString kIsRecordViewControl = QStringLiteral("IsRecordViewControl");

// How far past the file's end a trim the editor wrote may stand (its length is the same
// engine's, in single precision).
constexpr float kTrimSlack = 1e-3f;

QString shown(float seconds)
{
    return QString::number(seconds, 'g', 9);
}

} // namespace

MusicItemView::MusicItemView(const fm::YRect& frame)
    : ClipItemView(frame)
{ }

MusicItemView::~MusicItemView()
{
    removeChooseNotification();
}

std::shared_ptr<MusicItemView> MusicItemView::photoLineMusicItem(
    const QString& path, float audioLength, float startTime, float endTime)
{
    auto clip = std::make_shared<MusicItemView>();
    clip->setAudioPath(path);
    clip->setTrimStart_(0.0f);
    clip->setTrimEnd_(audioLength);
    clip->setItemStartTime_(startTime);
    clip->setItemEndTime_(endTime);
    return clip;
}

bool MusicItemView::loadAudio(const QString& path, QString* error)
{
    const QString own = audioimport::makeOwnCopy(path, fm::SharedState::instance().g_TempPath.get(), error);
    setAudioPath(own);
    return !own.isEmpty();
}

void MusicItemView::setAudioPath(const QString& path)
{
    audioPath_.set(path);
    redraw();
}

void MusicItemView::setIsRecordViewControl(bool voiceOver)
{
    isRecordViewControl_.store(voiceOver);
    redraw();
}

void MusicItemView::flushAudioLengthCount(int count)
{
    if (auto* d = dynamic_cast<MusicItemDelegate*>(delegate_)) {
        d->flushAudioLengthFor(this, count);
    }
}

int MusicItemView::getItemIndexNum() const
{
    auto* d = dynamic_cast<MusicItemDelegate*>(delegate_);
    return d ? d->getItemIndexNum(this) : -1;
}

QString MusicItemView::dragType() const
{
    return isRecordViewControl() ? fm::drag::kAudioItemPasteboard : fm::drag::kMusicItemPasteboard;
}

ClipLook MusicItemView::look() const
{
    ClipLook look;
    if (isRecordViewControl()) {
        look.top = QColor(114, 98, 2);
        look.bottom = QColor(114, 146, 2);
        look.icon = QStringLiteral("RecordLogo.png");
    } else {
        look.top = QColor(210, 230, 40);
        look.bottom = QColor(66, 113, 2);
        look.icon = QStringLiteral("MusicLogo.png");
    }
    const QString path = audioPath();
    if (!path.isEmpty()) {
        look.title = QStringLiteral("%1  ( %2 )")
                         .arg(QFileInfo(path).completeBaseName(),
                             ToolControl::getTimeStringForLineScale(audioLength_()));
    }
    if (isMediaMissing()) {
        look.missing = true;
        look.toolTip
            = QStringLiteral("\u201c%1\u201d is missing or cannot be read").arg(QFileInfo(path).fileName());
    }
    return look;
}

void MusicItemView::setMediaMissing(bool missing)
{
    if (mediaMissing_.exchange(missing) != missing && host()) {
        host()->frameDidChange();
    }
}

// --- archive ---

void MusicItemView::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    encodeFrame(coder);
    // The file goes into the project folder under its own name, made unique in this save.
    QString name;
    const QString source = audioPath();
    if (!source.isEmpty()) {
        const QString folder = fm::SharedState::instance().g_ProjectPath.get();
        if (const std::shared_ptr<ClipSaveContext> save = ClipSaveContext::of(coder)) {
            // The save folder is made anew on the disk queue: a name is free when no other
            // file of this save has it. The file is only taken down here; the disk queue
            // puts it in place, and skips it when it is missing (the clip keeps its
            // reference, so the project still names the file, and a later save puts it in
            // place once it is back). The window's thread, which archives the clip, looks
            // at no file.
            name = audioimport::firstFreeName(QFileInfo(source).fileName(),
                [&](const QString& candidate) { return save->claimName(candidate); });
            QString error;
            if (name.isEmpty()) {
                error = QStringLiteral("%1: no free name in the project folder").arg(source);
            } else if (!save->putFile(source, folder, name, &error)) {
                name.clear();
            }
            if (!error.isEmpty()) {
                // A project saved without its sound would lose it once the temporary
                // folder is emptied: the save fails instead.
                const QString message = QStringLiteral("\nError In: %1\nAudio Copy\n%2")
                                            .arg(QStringLiteral("MusicItemView::encodeWithCoder"), error);
                qWarning().noquote() << message;
                coder.recordError(message);
            }
        }
    }
    coder.encodeString(kAudioName, name);
    coder.encodeDouble(kTrimStartTime, trimStart_());
    coder.encodeDouble(kTrimEndTime, trimEnd_());
    coder.encodeDouble(kFadeInTime, fadeInTime_());
    coder.encodeDouble(kFadeOutTime, fadeOutTime_());
    coder.encodeDouble(kVolumeValue, volumeValue());
    coder.encodeDouble(kItemStartTime, itemStartTime_());
    coder.encodeDouble(kItemEndTime, itemEndTime_());
    coder.encodeBool(kIsRecordViewControl, isRecordViewControl());
}

float MusicItemView::fileLength() const
{
    const QString path = audioPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return 0.0f; // a missing file is named by the opening's check; its length is unknown
    }
    const float length = audioimport::probeAudioLength(path);
    return length > 0.0f && std::isfinite(length) ? length : 0.0f;
}

void MusicItemView::keepTrimsInside(float length, const QVariant& storedStart, const QVariant& storedEnd)
{
    const float start = trimStart_();
    const float end = trimEnd_();
    float newStart = start > length + kTrimSlack ? length : start;
    float newEnd = end > length + kTrimSlack ? length : end;
    // An empty or reversed part plays nothing: the whole file, as an import takes it.
    if (!(newEnd > newStart)) {
        newStart = 0.0f;
        newEnd = length;
    }
    const auto within = [](const QVariant& stored) {
        const double v = stored.toDouble();
        return stored.typeId() == QMetaType::Double && v >= fm::bounds::kSpan.lo && v <= fm::bounds::kSpan.hi;
    };
    const bool storedPart
        = within(storedStart) && within(storedEnd) && storedStart.toDouble() < storedEnd.toDouble();
    if (storedPart && end > length + kTrimSlack) {
        // The part the clip played is no longer all in the file: the file is shorter on
        // disk than the clip reaches, which no value of the project's says.
        fm::bounds::ShorterFile found;
        found.file = length;
        found.before = end - start;
        found.after = newEnd - newStart;
        found.partStart = start;
        found.partEnd = end;
        found.wholeFile = start > length + kTrimSlack;
        shorterFileOnRead_.set(found);
    } else {
        const auto noteChange = [](const QString& key, const QVariant& stored, float now) {
            const bool number = stored.typeId() == QMetaType::Double;
            if (!stored.isValid()) {
                return; // this program writes both; a foreign file's missing trim is no change
            }
            if (!number || static_cast<float>(stored.toDouble()) != now) {
                fm::bounds::noteBroughtBack(key,
                    number ? QString::number(stored.toDouble(), 'g', 12) : stored.toString(), shown(now));
            }
        };
        noteChange(kTrimStartTime, storedStart, newStart);
        noteChange(kTrimEndTime, storedEnd, newEnd);
    }
    setTrimStart_(newStart);
    setTrimEnd_(newEnd);
}

float MusicItemView::spanForShorterPart(float span, float before, float after)
{
    if (!(before > 0.0f) || !(after > 0.0f) || !(span > 0.0f)) {
        return span;
    }
    // Each whole pass of the part plays what is left of it; the last, cut pass plays up
    // to where it was cut, at most the part now. A single pass (the clip as long as its
    // part) becomes as long as the part the file still holds. A span drawn a few pixels
    // past its part (the track keeps whole pixels) is that many passes, not a sliver of
    // another.
    constexpr float kPixelSlack = 0.25f;
    const float passes = std::floor((span + kPixelSlack) / before);
    float cut = std::max(0.0f, span - passes * before);
    if (cut < kPixelSlack) {
        cut = 0.0f;
    }
    return std::min(span, passes * after + std::min(cut, after));
}

void MusicItemView::fitSpanToShorterPart()
{
    fm::bounds::ShorterFile found = shorterFileOnRead_.get();
    if (!found.found()) {
        return;
    }
    const float start = itemStartTime_();
    const float before = itemEndTime_() - start;
    const float after
        = spanForShorterPart(before, static_cast<float>(found.before), static_cast<float>(found.after));
    found.spanBefore = before;
    found.spanAfter = after;
    shorterFileOnRead_.set(found);
    if (after == before) {
        return;
    }
    // The bar follows: the clip no longer reaches where the part it lost would have
    // played (the track, the preview and the export read the span). The clips after it
    // keep their places.
    setItemEndTime_(start + after);
    fm::YRect bar = frame();
    if (before > 0.0f) {
        bar.width = std::max(bar.width * double(after) / double(before), 1.0);
        setFrame(bar);
    }
}

void MusicItemView::initWithCoder(fm::KeyedUnarchiver& coder)
{
    // The clip's values brought back are its own: the read alone cannot name the clip, so
    // they wait on it for the opening (a "VolumeValue: 7.5 → 2" says nothing of which).
    fm::bounds::BoundsNotes own;
    readValues(coder);
    valuesOnRead_.set(own.notes());
}

void MusicItemView::readValues(fm::KeyedUnarchiver& coder)
{
    decodeFrame(coder);
    // Only a plain name stays inside the project folder; anything else ("../x", "/etc/x")
    // leaves the clip without a file.
    const QString name = ClipSaveContext::plainFileName(coder.decodeString(kAudioName));
    audioPath_.set(ClipSaveContext::pathInFolder(fm::SharedState::instance().g_ProjectPath.get(), name));
    namespace bounds = fm::bounds;
    const auto span = [&coder](const QString& key) {
        return static_cast<float>(bounds::decode(coder, key, bounds::kSpan, 0.0, 0.0));
    };
    // Within the file when its length is known: one note a trim, from what was stored.
    const float length = fileLength();
    if (length > 0.0f) {
        const auto stored = [&coder](const QString& key) { return coder.decodeValue(key); };
        {
            bounds::BoundsNotes once; // the span's own notes give way to the file's
            setTrimStart_(span(kTrimStartTime));
            setTrimEnd_(span(kTrimEndTime));
        }
        keepTrimsInside(length, stored(kTrimStartTime), stored(kTrimEndTime));
    } else {
        setTrimStart_(span(kTrimStartTime));
        setTrimEnd_(span(kTrimEndTime));
    }
    // As the audio editor makes them: its fade pop-ups and volume slider.
    const auto fade = [&coder](const QString& key) {
        return static_cast<float>(bounds::decode(coder, key, bounds::kSoundFade, 0.0, 0.0));
    };
    setFadeInTime_(fade(kFadeInTime));
    setFadeOutTime_(fade(kFadeOutTime));
    setVolumeValue(static_cast<float>(bounds::decode(coder, kVolumeValue, bounds::kVolume, 1.0, 1.0)));
    setItemStartTime_(span(kItemStartTime));
    setItemEndTime_(span(kItemEndTime));
    fitSpanToShorterPart();
    isRecordViewControl_.store(coder.decodeBool(kIsRecordViewControl));
    setIsChoose_(false);
}
