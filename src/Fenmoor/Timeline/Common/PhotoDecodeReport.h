#pragma once
// PhotoDecodeReport: what an export's own reading of its photos found, in the verdicts of
// PictureFileCheck, the check the export makes before its first frame. A photo changed on
// disk after that check (cut short or damaged by another program writing into the project
// folder) is read as it is then: one the check would refuse fails the export by name, and
// one damaged but decoding is drawn as it decodes and named when the export ends.
//
// The export that runs puts its report into fm::SharedState (g_exportPhotoDecodes) as it
// starts and takes it out at its end; the photo clips tell it of every source picture a
// movie's frames are drawn from (ClipPictureReader::readJudged).
//
// Threads: any (the work thread and the global queue's set-ups tell it; the export reads
// it on its threads and at its end).

#include "Fenmoor/Timeline/Common/PictureFileCheck.h"

#include "platform/foundation/Guarded.h"

#include <QString>

#include <atomic>
#include <optional>
#include <vector>

class PhotoDecodeReport {
public:
    struct Found {
        QString path;
        PictureFileCheck::Result verdict;
    };

    // A photo read: kept when it is refused or damaged, once a file (the first verdict
    // of each kind).
    void tell(const QString& path, const PictureFileCheck::Result& verdict);
    // The first photo found refused, if any (cheap while there is none).
    std::optional<Found> firstRefused() const;
    // The photos found refused, and those found damaged but decoding, in the order found.
    std::vector<Found> refused() const;
    std::vector<Found> damaged() const;
    // The words of an export that a refused photo stopped: the file and the reason.
    static QString failureOf(const Found& found);

    // Tells the report of the export that runs now, if any.
    static void tellExport(const QString& path, const PictureFileCheck::Result& verdict);

private:
    std::atomic<bool> anyRefused_ {false};
    fm::Guarded<std::vector<Found>> refused_;
    fm::Guarded<std::vector<Found>> damaged_;
};
