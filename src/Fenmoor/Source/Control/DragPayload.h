#pragma once
// DragPayload: what travels in a template drag, shared by the template library (the
// source: its tiles) and the timeline tracks (the targets: blocks, clips and track
// backgrounds).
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
// Threads: any thread (a QMimeData itself belongs to the GUI thread during a drag).

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QVariantMap>

#include <optional>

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

} // namespace fm::drag
