#pragma once
// What the item editors and option panels need of the outside world: questions and
// alerts, file choosers and the colour picker. The main window hands its own to the
// host, which hands them to every panel; tests hand in fakes (ui_fakes.h). Any of them
// may be null: an action that needs a missing one does nothing.
//
// Threads: GUI thread only. Nothing here is owned.

namespace fm {
class Asker;
class ColorChooser;
class FileChooser;
} // namespace fm

struct EditorUiServices {
    fm::Asker* asker = nullptr;
    fm::FileChooser* files = nullptr;
    fm::ColorChooser* colors = nullptr;
};
