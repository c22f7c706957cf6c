#pragma once
// What every movie frame writer offers GeneralMovieGenerator: start a file, hand out
// frame buffers, let a caller draw into one, append it with its duration, and finish.
//
// Threads: one thread at a time drives a writer (the recorder's encoding queue); the
// capture thread may ask for new buffers meanwhile, which touches no writer state.
// Failure: start answers false and lastError() says why; appends after a failure do
// nothing and answer false.

#include "QuorvinARecord/movie/MediaTime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class MovieGeneratorWriter {
public:
    using DrawBlock = std::function<void(QImage& context)>;

    virtual ~MovieGeneratorWriter() = default;

    // Frame size, path of the file to write, and the type taken from the extension.
    virtual bool startImageMovieGenerator(QSize size, const QString& path, const QString& type) = 0;
    // A new black frame buffer of the movie's size, or a null image when the writer has
    // none.
    virtual QImage createImageBuffer() = 0;
    // The buffer is its own drawing context.
    virtual void fillImageBuffer(QImage& buffer, const DrawBlock& block)
    {
        if (block && !buffer.isNull()) {
            block(buffer);
        }
    }
    virtual bool appendImageBuffer(const QImage& buffer, MediaTime duration) = 0;
    virtual bool stopMovieGenerator() = 0;
    virtual QString lastError() const = 0;
    // libx264's speed preset for writers that encode H.264; set before the start.
    virtual void setVideoPreset(const QString& preset) = 0;
};
