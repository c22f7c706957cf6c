/*
 * Turns the clips of the music-type tracks into the flat list of sound pieces an export plays.
 * clipsOf copies the values out of the tracks' items; build then cuts or loops each clip into
 * pieces through pieceOf and sorts the whole list by start. Nothing is kept between calls.
 */
#include "Fenmoor/Source/ExportController/ExportAudioPieces.h"

#include "Fenmoor/Timeline/Common/TimelineServices.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>

namespace fm::exporting {

namespace {

// Each piece begins again at the clip's trimStart, so the pieces of one loop differ just in start
// and length, until build lengthens the fade of the last.
std::shared_ptr<TimelineOutputMusicItem> pieceOf(const ExportAudioClip& clip, double start, double length)
{
    auto piece = std::make_shared<TimelineOutputMusicItem>();
    piece->path = clip.path;
    piece->name = clip.name;
    piece->mediaStart = clip.trimStart;
    piece->mediaDuration = length;
    piece->start = start;
    piece->fadeIn = clip.fadeIn;
    piece->fadeOut = clip.fadeOut;
    piece->volume = clip.volume;
    return piece;
}

} // namespace

TimelineConverterDelegate::MusicItems ExportAudioPieces::build(
    const std::vector<ExportAudioClip>& clips, double showEnd)
{
    TimelineConverterDelegate::MusicItems pieces;
    for (const ExportAudioClip& clip : clips) {
        const double loop = clip.trimEnd - clip.trimStart;
        double remaining = std::min(clip.end, showEnd) - clip.start;
        // Written so that NaN fails too.
        if (!(loop >= kShortestPiece) || !(remaining >= kShortestPiece)) {
            continue;
        }
        if (remaining / loop > kMostPieces) {
            qWarning("Export: a sound clip of %.0f s loops %.2f s of audio; only %d loops are kept",
                remaining, loop, kMostPieces);
            remaining = loop * kMostPieces;
        }
        std::shared_ptr<TimelineOutputMusicItem> last;
        double start = clip.start;
        // A clip from 10 to 40 s with 12 s of trimmed audio gives pieces at 10 and 22 s here; the
        // 6 s left become the piece at 34 s below. The strict > leaves an exact last loop to that
        // step too.
        while (remaining > loop) {
            last = pieceOf(clip, start, loop);
            pieces.push_back(last);
            start += loop;
            remaining -= loop;
        }
        if (remaining >= kShortestPiece) {
            last = pieceOf(clip, start, remaining);
            pieces.push_back(last);
        }
        // last is set by now: at least kShortestPiece remained at the start, so either the loop or
        // the step after it made a piece.
        last->fadeOut = std::max(last->fadeOut, kLastFadeOut);
    }
    std::stable_sort(
        pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a->start < b->start; });
    return pieces;
}

std::vector<ExportAudioClip> ExportAudioPieces::clipsOf(
    const std::vector<const IMusicLineViewController*>& tracks)
{
    std::vector<ExportAudioClip> clips;
    for (const IMusicLineViewController* track : tracks) {
        if (!track) {
            continue;
        }
        for (const auto& item : track->aryMusicItems()) {
            if (!item) {
                continue;
            }
            // name stays empty here, which stands for the path's own file name.
            ExportAudioClip c;
            c.path = item->audioPath();
            c.trimStart = item->trimStart_();
            c.trimEnd = item->trimEnd_();
            c.start = item->itemStartTime_();
            c.end = item->itemEndTime_();
            c.fadeIn = item->fadeInTime_();
            c.fadeOut = item->fadeOutTime_();
            c.volume = item->volumeValue();
            clips.push_back(c);
        }
    }
    return clips;
}

} // namespace fm::exporting
