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
// own) and "CustomVersion" becomes 1. A list taken from the resource or converted is
// written back at once.
//
// Writing: every append and removal writes the list to the settings at once and syncs,
// so a motion saved or deleted survives however the program ends.
//
// Threads: GUI thread only. The settings are the application's (QSettings()).

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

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

    // Appends a record to the person's list and writes the list.
    void append(const QVariantMap& record);
    // Removes the first record of that name and writes the list; false when none has it.
    bool removeFirstNamed(const QString& name);

    // An earlier-form record in the current form.
    static QVariantMap convertedRecord(const QVariantMap& earlier);
    // The "KenBurns" list of a motion resource ("StandardKenBurns"); empty when it is
    // missing or unreadable.
    static QVariantList resourceList(const QString& name);

private:
    void write() const;
    static QStringList namesOf(const QVariantList& records);

    QVariantList standard_;
    QStringList standardNames_;
    QVariantList user_;
    QStringList userNames_;
};
