/*
 * Turns a project's size, timebase, bit rate and aspect into encoder settings, and searches the
 * template catalogue for a starting page; neither function relies on the other.
 */
#include "Fenmoor/Source/Convert/dvd/DVDLibraryExtention.h"

#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDLibraryResource.h"

namespace dvdext {

LMFFMovieFileOutputFormat dvdVideoFormat(const DVDLibrary& project)
{
    LMFFMovieFileOutputFormat format = lm_get_default_movie_file_ouput_format();
    const QSizeF size = project.dvdVideoSize();
    const QSizeF timebase = project.dvdVideoTimebase();
    format.width = static_cast<int32_t>(size.width());
    format.height = static_cast<int32_t>(size.height());
    format.video_codec = lm_get_codec_id_by_name(QStringLiteral("mpeg2"));
    format.video_bitrate = static_cast<int32_t>(project.dvdBitrate() * 1000);
    // The timebase travels as a size: height is the rate, width the frame's duration, so
    // 30000/1001 becomes framerate 30000 and frameTime 1001.
    format.framerate = static_cast<int32_t>(timebase.height());
    format.frameTime = static_cast<int32_t>(timebase.width());
    // Set apart from the pixel size, since 720 / 480 = 1.5 matches neither display shape.
    format.aspect
        = project.aspectType() == 1 ? static_cast<float>(16.0 / 9.0) : static_cast<float>(4.0 / 3.0);
    format.sample_rate = 48000;
    format.audio_codec = lm_get_codec_id_by_name(QStringLiteral("ac3"));
    format.audio_bitrate = 448000;
    return format;
}

std::shared_ptr<DVDMenu> defaultMenuForAspectType(const DVDLibraryResource& catalogue, int64_t aspectType)
{
    std::shared_ptr<DVDMenu> found;
    for (const auto& page : catalogue.menus()) {
        if (page->aspectType() == aspectType && page->category() == QLatin1String("Cartoon")
            && page->name() == QLatin1String("10")) {
            // No break here: a later match replaces an earlier one.
            found = page;
        }
    }
    return found;
}

} // namespace dvdext
