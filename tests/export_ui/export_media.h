#pragma once
// Media for the real export tests: the sound fixture of a show, and what ffprobe says of
// a written movie or DVD title.

#include "support/fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace exporttest {

// A 4 s mono AAC tone at 48 kHz, made once per test run.
inline QString toneFixture()
{
    return fmtest::cachedFixture(QStringLiteral("export_ui_tone_4s.m4a"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=4:sample_rate=48000"), QStringLiteral("-ac"),
            QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac")});
}

// ffprobe's JSON for the stream entries asked (and the format's duration); empty when
// ffprobe fails.
inline QJsonObject ffprobe(const QString& path, const QString& streamEntries)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type,%1:format=duration").arg(streamEntries), QStringLiteral("-of"),
            QStringLiteral("json"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return {};
    }
    return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
}

inline QJsonObject streamOf(const QJsonObject& probe, const QString& type)
{
    for (const QJsonValue& s : probe.value(QStringLiteral("streams")).toArray()) {
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type) {
            return s.toObject();
        }
    }
    return {};
}

inline double durationOf(const QJsonObject& probe)
{
    return probe.value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

} // namespace exporttest
