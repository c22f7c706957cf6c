#pragma once
// The voice-over window's rules, apart from its widgets: the recording's file name, the
// volume label, the level meter's smoothing and the device pop-up's titles.
//
// The meter keeps a history of the last five levels, shared by every recording window of
// the process (oldest first, 0 at launch); each tick shifts it, puts level × 3 as the
// newest, and shows 0.5 × newest + 0.2 + 0.15 + 0.1 + 0.05 × oldest, not clamped: a
// level of 1/3 held for five ticks fills the meter.
//
// Threads: GUI thread only.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>

class RecordAudioWndLogic {
public:
    // The volume slider: gains from 0 to 2 (200 %), in steps of 0.001, 1 (100 %) at
    // first. There is no input volume on this platform; the gain above 1 serves quiet
    // microphones.
    static constexpr double kVolumeMaximum = 2.0;
    static constexpr int kVolumeSteps = 2000;
    static constexpr double kVolumeInitial = 1.0;
    // The meter's full scale.
    static constexpr double kMeterMaximum = 1.0;

    // "%d%%" of the gain × 100, truncated: 0.5 → "50%", 0.999 → "99%".
    static QString volumeLabel(double gain);

    // The next free name in `folder`: the local time as "yyyy-MM-dd HH:mm:ss" plus
    // ".m4a"; while that is taken, the same time plus "_0.m4a", "_1.m4a", ...
    static QString outputFilePath(
        const QString& folder, const QDateTime& now, const std::function<bool(const QString&)>& exists);

    // One meter tick for the recorder's level: the meter's new value, as a fraction of
    // its full scale.
    static float nextMeterFraction(double level);
    static void resetMeterHistory();
    static std::array<float, 5> meterHistory();

    // The pop-up's titles: each device's "DeviceName" in order.
    static QStringList deviceTitles(const QVariantList& devices);
};
