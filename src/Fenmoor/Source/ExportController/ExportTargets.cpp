/*
 * Holds the fixed table of export targets and the look-ups into it. The menu makes its tiles from
 * menuOrder and target, a clicked tile finds its share type again through shareTypeForMenuTitle,
 * and the export window reads its texts from the same row. The data is built at first use and not
 * changed afterwards, so the pointers handed out stay good.
 */
#include "Fenmoor/Source/ExportController/ExportTargets.h"

#include <array>

namespace fm::exporting {

namespace {

// A row's place is its share type: target(3) returns the fourth row, Facebook. New rows must
// follow the enum's values, and the fields are filled by position. The DVD row has no label,
// explanation or formats, since that window page does not use them.
const std::array<ExportTarget, 5>& table()
{
    static const std::array<ExportTarget, 5> targets {{
        {kExportShareDVD, QStringLiteral("DVD..."), QStringLiteral("DVD.png"),
            QStringLiteral("ExportBurnDVD"), QStringLiteral("DVD"), {}, {}, {}, AfterExport::None, {}},
        {kExportShareMediaLibrary, QStringLiteral("iTunes..."), QStringLiteral("iTunes.png"),
            QStringLiteral("ExportiTunes"), QStringLiteral("iTunes"), QStringLiteral("iTunes:"),
            QStringLiteral("Export movie to iTunes, the software will auto load movie with iTunes."),
            {QStringLiteral("iTunes (H.264)")}, AfterExport::OpenFile, {}},
        {kExportShareMovie, QStringLiteral("Movie..."), QStringLiteral("Local.png"),
            QStringLiteral("ExportMovie"), QStringLiteral("Movie"), QStringLiteral("Movie:"),
            QStringLiteral("Export video to local and share your video to iPad, iPhone or Apple TV ."),
            {QStringLiteral("MOV (Computer's Video format)"), QStringLiteral("iPhone (H.264)"),
                QStringLiteral("iPad (H.264)"), QStringLiteral("Apple TV (H.264)")},
            AfterExport::Reveal, {}},
        {kExportShareFacebook, QStringLiteral("Facebook..."), QStringLiteral("Facebook.png"),
            QStringLiteral("ExportFacebook"), QStringLiteral("Facebook"), QStringLiteral("Facebook:"),
            QStringLiteral("Export movie to local, Facebook support the video format."),
            {QStringLiteral("Facebook (H.264)")}, AfterExport::RevealAndOpenPage,
            QUrl(QStringLiteral("https://www.facebook.com/"))},
        {kExportShareYouTube, QStringLiteral("YouTube..."), QStringLiteral("Youtube.png"),
            QStringLiteral("ExportYouTube"), QStringLiteral("YouTube"), QStringLiteral("YouTube:"),
            QStringLiteral("Export movie to local, YouTube support the video format."),
            {QStringLiteral("YouTube (H.264)")}, AfterExport::RevealAndOpenPage,
            QUrl(QStringLiteral("https://www.youtube.com/upload"))},
    }};
    return targets;
}

} // namespace

const ExportTarget* target(int shareType)
{
    // The range is checked on the signed value, before the cast would turn -1 into a huge index.
    if (shareType < 0 || shareType >= static_cast<int>(table().size())) {
        return nullptr;
    }
    return &table()[static_cast<size_t>(shareType)];
}

const std::vector<int32_t>& menuOrder()
{
    // The menu stacks its tiles from the bottom, so YouTube is lowest and DVD on top.
    static const std::vector<int32_t> order {kExportShareYouTube, kExportShareFacebook, kExportShareMovie,
        kExportShareMediaLibrary, kExportShareDVD};
    return order;
}

int shareTypeForMenuTitle(const QString& title)
{
    // The order in which a tile's title is compared.
    for (int32_t t : {kExportShareDVD, kExportShareMediaLibrary, kExportShareMovie, kExportShareFacebook,
             kExportShareYouTube}) {
        // The match is exact, case and the three dots included: "DVD" without them gives -1.
        if (target(t)->menuTitle == title) {
            return t;
        }
    }
    return -1;
}

} // namespace fm::exporting
