#pragma once
// LMMusicFileOutput: an audio-only movie writer. Making one creates the path's folder,
// replaces any file at the path and starts an audio stream in the path's container
// (".m4a" AAC, ".mp3", ".wav", ...).
//
// Threads: one thread drives it. Ownership: owns its LMFFMovieFileOutput.
// Failure: output() gives null, with the reason in *error, when the stream cannot be
// opened or the file cannot be started; close() is false when the file could not be
// finished (a full disk) and lastError() says why.

#include "QuorvinMedia/core/lm_format.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <span>

class LMFFMovieFileOutput;

class LMMusicFileOutput {
public:
    static std::unique_ptr<LMMusicFileOutput> output(
        const QString& path, const LMFFMovieFileOutputFormat& format, QString* error = nullptr);
    static std::unique_ptr<LMMusicFileOutput> output(
        const QString& path, int32_t channels, int32_t sampleRate, QString* error = nullptr);
    ~LMMusicFileOutput();
    LMMusicFileOutput(const LMMusicFileOutput&) = delete;
    LMMusicFileOutput& operator=(const LMMusicFileOutput&) = delete;

    QString path() const { return path_; }
    QString outputPath() const { return path_; }
    LMFFMovieFileOutput* movieOutput() const { return movieOutput_.get(); }
    // The PCM the output takes (all 0 without an output).
    LMFFAudioFormat audioInputFormat() const;
    void setAudioInputFormat(const LMFFAudioFormat& format);
    bool writeAudioData(std::span<const uint8_t> data);
    // Finishes the file and drops the output; false when it could not be finished.
    bool close();
    QString lastError() const;

private:
    LMMusicFileOutput(QString path, std::unique_ptr<LMFFMovieFileOutput> output);

    QString path_;
    std::unique_ptr<LMFFMovieFileOutput> movieOutput_;
    QString closeError_;
};
