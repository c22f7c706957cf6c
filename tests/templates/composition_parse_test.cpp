// Reading composition files: every mistake is reported with the file and the place in it,
// and the documented shortcuts (defaults, "from" slot timing) hold.

#include "platform/composition/Composition.h"
#include "support/fixtures.h"
#include "templates/template_support.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Feeds small JSON texts and temporary files to the composition reader and checks what it accepts,
// what it refuses and how it words the refusal. A parameterised test runs a table of faulty texts
// through one body, each paired with a piece of the expected message. The remaining tests load
// files from disk and read back ports and slot timing. Failure shows as a null composition plus a
// filled error string, so tests of valid input print that string when they fail.
struct BrokenCase {
    // The whole composition text, kept as a plain pointer; the table fills it from string
    // literals, which live as long as the program.
    const char* json;
    // A fragment that must occur somewhere in the error, not the full message, so the wording
    // around it may change.
    const char* message;
};

class BrokenCompositions : public ::testing::TestWithParam<BrokenCase> { };

// Runs once for each entry of the table below. A case passes when no composition comes back and
// the error both starts with the file name and contains the fragment.
TEST_P(BrokenCompositions, AreRefusedWithFileAndPlace)
{
    QString error;
    // The text comes from memory, so the name is passed in just for the messages; the folder is
    // where files named by the composition are looked for.
    const auto c = fm::Composition::fromJson(
        QByteArray(GetParam().json), QStringLiteral("Broken.qtz"), QDir::tempPath(), &error);
    EXPECT_FALSE(c);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Broken.qtz: "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().message))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Errors, BrokenCompositions,
    ::testing::Values(BrokenCase {"{\"composition\": 1,\n \"layers\": [}", "line 2"},
        BrokenCase {"[1, 2]", "not a JSON object"},
        BrokenCase {R"J({"layers": []})J", "\"composition\" must be 1"},
        BrokenCase {R"J({"composition": 2})J", "\"composition\" must be 1"},
        BrokenCase {R"J({"composition": 1, "colour": "#fff"})J", "unknown key \"colour\""},
        BrokenCase {R"J({"composition": 1, "inputs": {"Time": {"type": "float"}}})J", "inputs.Time.type"},
        BrokenCase {R"J({"composition": 1, "inputs": {"my port": {"type": "number"}}})J", "letters, digits"},
        BrokenCase {R"J({"composition": 1, "inputs": {"W": {"type": "number"}}})J", "built-in"},
        BrokenCase {R"J({"composition": 1, "inputs": {"Count": {"type": "integer", "default": 1e308}}})J",
            "inputs.Count.default"},
        BrokenCase {R"J({"composition": 1, "layers": [{"color": "#fff", "opacty": 1}]})J",
            "layers[0]: unknown key \"opacty\""},
        BrokenCase {R"J({"composition": 1, "layers": [{"opacity": 1}]})J", "exactly one of"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"image": "ImageA"}]})J", "\"ImageA\" is not an image input"},
        BrokenCase {R"J({"composition": 1, "layers": [{"name": "bg", "color": "#ggg"}]})J",
            "layers[0] (\"bg\").color"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "opacity": "Tim"}]})J", "unknown name 'Tim'"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "mask": {"type": "wip"}}]})J", "mask.type"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "blend": "burn"}]})J", "unknown blend mode"},
        BrokenCase {R"J({"composition": 1, "layers": [{"color": "#fff", "frame": [0, 0, 1]}]})J",
            "expected 4 components"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "scale": {"keys": [], "time": 0}}]})J",
            "non-empty \"keys\""},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "scale": {"keys": [[0, 1, "zoom"]], "time": 0}}]})J",
            "unknown easing"},
        BrokenCase {R"J({"composition": 1, "layers": [{"color": "#fff", "scale": {"keys": [[0, 1]]}}]})J",
            "not an input here"},
        BrokenCase {R"J({"composition": 1, "layers": [{"image": "@slot"}]})J", "only known inside a repeat"},
        BrokenCase {R"J({"composition": 1, "inputs": {"Images": {"type": "images"}},
                        "layers": [{"repeat": "Images", "layers": []}]})J",
            "needs the composition's \"slots\""},
        BrokenCase {R"J({"composition": 1, "slots": {"duration": 0}})J", "duration, first and last"},
        BrokenCase {
            R"J({"composition": 1, "outputs": {"Indexs": "visibleSlots"}})J", "integer input \"Count\""},
        BrokenCase {R"J({"composition": 1, "slots": {"from": "Missing.qtz"}})J", "cannot read"},
        BrokenCase {R"J({"composition": 1, "slots": {"from": "../Theme.qtz"}})J", "not a file beside"},
        BrokenCase {R"J({"composition": 1, "slots": {"from": "/etc/hostname"}})J", "not a file beside"},
        BrokenCase {
            R"J({"composition": 1, "layers": [{"color": "#fff", "resolution": 2}]})J", "resolution"}));

// There is no text to point into here, so the error must carry the full path.
TEST(CompositionFiles, LoadReportsAMissingFile)
{
    QString error;
    EXPECT_FALSE(fm::Composition::load(QStringLiteral("/nonexistent/Fold.qtz"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent/Fold.qtz"))) << error.toStdString();
}

// Every port type gets an entry; the two image types are declared without a default.
TEST(CompositionFiles, PortsKeepTheirTypesAndDefaults)
{
    QString error;
    const auto c = fm::Composition::fromJson(R"J({"composition": 1, "inputs": {
        "Time": {"type": "number", "default": 0.5}, "Count": {"type": "integer", "default": 3},
        "Content": {"type": "string", "default": "Hello"}, "FontColor": {"type": "color", "default": "#ff0000"},
        "ImageA": {"type": "image"}, "Images": {"type": "images"}}})J",
        QStringLiteral("Ports.qtz"), QDir::tempPath(), &error);
    // The checks below dereference the composition, so a failed parse must end the test here, with
    // the reason printed.
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->inputNames().size(), 6);
    EXPECT_DOUBLE_EQ(c->port(QStringLiteral("Time"))->defaultValue.toDouble(), 0.5);
    EXPECT_EQ(c->port(QStringLiteral("Count"))->defaultValue.toLongLong(), 3);
    EXPECT_EQ(c->port(QStringLiteral("Content"))->defaultValue.toString(), QStringLiteral("Hello"));
    // The colour default is already a QColor inside the variant, not the text "#ff0000" to be
    // parsed again later.
    EXPECT_EQ(c->port(QStringLiteral("FontColor"))->defaultValue.value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(c->port(QStringLiteral("Images"))->type, fm::composition::PortType::Images);
    // An unknown name gives an empty result, so callers must test what port() returns before they
    // use it.
    EXPECT_FALSE(c->port(QStringLiteral("ImageB")));
}

// An index composition takes its slot timing from its theme's file, so the two cannot
// drift apart.
TEST(CompositionFiles, SlotTimingComesFromTheNamedFile)
{
    // Real files are needed, because "from" is resolved in the folder of the composition being
    // loaded.
    fmtest::TempDir dir;
    // All five values differ, so two timing fields swapped by mistake would be noticed.
    ASSERT_TRUE(fmtest::writeFile(dir.file(QStringLiteral("Theme.qtz")),
        R"J({"composition": 1, "slots": {"duration": 3, "first": 1.5, "last": 0.5, "enter": 1, "exit": 0.25}})J"));
    // This file has no timing of its own. It declares Count because the visibleSlots output
    // requires that integer input.
    ASSERT_TRUE(fmtest::writeFile(dir.file(QStringLiteral("Index.qtz")),
        R"J({"composition": 1, "inputs": {"Time": {"type": "number"}, "Count": {"type": "integer"}},
            "slots": {"from": "Theme.qtz"}, "outputs": {"Indexs": "visibleSlots"}})J"));
    QString error;
    const auto index = fm::Composition::load(dir.file(QStringLiteral("Index.qtz")), &error);
    ASSERT_TRUE(index) << error.toStdString();
    // Slot timing is optional in a composition, so its presence is checked before the fields are
    // read.
    ASSERT_TRUE(index->slotTiming());
    EXPECT_DOUBLE_EQ(index->slotTiming()->duration, 3);
    EXPECT_DOUBLE_EQ(index->slotTiming()->first, 1.5);
    EXPECT_DOUBLE_EQ(index->slotTiming()->last, 0.5);
    EXPECT_DOUBLE_EQ(index->slotTiming()->enter, 1);
    EXPECT_DOUBLE_EQ(index->slotTiming()->exit, 0.25);
    EXPECT_TRUE(index->publishesVisibleSlots());
    EXPECT_EQ(index->outputNames(), QStringList {QStringLiteral("Indexs")});

    // A file that itself points elsewhere is refused: no chains, no cycles.
    ASSERT_TRUE(fmtest::writeFile(
        dir.file(QStringLiteral("Loop.qtz")), R"J({"composition": 1, "slots": {"from": "Loop2.qtz"}})J"));
    // The two files name each other. Loading Loop.qtz opens Loop2.qtz, finds another "from" where
    // the numbers should be and stops there, so a cycle cannot run on.
    ASSERT_TRUE(fmtest::writeFile(
        dir.file(QStringLiteral("Loop2.qtz")), R"J({"composition": 1, "slots": {"from": "Loop.qtz"}})J"));
    EXPECT_FALSE(fm::Composition::load(dir.file(QStringLiteral("Loop.qtz")), &error));
    // The message states the rule: a file named by "from" has to hold the timing itself.
    EXPECT_TRUE(error.contains(QStringLiteral("must give its own slots"))) << error.toStdString();
}

} // namespace
