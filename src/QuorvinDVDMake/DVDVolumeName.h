#pragma once
// The names a disc image carries for its DVD name. mkisofs writes the one name it is given
// (-V) both into the ISO 9660 volume descriptor, which holds only d-characters (A-Z, 0-9,
// underscore; at most 32), and into the UDF volume descriptors, which hold Unicode and are
// what DVD players and desktops read. The image step gives mkisofs udfVolumeName and then
// sets the ISO 9660 identifier to isoVolumeId.
//
// Pure functions (setIsoVolumeId writes a file): any thread.

#include <QString>

namespace dvd {

// What an ISO 9660 volume identifier holds, and what mkisofs accepts for -V, in bytes.
inline constexpr int kVolumeIdBytes = 32;
// The identifier when nothing of a name is left in d-characters.
inline constexpr char kDefaultVolumeId[] = "DVD_VIDEO";

// The ISO 9660 volume identifier for a name: letters with accents or other marks as their
// base letter, letters that do not decompose after a small table (Æ as AE, Ø as O, ß as
// SS, Þ as TH ...), upper case; every run of other characters (spaces, punctuation, other
// scripts, underscores) one underscore, none at either end; at most 32 characters;
// kDefaultVolumeId when nothing is left.
QString isoVolumeId(const QString& name);

// The name for mkisofs's -V, which becomes the UDF volume name: the name with each
// character (a letter with its marks, an emoji with its sequence) that holds a control
// character or one UDF 1.02 cannot hold (outside the Basic Multilingual Plane, such as
// emoji) as one underscore, cut at a character's end to at most 32 bytes of UTF-8; the
// ISO identifier when nothing but spaces and such underscores is left.
QString udfVolumeName(const QString& name);

// Sets the volume identifier of the ISO 9660 primary volume descriptor of the image at
// path to id (d-characters, at most 32), padded with spaces. False, with *error set, when
// the file cannot be written or holds no primary volume descriptor where one belongs.
bool setIsoVolumeId(const QString& path, const QString& id, QString* error);

} // namespace dvd
