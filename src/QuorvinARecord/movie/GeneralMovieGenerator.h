#pragma once
// GeneralMovieGenerator: the front the screen and window recorders write through. The
// output path's last extension picks the writer and is not part of the file name:
// "afh264" (exactly) writes an H.264 QuickTime movie (AFMovieGenerator); any other
// extension is the engine's codec name (GeneralMovieGeneratorInternal). So
// "clip.mov.mpeg4" writes clip.mov with the codec mpeg4.
//
// Threads: one thread at a time (the recorder's encoding queue) appends and stops;
// createImageBuffer may be called from the capture thread meanwhile.
// Failure: startMovieGenerator answers false, logs the engine's reason and leaves no
// file; lastError() keeps the reason.

#include "QuorvinARecord/movie/MovieGeneratorWriter.h"

#include "platform/foundation/Guarded.h"

#include <memory>

class GeneralMovieGenerator {
public:
    GeneralMovieGenerator();
    virtual ~GeneralMovieGenerator();

    bool startMovieGenerator(QSize size, const QString& path);
    bool startImageMovieGenerator(QSize size, const QString& path, const QString& type);
    QImage createImageBuffer();
    void fillImageBuffer(QImage& buffer, const MovieGeneratorWriter::DrawBlock& block);
    bool appendImageBuffer(const QImage& buffer, MediaTime duration);
    bool stopMovieGenerator();

    std::shared_ptr<MovieGeneratorWriter> internal() const;
    void setInternal(std::shared_ptr<MovieGeneratorWriter> writer);
    QString lastError() const;
    // Handed to each writer this front makes; empty keeps the engine's own preset.
    void setVideoPreset(const QString& preset);

    // The file and writer type a path stands for: ("clip.mov", "mpeg4") for
    // "clip.mov.mpeg4".
    static void splitOutputPath(const QString& path, QString& base, QString& type);

protected:
    // The writer for a type; tests put a writer of their own here.
    virtual std::shared_ptr<MovieGeneratorWriter> makeWriter(const QString& type);

private:
    fm::Guarded<std::shared_ptr<MovieGeneratorWriter>> _internal;
    fm::Guarded<QString> preset_;
};
