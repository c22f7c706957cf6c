// What the export window and the export coordinator see of the DVD library: the writer
// list and disc over the burner and its notifier, and the DVD job over the exporter.

#include "dvd_export/dvd_export_support.h"
#include "dvd_make/fake_burn_backend.h"

#include "Fenmoor/Source/ExportController/DVDExporterJob.h"
#include "Fenmoor/Source/ExportController/LibraryExportBurner.h"
#include "QuorvinDVDMake/DVDBurn.h"
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include <gtest/gtest.h>

using namespace dvdexport;

namespace {

class Listener : public ExportBurnerListener {
public:
    void devicesDidChanged() override { ++devices; }
    void deviceStatusDidChanged() override { ++status; }
    int devices = 0;
    int status = 0;
};

} // namespace

TEST(LibraryExportBurner, ListsWritersAndTellsOfTheDisc)
{
    auto backend = std::make_shared<dvdtest::FakeBurnBackend>();
    auto burner = std::make_shared<DVDBurn>(backend);
    LibraryExportBurner exportBurner(burner, std::chrono::milliseconds(50));
    Listener listener;
    exportBurner.setListener(&listener);
    ASSERT_TRUE(pumpUntil([&] { return listener.devices > 0; }, 3000));
    EXPECT_EQ(exportBurner.deviceNames(), QStringList {QStringLiteral("FAKE DVD-RW")});
    EXPECT_EQ(exportBurner.selectedDevice(), -1);
    EXPECT_FALSE(exportBurner.selectDevice(1));
    ASSERT_TRUE(exportBurner.selectDevice(0));
    EXPECT_EQ(exportBurner.selectedDevice(), 0);
    ASSERT_TRUE(pumpUntil([&] { return exportBurner.disc().present; }, 3000));
    EXPECT_TRUE(exportBurner.disc().blank);
    EXPECT_EQ(exportBurner.disc().writableSpace, 4700000000LL / 2048 * 2048);

    // The disc changes: the listener hears of it after the burner has the new answer.
    const int before = listener.status;
    backend->setMedia({true, false, true, 4700000000, 0, 4000000});
    ASSERT_TRUE(pumpUntil([&] { return exportBurner.disc().holdsData; }, 3000));
    EXPECT_TRUE(pumpUntil([&] { return listener.status > before; }, 3000));
    exportBurner.setEraseConfirmed(true);
    EXPECT_TRUE(burner->overwriteConfirmed());
    exportBurner.setListener(nullptr);
}

TEST(DVDExporterJob, ReportsTheExportersEnd)
{
    fmtest::TempDir dir;
    fmtest::FakeAsker asker;
    DVDExporterJob job({&asker, nullptr, nullptr});
    job.buildDVDMenu(nullptr, 0, 1);
    EXPECT_EQ(job.dvdVideoFormat().height, 576);
    EXPECT_FALSE(job.isFinished());

    // Another kind of writer cannot burn: the job ends failed at once.
    NoExportBurner none;
    job.startBurnDVDVideoToDisc(dir.file("t.dvd"), none, QStringLiteral("N"));
    EXPECT_TRUE(job.isFinished());
    EXPECT_TRUE(job.isFailed());
    EXPECT_FALSE(job.errorString().isEmpty());

    // A file that cannot be a title: failed, said once by the caller (no panel here).
    DVDExporterJob second({&asker, nullptr, nullptr});
    second.buildDVDMenu(nullptr, 1, 0);
    second.startBurnDVDVideo(dir.file("missing.dvd"), dir.file("out"), QStringLiteral("N"));
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(second.isFailed());
    EXPECT_TRUE(second.errorString().startsWith(QStringLiteral("Convert failed")));
    EXPECT_TRUE(asker.asked.empty());
}
