#pragma once
// KextInstallControl: recording what the computer itself plays. The system-audio input
// is a remapped source over the monitor of the sound server's default output, which
// SDL lists (a bare monitor it does not) under the description kSystemAudioDeviceName,
// so BuildInAudioRecord finds it as the system-audio device. Nothing is installed and
// no administrator right is asked: the source is a module the server loads for this
// user, through `pactl` with argument lists.
//
// - install loads the source, muted, over the default output's monitor, and puts the
//   previous default input back (loading makes the new source the default);
// - uninstall unloads it; isExist answers whether it is loaded;
// - startCaptureSystemAudio points the source at the current default output's monitor
//   and unmutes it; stopCaptureSystemAudio mutes it (recording then gives silence);
// - isStartCaptureSystemAudio answers whether it is unmuted and follows the current
//   default output, so a change of default output reads as capture being off until it
//   is started again.
//
// Threads: any one thread at a time; each call runs pactl and waits for it (a few ms;
// at most PactlCommand's default wait per step, 5 s).
// Failure: every step's result is logged; a failing step ends the operation, which
// answers NO, and lastError() says which step failed and why. Without a sound server
// every query answers NO or empty.

#include <QString>

class KextInstallControl {
public:
    // The source's name on the server.
    static inline const QString kSourceName = QStringLiteral("fenmoor_system_audio");

    static bool install();
    static bool uninstall();
    static bool isExist();
    // The default output's name on the server; empty when there is none.
    static QString captureSystemAudioPath();
    // Whether the default output sits on a USB bus ("device.bus" is "usb").
    static bool captureComputerAudioIsUSBDevice();
    static bool isStartCaptureSystemAudio();
    static bool startCaptureSystemAudio();
    static bool stopCaptureSystemAudio();

    // The failure of the last operation that failed in this process; empty when none has.
    static QString lastError();
};
