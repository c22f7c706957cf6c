/*
 * Turns plain values into what the recording window shows or uses: a gain into a percentage, a
 * time into a free file name, a device list into titles, a level into a smoothed meter value. Only
 * the meter keeps state between calls, so a new window goes on from the old levels until
 * resetMeterHistory is called.
 */
#include "Fenmoor/Source/WndController/RecordAudioWndLogic.h"

#include <QDir>
#include <QVariantMap>

#include <cmath>
#include <cstdio>

namespace {

// Shared by every recording window; GUI thread only.
std::array<float, 5>& history()
{
    static std::array<float, 5> h {};
    return h;
}

} // namespace

QString RecordAudioWndLogic::volumeLabel(double gain)
{
    // The slider's steps are exact thousandths: a hair of slack keeps 0.29 from
    // truncating to 28 through binary rounding, and 0.999 still gives 99.
    const int percent = int(std::floor(gain * 100.0 + 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", percent);
    return QString::fromLatin1(text);
}

QString RecordAudioWndLogic::outputFilePath(
    const QString& folder, const QDateTime& now, const std::function<bool(const QString&)>& exists)
{
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDir dir(folder);
    QString path = dir.filePath(QStringLiteral("%1.m4a").arg(stamp));
    // The bare stamp is tried first, so with "T.m4a" and "T_0.m4a" taken the result is "T_1.m4a".
    for (int i = 0; exists(path); ++i) {
        path = dir.filePath(QStringLiteral("%1_%2.m4a").arg(stamp).arg(i));
    }
    return path;
}

float RecordAudioWndLogic::nextMeterFraction(double level)
{
    std::array<float, 5>& h = history();
    for (size_t i = 0; i + 1 < h.size(); ++i) {
        h[i] = h[i + 1];
    }
    h[4] = float(level * 3.0);
    // The weights add up to 1. From an empty history a steady level of 0.2 shows 0.5 × 0.6 = 0.3
    // on the first tick, 0.42 on the second and 0.6 from the fifth on.
    return 0.5f * h[4] + 0.2f * h[3] + 0.15f * h[2] + 0.1f * h[1] + 0.05f * h[0];
}

void RecordAudioWndLogic::resetMeterHistory()
{
    history() = {};
}

std::array<float, 5> RecordAudioWndLogic::meterHistory()
{
    return history();
}

QStringList RecordAudioWndLogic::deviceTitles(const QVariantList& devices)
{
    QStringList titles;
    for (const QVariant& device : devices) {
        titles << device.toMap().value(QStringLiteral("DeviceName")).toString();
    }
    return titles;
}
