#pragma once
// What a caller asks of a camera recorder, whether it runs in this process
// (VideoRecorder) or in the companion program (the proxy VideoRecorderTask hands out).
// Information dictionaries carry "localizedName" and "uniqueID".

#include <QString>
#include <QVariantList>
#include <QVariantMap>

class CameraRecorder {
public:
    virtual ~CameraRecorder() = default;
    virtual QVariantList videoInputDevices() = 0;
    // Makes the camera whose "uniqueID" matches the pipeline's one input.
    virtual void configVideoDevice(const QVariantMap& info) = 0;
    virtual QString outputPath() const = 0;
    // Records to the path at once, replacing a file there.
    virtual void setOutputPath(const QString& path) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual bool isStart() const = 0;
    virtual bool isPause() const = 0;
};
