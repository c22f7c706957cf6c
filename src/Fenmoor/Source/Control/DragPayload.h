#pragma once
// DragPayload: what travels in a drag: the template payload, shared by the template
// library (the source: its tiles) and the timeline tracks (the targets: blocks, clips
// and track backgrounds), and the timeline's own payloads (cells, blocks, clips).
//
// A template payload is the template's render-information dictionary exactly as the
// catalogue read it ("QuartzType", "QuartzName", "BestDuration", ...; never the
// "RenderingWidth"/"RenderingHeight" a renderer copy gets), written as a keyed archive
// (fm::KeyedArchiver, the dictionary under "root") under the one MIME format
// kTemplateMimeType.
//
// Reading is strict, as a drop may come from anywhere: the bytes must be one of our
// archives holding no object at all, and the root a dictionary of plain values
// (strings, numbers, booleans, and lists and dictionaries of those) with a known
// "QuartzType". Anything else (truncated or random bytes, objects, dates, raw data,
// tagged values) is no template, and the drop is refused.
//
// The timeline's own payloads use the same plain-value archives (fm::PlainArchive), each
// under its type name: a cell drag (kPhotoItemPasteboard: "TemplateLocalNum",
// "PhotosGragInfo"), a block drag (kTemplatePhotoItemPasteboard:
// "TemplatePhotosGragInfo"), and the music, voice-over and text clip drags. They carry
// this process's token and are read only when the token matches, so a drag from another
// program (or another copy of this one) offering those formats is ignored. Index lists are
// taken only when every index is an integer in range and none repeats; otherwise the whole
// drop does nothing. Files come from the drop's local file URLs; image data alone brings
// nothing.
//
// Threads: any thread (a QMimeData itself belongs to the GUI thread during a drag).

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace fm::drag {

// The template library's payload format (in place of its platform's pasteboard type).
inline const QString kTemplateMimeType = QStringLiteral("application/x-fenmoor-template");

// Posted on the default notification centre (GUI thread) by the tile that started a
// template drag, when the drag has ended, whether or not anything took the drop; the
// object is the tile, the userInfo {kTemplateDragEndedTemplateKey: the dictionary}. A
// drop target sees no end of a drag that left it, so the photo track finishes its
// template range here.
inline const QString kTemplateDragEndedNotification = QStringLiteral("TemplateDragEndedNotification");
inline const QString kTemplateDragEndedTemplateKey = QStringLiteral("Template");

// Empty bytes when the dictionary holds anything but plain values.
QByteArray encodeTemplate(const QVariantMap& information);
// The dictionary, or nullopt for bytes that are not a plain dictionary with a known
// "QuartzType".
std::optional<QVariantMap> decodeTemplate(const QByteArray& bytes);

// Puts the payload on the drag data as its template format.
void setTemplate(QMimeData& data, const QVariantMap& information);
bool hasTemplate(const QMimeData& data);
// The decoded template of a drop, nullopt when it carries none that reads strictly.
std::optional<QVariantMap> templateOf(const QMimeData& data);

// The template kinds a template payload may name under "QuartzType".
inline const QString kQuartzTypeKey = QStringLiteral("QuartzType");
inline const QString kQuartzTypeSlideshow = QStringLiteral("QuartzType_Slideshow");
inline const QString kQuartzTypeMotion = QStringLiteral("QuartzType_Motion");
inline const QString kQuartzTypeSubtitle = QStringLiteral("QuartzType_Subtitle");
inline const QString kQuartzTypeTransition = QStringLiteral("QuartzType_Transition");
inline const QString kQuartzTypeText = QStringLiteral("QuartzType_Text");

// --- the timeline's own payloads (this process only) ---
inline const QString kPhotoItemPasteboard = QStringLiteral("DragViewPhotoItemPasteboard");
inline const QString kTemplatePhotoItemPasteboard = QStringLiteral("DragViewTemplatePhotoItemPasteboard");
inline const QString kMusicItemPasteboard = QStringLiteral("DragViewMusicItemPasteboard");
inline const QString kAudioItemPasteboard = QStringLiteral("DragViewAudioItemPasteboard");
inline const QString kTextItemPasteboard = QStringLiteral("DragViewTextItemPasteboard");
inline const QString kTemplateLocalNumKey = QStringLiteral("TemplateLocalNum");
inline const QString kPhotosGragInfoKey = QStringLiteral("PhotosGragInfo");
inline const QString kTemplatePhotosGragInfoKey = QStringLiteral("TemplatePhotosGragInfo");
// A clip drag's grab x, measured from the dragged group's left edge.
inline const QString kMouseDownXValueKey = QStringLiteral("MouseDownXValue");

// A token made once per process; every own payload carries it.
QString processToken();
QByteArray encodeOwnPayload(const QVariantMap& payload);
// The dictionary without the token, or nullopt when the bytes are not a plain
// dictionary or carry another token (or none).
std::optional<QVariantMap> decodeOwnPayload(const QByteArray& bytes);
void setOwnPayload(QMimeData& data, const QString& type, const QVariantMap& payload);
std::optional<QVariantMap> ownPayloadOf(const QMimeData& data, const QString& type);

// The indexes of a payload list in ascending order, when every element is an integer
// in [0, count) and none repeats; nullopt otherwise (also for an empty list).
std::optional<std::vector<int>> indexList(const QVariant& list, int count);

// --- files ---
// The local files among the drop's URLs, in their order.
QStringList localFiles(const QMimeData& data);
bool hasLocalFiles(const QMimeData& data);

} // namespace fm::drag
