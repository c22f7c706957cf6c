/*
 * Picks a frame writer from the output path's last extension and forwards the recording calls to
 * it. startMovieGenerator splits the path, makes the writer, installs it in _internal and starts
 * it. Each forwarded call holds its own shared pointer, so a writer replaced meanwhile lives until
 * that call returns.
 */
#include "QuorvinARecord/movie/GeneralMovieGenerator.h"

#include "QuorvinARecord/movie/AFMovieGenerator.h"
#include "QuorvinARecord/movie/GeneralMovieGeneratorInternal.h"

#include <QFileInfo>

// A default writer is in place from the beginning, so calls made before a start have something to
// go to.
GeneralMovieGenerator::GeneralMovieGenerator()
    : _internal(std::make_shared<GeneralMovieGeneratorInternal>())
{ }

GeneralMovieGenerator::~GeneralMovieGenerator() = default;

void GeneralMovieGenerator::splitOutputPath(const QString& path, QString& base, QString& type)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // With no dot, or only a leading one as in ".clip", the whole path is the file and the type is
    // empty.
    if (dot <= 0) {
        base = path;
        type.clear();
        return;
    }
    type = name.mid(dot + 1);
    // Cut from the full path, which keeps the folder: "/a/clip.mov.mpeg4" has 17 characters, less
    // 5 and the dot leaves "/a/clip.mov". A plain "clip.mov" gives the file "clip" and the type
    // "mov".
    base = path.left(path.size() - type.size() - 1);
}

std::shared_ptr<MovieGeneratorWriter> GeneralMovieGenerator::makeWriter(const QString& type)
{
    if (type == QLatin1String("afh264")) {
        return std::make_shared<AFMovieGenerator>();
    }
    return std::make_shared<GeneralMovieGeneratorInternal>();
}

bool GeneralMovieGenerator::startMovieGenerator(QSize size, const QString& path)
{
    QString base;
    QString type;
    splitOutputPath(path, base, type);
    std::shared_ptr<MovieGeneratorWriter> writer = makeWriter(type);
    // The preset has to reach the writer before its start, since that is when it is handed to the
    // engine.
    const QString preset = preset_.get();
    if (!preset.isEmpty()) {
        writer->setVideoPreset(preset);
    }
    // Installed before the start, so that after a failure lastError() asks the writer that failed.
    _internal.set(writer);
    return startImageMovieGenerator(size, base, type);
}

bool GeneralMovieGenerator::startImageMovieGenerator(QSize size, const QString& path, const QString& type)
{
    // Starts whichever writer is installed; the type is passed on but does not choose one here.
    return internal()->startImageMovieGenerator(size, path, type);
}

QImage GeneralMovieGenerator::createImageBuffer()
{
    return internal()->createImageBuffer();
}

void GeneralMovieGenerator::fillImageBuffer(QImage& buffer, const MovieGeneratorWriter::DrawBlock& block)
{
    internal()->fillImageBuffer(buffer, block);
}

bool GeneralMovieGenerator::appendImageBuffer(const QImage& buffer, MediaTime duration)
{
    return internal()->appendImageBuffer(buffer, duration);
}

bool GeneralMovieGenerator::stopMovieGenerator()
{
    return internal()->stopMovieGenerator();
}

std::shared_ptr<MovieGeneratorWriter> GeneralMovieGenerator::internal() const
{
    return _internal.get();
}

void GeneralMovieGenerator::setInternal(std::shared_ptr<MovieGeneratorWriter> writer)
{
    if (writer) {
        _internal.set(std::move(writer));
    }
}

QString GeneralMovieGenerator::lastError() const
{
    return internal()->lastError();
}

void GeneralMovieGenerator::setVideoPreset(const QString& preset)
{
    // Kept for writers made later and given to the present one too; an engine movie already
    // running keeps the preset it started with.
    preset_.set(preset);
    internal()->setVideoPreset(preset);
}
