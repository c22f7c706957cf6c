// Opening on the desktop: the desktop's opener is handed the address or the path as one
// argument, and its failure (no browser or file manager set up) is reported, at once when
// there is none and later when it ends in failure; what is then said names the address
// or the folder and copies it.
#include "support/fixtures.h"
#include "support/widgets/ui_fakes.h"

#include "Fenmoor/Source/Control/OpenOrTell.h"
#include "Fenmoor/Source/Control/WhereItIs.h"
#include "Fenmoor/Source/View/Services/QtDesktopServices.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// PATH holds only a folder of our own while it lives, with an `xdg-open` in it that
// writes its arguments to a file and ends with `exitCode` (none at all when negative).
class FakeOpener {
public:
    explicit FakeOpener(int exitCode)
        : path_(qgetenv("PATH"))
        , browser_(qgetenv("BROWSER"))
    {
        if (exitCode >= 0) {
            QFile script(dir_.file(QStringLiteral("xdg-open")));
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(
                QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                    .arg(said(), QString::number(exitCode))
                    .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(dir_.path()));
        qunsetenv("BROWSER");
    }
    ~FakeOpener()
    {
        qputenv("PATH", path_);
        if (!browser_.isEmpty()) {
            qputenv("BROWSER", browser_);
        }
    }
    QString said() const { return dir_.file(QStringLiteral("said")); }
    // The opener's arguments, one a line, once it has run.
    QStringList arguments() const
    {
        QFile file(said());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    fmtest::TempDir dir_;
    QByteArray path_;
    QByteArray browser_;
};

} // namespace

TEST(QtDesktopServices, TheOpenersFailureIsReportedAndItsSuccessIsNot)
{
    const QString page = QStringLiteral("https://fenmoor.org/help/slideshows?from=menu&x=a b");
    const QString folder = QStringLiteral("/data/My Movies/-trip");
    const struct {
        const char* name;
        int exitCode;
        bool file;
        QStringList argument;
        bool failed;
    } cases[] = {
        {"a page opened", 0, false, {QUrl(page).toString(QUrl::FullyEncoded)}, false},
        {"a page with no browser set up", 3, false, {QUrl(page).toString(QUrl::FullyEncoded)}, true},
        {"a folder opened", 0, true, {folder}, false},
        {"a folder with no file manager set up", 4, true, {folder}, true},
    };
    fm::QtDesktopServices desktop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOpener opener(c.exitCode);
        auto failed = std::make_shared<int>(0);
        const auto count = [failed] { ++*failed; };
        ASSERT_TRUE(c.file ? desktop.openFile(folder, count) : desktop.openUrl(QUrl(page), count));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.arguments().isEmpty(); }, 10000));
        EXPECT_EQ(opener.arguments(), c.argument);
        if (c.failed) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return *failed > 0; }, 10000));
        } else {
            QTest::qWait(300);
        }
        EXPECT_EQ(*failed, c.failed ? 1 : 0);
    }

    // No opener at all: refused at once (the offscreen desktop opens nothing either).
    FakeOpener none(-1);
    auto failed = std::make_shared<int>(0);
    EXPECT_FALSE(desktop.openUrl(QUrl(page), [failed] { ++*failed; }));
    EXPECT_FALSE(desktop.openFile(folder, [failed] { ++*failed; }));
    QTest::qWait(50);
    EXPECT_EQ(*failed, 0) << "a refusal is the call's false, not a late report";
}

// What the person is told for a page and for a folder the desktop cannot open, at once or
// later; a late report is dropped once the window that asked has gone.
TEST(OpenOrTell, APageOrAFolderTheDesktopCannotOpenIsNamedAndCopied)
{
    const QUrl page(QStringLiteral("https://www.youtube.com/upload"));
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/data/My Movies"));
    const struct {
        const char* name;
        QUrl url;
        bool later;
        QString message, informative, copyButton, copied;
    } cases[] = {
        {"a page, at once", page, false, fm::kPageNotOpened,
            QStringLiteral("Open this address in a web browser:\nhttps://www.youtube.com/upload"),
            fm::kCopyAddress, QStringLiteral("https://www.youtube.com/upload")},
        {"a page, later", page, true, fm::kPageNotOpened,
            QStringLiteral("Open this address in a web browser:\nhttps://www.youtube.com/upload"),
            fm::kCopyAddress, QStringLiteral("https://www.youtube.com/upload")},
        {"a folder, later", folder, true, fm::kFolderNotOpened,
            QStringLiteral("Open this folder in a file manager:\n/data/My Movies"), fm::kCopyPath,
            QStringLiteral("/data/My Movies")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fmtest::SpyDesktopServices desktop;
        desktop.succeed = c.later;
        desktop.failLater = c.later;
        fmtest::FakeAsker asker;
        asker.answers = {c.copyButton};
        QGuiApplication::clipboard()->clear();
        QObject window;
        fm::openOrTell(desktop, asker, c.url, &window);
        ASSERT_EQ(desktop.openedUrls, std::vector<QUrl> {c.url});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asker.asked.empty(); }, 2000));
        ASSERT_EQ(asker.asked.size(), 1u);
        EXPECT_EQ(asker.asked[0].message, c.message);
        EXPECT_EQ(asker.asked[0].informative, c.informative);
        EXPECT_EQ(asker.asked[0].buttons, (QStringList {QStringLiteral("OK"), c.copyButton}));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    }

    // Opened: nothing said.
    fmtest::SpyDesktopServices desktop;
    fmtest::FakeAsker asker;
    fm::openOrTell(desktop, asker, page, nullptr);
    fm::revealOrTell(desktop, asker, QStringLiteral("/data/My Movies"), nullptr);
    QTest::qWait(20);
    EXPECT_TRUE(asker.asked.empty());

    // The window that asked has gone before the desktop's late report.
    desktop.failLater = true;
    auto window = std::make_unique<QObject>();
    fm::openOrTell(desktop, asker, page, window.get());
    window.reset();
    QTest::qWait(20);
    EXPECT_TRUE(asker.asked.empty());
}
