#pragma once
// DVD-Video folders and images authored at test time with dvdauthor (from MPEG-2/AC-3
// clips the ffmpeg program makes) and mkisofs, once per build machine like the media
// fixtures, so parallel test processes share them.

#include <QString>
#include <QStringList>

namespace dvdtest {

// A dvdauthor folder (holding VIDEO_TS) authored from the job; empty (and a test
// failure) when a tool fails. `vobs` are the clips the job's "%1", "%2", ... stand for.
QString authoredDisc(
    const QString& name, const QString& job, const QStringList& vobs, const char* videoFormat);

// 3 s NTSC 4:3 clips of one colour with a tone, AC-3 sound.
QString ntscClip(const char* colour);

// One title set of two program chains (3 s red, 3 s blue), NTSC 4:3, audio in "fr".
QString redBlueDisc();
// One program chain playing a red and a blue VOB one after the other.
QString chainDisc();
// One second of PAL 16:9.
QString palWideDisc();
// redBlueDisc as an ISO image with the volume name "FENTEST".
QString redBlueImage();
// redBlueDisc with its folder and file names in lower case, under a folder "lower".
QString lowerCaseCopy();

// A copy of the folder that a test may change.
bool copyFolder(const QString& from, const QString& to);

} // namespace dvdtest
