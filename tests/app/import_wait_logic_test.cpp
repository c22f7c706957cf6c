// What waits for the sound imports under way: at once with none, in the order asked once
// the last has been placed, and a Cancel that stops only the shown steps.
#include "Fenmoor/Shell/ImportWaitLogic.h"

#include <gtest/gtest.h>

#include <string>

TEST(ImportWait, StepsRunInTheirOrderOnceTheLastImportIsPlaced)
{
    int underWay = 0;
    std::string ran;
    fm::ImportWaitLogic wait([&] { return underWay; });
    wait.whenPlaced([&](bool placed) { ran += placed ? "now " : "no "; });
    EXPECT_EQ(ran, "now ") << "nothing under way: at once";
    EXPECT_FALSE(wait.isWaiting());

    ran.clear();
    underWay = 2;
    wait.whenPlaced([&](bool placed) { ran += placed ? "save " : "no "; });
    wait.whenPlaced([&](bool placed) { ran += placed ? "export " : "no "; }, false);
    EXPECT_TRUE(wait.showsWindow());
    underWay = 1;
    wait.importEnded();
    EXPECT_EQ(ran, "") << "one import is still under way";
    // The imports have ended but their word has not come yet: a new step waits behind.
    underWay = 0;
    wait.whenPlaced([&](bool placed) { ran += placed ? "third " : "no "; });
    EXPECT_EQ(ran, "");
    wait.importEnded();
    EXPECT_EQ(ran, "save export third ");
    EXPECT_FALSE(wait.isWaiting());
    EXPECT_FALSE(wait.showsWindow());
}

TEST(ImportWait, CancelStopsTheShownStepsAndKeepsTheUnseen)
{
    int underWay = 1;
    std::string ran;
    fm::ImportWaitLogic wait([&] { return underWay; });
    wait.whenPlaced([&](bool placed) { ran += placed ? "save " : "save-cancelled "; });
    wait.whenPlaced([&](bool placed) { ran += placed ? "export " : "export-cancelled "; }, false);
    wait.cancel();
    EXPECT_EQ(ran, "save-cancelled ");
    EXPECT_TRUE(wait.isWaiting());
    EXPECT_FALSE(wait.showsWindow()) << "an unseen step kept the window up";

    // A step that waits again (another import began meanwhile) is kept for the next end.
    wait.whenPlaced([&](bool placed) {
        ran += "again ";
        if (placed) {
            underWay = 1;
            wait.whenPlaced([&](bool again) { ran += again ? "last " : "no "; });
        }
    });
    underWay = 0;
    wait.importEnded();
    EXPECT_EQ(ran, "save-cancelled export again ");
    EXPECT_TRUE(wait.isWaiting());
    underWay = 0;
    wait.importEnded();
    EXPECT_EQ(ran, "save-cancelled export again last ");
}

// A step that starts another import (the save before an export brings in a clip's sound):
// the steps after it wait for that import too, and its window stays up for them.
TEST(ImportWait, AStepThatStartsAnImportHoldsTheStepsAfterIt)
{
    int underWay = 1;
    std::string ran;
    fm::ImportWaitLogic wait([&] { return underWay; });
    wait.whenPlaced([&](bool placed) {
        ran += placed ? "first " : "no ";
        underWay = 1;
    });
    wait.whenPlaced([&](bool placed) { ran += placed ? "save " : "save-cancelled "; });
    wait.whenPlaced([&](bool placed) { ran += placed ? "export " : "no "; }, false);
    underWay = 0;
    wait.importEnded();
    EXPECT_EQ(ran, "first ") << "a step ran while the import its step before started was under way";
    EXPECT_TRUE(wait.isWaiting());
    EXPECT_TRUE(wait.showsWindow());

    underWay = 0;
    wait.importEnded();
    EXPECT_EQ(ran, "first save export ");
    EXPECT_FALSE(wait.isWaiting());
}
