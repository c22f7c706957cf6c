#pragma once
// ProjectSavePlan: the GUI-thread half of a save. It archives the timeline and the record
// while nothing else can change them, and collects the media files the clips would put
// into the save folder instead of touching the disk; the project store's disk queue
// then writes the result (ProjectDisk::saveProject), the timeline's bytes included.
//
// While the tracks fill the dictionary and it is archived, fm::SharedState's
// g_ProjectPath names the temporary save folder, as the track views hand it to their
// clips as the folder to save into; it names the open project's folder again when
// build() returns. Every media file must be
// put into that folder under a plain name; a clip that names another folder, or two
// files under one name, make the build fail rather than save a project that misses
// a file.
//
// Threads: GUI thread (it reads and stamps the model).

#include "Fenmoor/Media/ProjectDisk.h"
#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectStoreDelegate.h"

#include <QString>
#include <QVariantMap>

namespace ProjectSavePlan {

// Fills *content from the record and the tracks' dictionary (no tracks: an empty one);
// false with *error (what failed, in plain words) when an archive cannot be made.
bool build(const ProjectInfoItem& record, ProjectTrackSource* tracks, const QString& saveFolder,
    const QString& projectFolder, ProjectSaveContent* content, QString* error);

} // namespace ProjectSavePlan
