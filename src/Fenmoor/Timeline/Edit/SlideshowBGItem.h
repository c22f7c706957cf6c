#pragma once
// SlideshowBGItem: the background of a slideshow-template block (nothing, one colour, a
// gradient, or a picture file) and the back colour the block's photos get.
//
// backgroundImageOfSize() draws the background at the output size, or gives a null
// image when there is none: colour type 0, a size below 1 x 1, a picture that is
// missing or cannot be read (logged "Error With Image Path:%@").
//
// Saving: SlideshowBGItem::prepareToSave() resets the save counter; every background
// archived raises it, and a picture background is put into the save folder
// (strProjectPath) as "Background<counter>" through the coder's ClipSaveContext (a hard
// link, else a copy), like the clips' media files. The archive keeps the
// picture's path as it was before the copy ("SBG_ImagePath") and, since the copy is
// what the saved project owns, the copy's name ("SBG_ImageName"). After loading, the
// photo track calls updateProjectPathAfterIniting with the project folder and the
// picture is taken from the project's copy (the stored path stays the fallback when the
// copy is missing). After a save, "SavingProjectNotification" moves a background that
// save archived with a name to its copy in the new project folder, without a look at
// the disk (the GUI thread posts it; the save put the copy there). When the picture can be neither
// linked nor copied, the archive records the error (KeyedArchiver::hasError), so the
// save is reported as failed. A picture that is missing, or a file that is no picture,
// is not put into the project at all: the archive keeps its path, as a clip keeps its
// missing file's, the save goes on, and the opening names it (MainWndController's media
// check).
//
// Threads: fields are written on the GUI thread and read by the work thread (which
// also calls backgroundImageOfSize); strings and colours are Guarded values, the rest
// atomics. Archiving runs on the one thread that writes the project; the save counter
// is process-wide, for one save at a time.
//
// Archive: "SBG_" keys. Missing keys read 0 / nil, except "SBG_BackEnable" (true) and
// "SBG_BackColor" (black); a missing single or gradient colour reads as its fresh value
// (black, yellow, green) so a colour background always has colours to draw. The kinds
// are held to those the background panel offers (fm::bounds::choice).
//
// Ownership: held by its block through std::shared_ptr.

#include "platform/foundation/Archivable.h"
#include "platform/foundation/ArchiveCoder.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/ModelEdits.h"
#include "platform/foundation/NotificationCenter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>

class SlideshowBGItem : public fm::Archivable {
    FM_ARCHIVABLE_CLASS(SlideshowBGItem)
public:
    enum BackgroundType : int32_t { kBackgroundColor = 0, kBackgroundPicture = 1 };
    static constexpr int32_t kBackgroundTypeCount = 2;
    // 2 draws a vertical gradient, 3 a horizontal one.
    enum ColorType : int32_t { kColorNone = 0, kColorSingle = 1, kColorGradient = 2, kColorHorizontal = 3 };
    static constexpr int32_t kColorTypeCount = 4;

    // Colour background, no colour; black; yellow to green; back on and black.
    SlideshowBGItem();
    explicit SlideshowBGItem(fm::ArchiveDecoding);
    SlideshowBGItem(const SlideshowBGItem&) = delete;
    SlideshowBGItem& operator=(const SlideshowBGItem&) = delete;

    // Resets the save counter; called on the GUI thread before a project is archived.
    static void prepareToSave();
    static int64_t saveCounter();

    // When the picture has a name in the project: strProjectPath <- folder and
    // strImagePath <- folder/name (kept as it was when that file does not exist).
    void updateProjectPathAfterIniting(const QString& folder);

    // The background at w x h (ARGB32 premultiplied), or a null image.
    QImage backgroundImageOfSize(double width, double height) const;

    void encodeWithCoder(fm::KeyedArchiver& coder) const override;
    void initWithCoder(fm::KeyedUnarchiver& coder) override;

    int32_t enumBackgroundType() const { return enumBackgroundType_.load(); }
    void setEnumBackgroundType(int32_t v) { enumBackgroundType_.store(v); }
    int32_t enumColorType() const { return enumColorType_.load(); }
    void setEnumColorType(int32_t v) { enumColorType_.store(v); }
    QColor clSingleColor() const { return clSingleColor_.get(); }
    void setClSingleColor(const QColor& v) { clSingleColor_.set(v); }
    QColor clGradientColorFrom() const { return clGradientColorFrom_.get(); }
    void setClGradientColorFrom(const QColor& v) { clGradientColorFrom_.set(v); }
    QColor clGradientColorTo() const { return clGradientColorTo_.get(); }
    void setClGradientColorTo(const QColor& v) { clGradientColorTo_.set(v); }
    QString strProjectPath() const { return strProjectPath_.get(); }
    void setStrProjectPath(const QString& v) { strProjectPath_.set(v); }
    QString strImagePath() const { return strImagePath_.get(); }
    void setStrImagePath(const QString& v) { strImagePath_.set(v); }
    QString strImageName() const { return strImageName_.get(); }
    bool bBackEnable() const { return bBackEnable_.load(); }
    void setBBackEnable(bool v) { bBackEnable_.store(v); }
    QColor clBackColor() const { return clBackColor_.get(); }
    void setClBackColor(const QColor& v) { clBackColor_.set(v); }

private:
    void updateProjectPathAfterSaving(const fm::Notification& note);
    QImage colorImageOfSize(double width, double height) const;
    QImage pathImageOfSize(double width, double height) const;
    // Puts the picture into the save folder through the coder's save context; the new
    // name, *skipped when it is missing or no picture, and an error when it failed.
    QString copyPictureForSave(
        fm::ArchiveCoder& coder, const QString& imagePath, bool* skipped, QString* error) const;

    fm::ModelValue<int32_t> enumBackgroundType_ {kBackgroundColor};
    fm::ModelValue<int32_t> enumColorType_ {kColorNone};
    fm::ModelGuarded<QColor> clSingleColor_ {QColor(Qt::black)};
    fm::ModelGuarded<QColor> clGradientColorFrom_ {QColor(Qt::yellow)};
    fm::ModelGuarded<QColor> clGradientColorTo_ {QColor(Qt::green)};
    fm::Guarded<QString> strProjectPath_;
    fm::ModelGuarded<QString> strImagePath_;
    // Set while archiving, which is const to the rest of the model.
    mutable fm::Guarded<QString> strImageName_;
    // The save that archived it last (prepareToSave counts the saves).
    mutable std::atomic<int64_t> savedIn_ {-1};
    fm::ModelValue<bool> bBackEnable_ {true};
    fm::ModelGuarded<QColor> clBackColor_ {QColor(Qt::black)};
    fm::ObserverToken savingObserver_; // last: unregisters first
};
FM_REGISTER_ARCHIVABLE(SlideshowBGItem)
