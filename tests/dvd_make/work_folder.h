#pragma once
// A DVD work folder as the build workflow fills it before the authoring steps: the titles
// ("title<n>.dvd", links to one encoded stream) and a video per menu page
// ("menu-temp-<n>.dvd", the page's picture without buttons).

#include "dvd_make/dvd_media.h"

#include "QuorvinDVDMake/DVDLibrary.h"
#include "QuorvinDVDMake/DVDMenuMake.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace dvdtest {

class WorkFolder {
public:
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }

    // The titles are symbolic links to one encoded stream kept outside the work folder, as
    // the build links its converted title.
    void addTitles(int n, const StreamSpec& spec)
    {
        const QString stream = media_.file(QStringLiteral("converted-title.dvd"));
        ASSERT_TRUE(writeDvdStream(stream, spec, Qt::darkCyan));
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(QFile::link(stream, file(QStringLiteral("title%1.dvd").arg(i))));
        }
    }

    void addMenuVideos(const DVDLibrary& lib, const StreamSpec& spec)
    {
        const auto pages = lib.menus();
        for (size_t q = 0; q < pages.size(); ++q) {
            const QImage picture = pages[q]->imageAtTime(0);
            ASSERT_TRUE(writeDvdStream(menuTemp(int(q)), spec, [&picture](int) { return picture; }));
        }
    }

    QString menuTemp(int q) const { return file(QStringLiteral("menu-temp-%1.dvd").arg(q)); }
    QString menu(int q) const { return file(QStringLiteral("menu%1.dvd").arg(q)); }

    // Runs the menu step of every page and removes its menu video, as the workflow does.
    bool makeMenus(const DVDLibrary& lib)
    {
        const auto pages = lib.menus();
        for (size_t q = 0; q < pages.size(); ++q) {
            DVDMenuMake step;
            step.makeMenu(pages[q], menu(int(q)), menuTemp(int(q)), path());
            step.start();
            EXPECT_EQ(step.result(), DVDStep::Result::Ok) << step.errorString().toStdString();
            if (step.result() != DVDStep::Result::Ok) {
                return false;
            }
            QFile::remove(menuTemp(int(q)));
        }
        return true;
    }

    // Files the steps must not leave behind.
    QStringList leftovers() const
    {
        return QDir(path()).entryList({QStringLiteral("*.xml"), QStringLiteral("*.png")}, QDir::Files);
    }

private:
    fmtest::TempDir dir_;
    fmtest::TempDir media_;
};

} // namespace dvdtest
