#pragma once
// The main window's drawn button images: "Play.png", "Pause.png", "EditImage.png",
// "EditImageDown.png", "VoiceoverRecordUp.png", "VoiceoverRecordDown.png".
//
// Threads: GUI thread.

namespace fm::mainwnd {

// Registers the images once; every later call does nothing.
void registerImages();

} // namespace fm::mainwnd
