/*
 * Sorts the verdicts on photos read during an export into two guarded lists, refused and damaged,
 * each naming a path once, and raises an atomic flag on a refusal so that firstRefused() can be
 * asked often without copying a list. tellExport() is the static way in: it forwards to the report
 * held in the shared state and does nothing when there is none.
 */
#include "Fenmoor/Timeline/Common/PhotoDecodeReport.h"

#include "platform/foundation/SharedState.h"

#include <algorithm>

void PhotoDecodeReport::tell(const QString& path, const PictureFileCheck::Result& verdict)
{
    if (verdict.verdict == PictureFileCheck::Verdict::Whole) {
        return;
    }
    const bool refused = verdict.verdict == PictureFileCheck::Verdict::Refused;
    (refused ? refused_ : damaged_).update([&](std::vector<Found>& list) {
        if (std::none_of(
                list.cbegin(), list.cend(), [&](const Found& found) { return found.path == path; })) {
            list.push_back({path, verdict});
        }
    });
    // Raised after the entry is listed, so whoever sees the flag also finds the photo.
    if (refused) {
        anyRefused_.store(true);
    }
}

std::optional<PhotoDecodeReport::Found> PhotoDecodeReport::firstRefused() const
{
    if (!anyRefused_.load()) {
        return std::nullopt;
    }
    const std::vector<Found> list = refused_.get();
    return list.empty() ? std::nullopt : std::optional<Found>(list.front());
}

std::vector<PhotoDecodeReport::Found> PhotoDecodeReport::refused() const
{
    return refused_.get();
}

std::vector<PhotoDecodeReport::Found> PhotoDecodeReport::damaged() const
{
    return damaged_.get();
}

QString PhotoDecodeReport::failureOf(const Found& found)
{
    return QStringLiteral("the photo %1 cannot be drawn: %2").arg(found.path, found.verdict.reason);
}

void PhotoDecodeReport::tellExport(const QString& path, const PictureFileCheck::Result& verdict)
{
    if (const auto report = fm::SharedState::instance().g_exportPhotoDecodes.get()) {
        report->tell(path, verdict);
    }
}
