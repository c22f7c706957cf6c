#pragma once
// Starting an engine movie writer for the frame writers: the format, the preset, the
// start itself, and on failure the reason logged and no file left behind.

#include <QString>

#include <memory>

class LMFFMovieFileOutput;
struct LMFFMovieFileOutputFormat;

namespace arecord {

// Makes `movie`, opens its video stream with `format` and starts it at `path`. On
// failure answers false with the engine's reason in `error` (also logged), drops the
// writer and removes a file the attempt created or emptied; a file it never touched
// stays.
bool startEngineMovie(std::unique_ptr<LMFFMovieFileOutput>& movie, const QString& path,
    const LMFFMovieFileOutputFormat& format, const QString& preset, QString& error);

} // namespace arecord
