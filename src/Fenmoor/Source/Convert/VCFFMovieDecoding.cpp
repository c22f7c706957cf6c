/*
 * Passes each call of the decoding interface on to the shared engine movie, and wraps the engine's
 * pictures for the export on their way back. The pointer is const, so an object made without a
 * movie stays without one.
 */
#include "Fenmoor/Source/Convert/VCFFMovieDecoding.h"

void VCFFMovieDecoding::configOutputFormat(const LMFFAudioFormat& format)
{
    if (movie_) {
        movie_->configOutputFormat(format);
    }
}

void VCFFMovieDecoding::setDisableVideo(bool disable)
{
    if (movie_) {
        movie_->setDisableVideo(disable);
    }
}

void VCFFMovieDecoding::setExportMovie(bool exportMovie)
{
    if (movie_) {
        movie_->setExportMovie(exportMovie);
    }
}

void VCFFMovieDecoding::setCurrentTime(fftime t)
{
    if (movie_) {
        movie_->setCurrentTime(t);
    }
}

void VCFFMovieDecoding::flushOperation()
{
    if (movie_) {
        movie_->flushOperation();
    }
}

fftime VCFFMovieDecoding::currentVideoMediaMaxTime() const
{
    return movie_ ? movie_->currentVideoMediaMaxTime() : 0;
}

void VCFFMovieDecoding::decodeImageAtTime(fftime t, const ImageAction& action, bool waitUntilDone)
{
    if (!movie_) {
        // Runs on the calling thread before the return, whatever waitUntilDone says.
        action(VCMovieImage::withMovieImage(nullptr));
        return;
    }
    // The lambda copies the action, because without waiting the request can outlive this call and
    // a reference would dangle.
    movie_->decodeImageAtTime(
        t, [action](const LMMovieImage::Ptr& image) { action(VCMovieImage::withMovieImage(image)); },
        waitUntilDone);
}

bool VCFFMovieDecoding::readSample(std::span<float> buffer, int nb_stream, int frames)
{
    return movie_ && movie_->readSample(buffer, nb_stream, frames);
}
