#pragma once
// DVDExportJob: the DVD side of an export, as the export coordinator drives it: it
// prepares the DVD project (menu page, aspect, TV system), says in which format the
// timeline's title is to be converted, then, given the converted title, makes the DVD
// folder, image or disc on threads of its own and reports how far it is and how it
// ended. The DVD exporter stands behind it in the application; tests use a fake.
//
// Threads: GUI thread for everything but progress, isFinished, isFailed and
// errorString, which may be asked from any thread.

#include "QuorvinMedia/core/lm_format.h"
#include "QuorvinMedia/core/lm_time.h"

#include <QImage>

#include <QString>

#include <functional>
#include <memory>

class DVDMenu;
class ExportBurner;

class DVDExportJob {
public:
    virtual ~DVDExportJob() = default;
    // menu null: a DVD without a menu. aspect 0 = 4:3, 1 = 16:9; tvStandard 0 = NTSC,
    // 1 = PAL.
    virtual void buildDVDMenu(const std::shared_ptr<DVDMenu>& menu, int aspect, int tvStandard) = 0;
    // The format of the converted title; its aspect is the disc's display aspect.
    virtual LMFFMovieFileOutputFormat dvdVideoFormat() const = 0;
    // A frame of the title as its converter gets it (at the disc's picture), at its time.
    using TitleFrameTap = std::function<void(fftime t, const QImage& frame)>;
    // Called as the title's conversion starts, for a title of `seconds`: the job may make
    // its menu from the title's frames while they are drawn, each handed to the tap on
    // the drawing threads. Empty: the job wants none.
    virtual TitleFrameTap startMenusFromTitle(double /*seconds*/) { return {}; }
    // The length of the menu pages laid out for the DVD (once startMenusFromTitle has laid
    // them out), all pages together; 0 without a menu.
    virtual double menuLength() const { return 0.0; }
    // A DVD folder (plain or ".dvdmedia") or an ISO image at outputPath, the disc named
    // name.
    virtual void startBurnDVDVideo(const QString& titleFile, const QString& outputPath, const QString& name)
        = 0;
    // A disc in the chosen writer of the burner.
    virtual void startBurnDVDVideoToDisc(const QString& titleFile, ExportBurner& burner, const QString& name)
        = 0;
    virtual bool isFinished() const = 0;
    // Finished without its folder, image or disc; errorString says why.
    virtual bool isFailed() const = 0;
    virtual QString errorString() const = 0;
    // 0..1 of the DVD work.
    virtual double progress() const = 0;
    virtual void cancel() = 0;
    // Nothing of the job runs any more: never started, finished, or cancelled with its
    // threads at their end and what they wrote removed.
    virtual bool isIdle() const = 0;
    // What it still does, in words for the person ("the DVD's menus to stop"), while a
    // stop waits for it; empty when nothing (or when it cannot tell).
    virtual QString stillAtWork() const { return {}; }
    // GUI thread: called once as the job finishes (isFinished true), before it says
    // anything more (where the DVD is); the poll still finds the end without it.
    virtual void setFinishedHandler(std::function<void()> /*handler*/) { }
};

using DVDExportJobFactory = std::function<std::unique_ptr<DVDExportJob>()>;
