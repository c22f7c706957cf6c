#pragma once
// CustomKenBurns: the named motions the motion panel offers: the application's standard
// motions (the "KenBurns" list of the resource StandardKenBurns.plist, never written)
// and the person's own, kept in the settings under "CustomKenBurns" as a list of motion
// records (maps of "Name", "QuartzType", "FromInfo", "ToInfo", "CustomVersion").
//
// Reading: the obsolete key "StandardKenBurns" is removed. Without "CustomKenBurns" the
// person's list starts from the resource CustomKenBurns.plist. A record without
// "CustomVersion" is in the earlier form and is converted once: the "Zoom" values of
// "FromInfo" and "ToInfo" change places (a side without "Zoom" makes the other lose its
// own) and "CustomVersion" becomes 1. The person's records are held to what the motion
// editor makes (fm::bounds: zooms 0.01 ... 100, centres -100 ... 100; a number that is
// not one takes the fresh frame's 0, 0, 1); a record that is no motion (no name, or
// frames that are not frames) is dropped. What was mended or dropped is kept for the
// person (readNotes). A list taken from the resource, converted or mended is written
// back at once.
//
// Writing: every append and removal writes the list to the settings at once and syncs,
// so a motion saved or deleted survives however the program ends. A write the settings
// refuse (a full or read-only configuration folder: QSettings::AccessError) takes the
// change back, so the lists show what is stored, and says why (lastError).
//
// Threads: GUI thread only. The settings are the application's (QSettings()).

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

inline const QString kCustomKenBurnsKey = QStringLiteral("CustomKenBurns");
inline const QString kStandardKenBurnsKey = QStringLiteral("StandardKenBurns");
inline const QString kMotionCustomName = QStringLiteral("Custom");
inline const QString kQuartzTypeMotion = QStringLiteral("QuartzType_Motion");

class CustomKenBurns {
public:
    // Reads both lists (see above).
    CustomKenBurns();

    const QVariantList& standardRecords() const { return standard_; }
    const QStringList& standardNames() const { return standardNames_; }
    const QVariantList& userRecords() const { return user_; }
    const QStringList& userNames() const { return userNames_; }

    // The typed name when no standard or user motion has it, else "name_1", "name_2", ...:
    // the first that none has.
    QString uniqueName(const QString& typed) const;
    // The first standard record of that name, else the first user record, with
    // "QuartzType" set; only "QuartzType" when neither list has it.
    QVariantMap recordForTitle(const QString& title) const;

    // Appends a record to the person's list and writes the list; false, with the list as
    // it was, when the settings cannot be written.
    bool append(const QVariantMap& record);
    // Removes the first record of that name and writes the list; false when none has it,
    // or, with the list as it was, when the settings cannot be written.
    bool removeFirstNamed(const QString& name);
    // Why the last append or removal could not be written; empty when it was, or when
    // nothing was to be written.
    const QString& lastError() const { return lastError_; }
    // One line a record read from the settings and mended or dropped, in order.
    const QStringList& readNotes() const { return readNotes_; }

    // An earlier-form record in the current form.
    static QVariantMap convertedRecord(const QVariantMap& earlier);
    // The record held to what the motion editor makes, with a line in *notes for each
    // value mended; none when it is no motion (*notes says why).
    static std::optional<QVariantMap> mendedRecord(const QVariant& stored, QStringList* notes);
    // The "KenBurns" list of a motion resource ("StandardKenBurns"); empty when it is
    // missing or unreadable.
    static QVariantList resourceList(const QString& name);

private:
    // Stores the list as the person's; false (lastError) when the settings refuse it.
    bool write(const QVariantList& list);
    static QStringList namesOf(const QVariantList& records);

    QVariantList standard_;
    QStringList standardNames_;
    QVariantList user_;
    QStringList userNames_;
    QString lastError_;
    QStringList readNotes_;
};
