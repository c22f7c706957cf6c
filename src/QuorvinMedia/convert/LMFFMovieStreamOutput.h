#pragma once
// LMFFMovieStreamOutput: a muxer for packets of existing streams. Each output stream is
// a copy of an input stream's parameters (copyOutputStream); packets handed to
// writeRawPacket are retimed onto the stream's clock by the rule of
// LMFFMovieStream::retimeCopiedPacket and written interleaved.
//
// Order of use: copyOutputStream for each stream (the container follows the path's
// extension, "m4r" as "m4a"), startOutput, writeRawPacket..., stopOutput. One object
// writes one file.
//
// Threads: the caller's thread only. Ownership: the object owns its output context;
// the stream records it returns point into it and live until stopOutput.
// Failure: every call reports it (null, false); lastError() gives the operation, the
// path and FFmpeg's text. After an error, writes do nothing and stopOutput is false.

#include "QuorvinMedia/core/ff_ptr.h"
#include "QuorvinMedia/demux/LMFFMovieStream.h"

#include <QString>

#include <memory>
#include <vector>

class LMFFImage;

class LMFFMovieStreamOutput {
public:
    static std::unique_ptr<LMFFMovieStreamOutput> outputWithPath(const QString& path);
    explicit LMFFMovieStreamOutput(QString path);
    ~LMFFMovieStreamOutput();
    LMFFMovieStreamOutput(const LMFFMovieStreamOutput&) = delete;
    LMFFMovieStreamOutput& operator=(const LMFFMovieStreamOutput&) = delete;

    QString path() const { return path_; }
    bool isMovieOpen() const { return formatContext_ != nullptr; }
    AVFormatContext* formatContext() const { return formatContext_.get(); }
    QString lastError() const { return lastError_; }
    bool hasError() const { return !lastError_.isEmpty(); }

    bool createMovieOutput();
    // A new output stream with the input stream's parameters; null without an output or
    // input stream, or when the stream cannot be made.
    LMFFMovieStream* copyOutputStream(const AVStream* input);
    bool startOutput();
    // A copied packet (its time base and movie offset taken from the image).
    bool writeRawPacket(const LMFFImage& packet, LMFFMovieStream* stream);
    bool writePacket(AVPacket* packet, AVStream* stream);
    // Flushes the interleaving queue, writes the trailer and closes the file. True only
    // when everything was written.
    bool stopOutput();

private:
    void recordError(int code, const char* operation);

    QString path_;
    QString lastError_;
    ff::FormatOutput formatContext_;
    std::vector<std::unique_ptr<LMFFMovieStream>> streams_;
    bool video_write_started = false;
    bool started_ = false;
    ff::Packet packet_;
};
