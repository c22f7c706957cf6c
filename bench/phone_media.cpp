// phone_media: writes the phone show's media (bench/PhoneMedia.h) into a folder: six
// phone videos (10-bit HEVC .mp4 and .mov, portrait, rotated, 5.1, variable frame rate),
// five photos (CMYK, EXIF-rotated, WebP, 16-bit PNG, a 12000x3000 panorama) and four
// music files, all made by ffmpeg from its generated sources.
//
//   phone_media DIR [--clip-seconds S] [--music-seconds S]
//
// Prints each file's path; exits 1, with the reason on stderr, when one cannot be made.
#include "PhoneMedia.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("DIR", "folder to write the media into");
    parser.addOptions({{"clip-seconds", "each video's length", "S", "2"},
        {"music-seconds", "each music file's length", "S", "8"}});
    parser.process(app);
    phonemedia::Options options;
    options.clipSeconds = parser.value("clip-seconds").toDouble();
    options.musicSeconds = parser.value("music-seconds").toDouble();
    if (parser.positionalArguments().size() != 1 || options.clipSeconds < 0.5 || options.musicSeconds < 0.5) {
        std::fprintf(
            stderr, "usage: phone_media DIR [--clip-seconds S] [--music-seconds S]  (S 0.5 or more)\n");
        return 2;
    }
    QString error;
    const auto media = phonemedia::make(parser.positionalArguments().front(), options, &error);
    if (!media) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (const QString& path : media->videos() + media->photos() + media->music()) {
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
