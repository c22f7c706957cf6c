#pragma once
// QuartzController: the templates of one type, loaded from one resource folder.
//
// Loading walks the folder and its subfolders; every file whose name ends in ".plist"
// (exactly) is one template, described by that property list and found in its folder.
// The walk is in sorted order of the relative paths, so the catalogue's order (and the
// text template a new text clip takes, index 1) is the same on every machine.
//
// Malformed input never stops the walk: a property list that cannot be read, or a
// composition file that cannot be parsed, is logged with its file and the problem and
// that template is left out; a template whose composition file is missing is listed
// without a composition (renderers cannot be made for it), logged once; a missing
// thumbnail logs its name and the template has none. A template whose "QuartzType" is
// missing gets its folder's type; one naming another type is corrected to it (logged),
// since a dictionary is routed back to its folder by that key.
//
// Threads: loaded on one thread at start-up, read-only afterwards (any thread).

#include "Fenmoor/Timeline/Quartz/QuartzItem.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QuartzController {
public:
    // initWithQuartzDicrotyPath:AndType: (the selector is spelled so).
    QuartzController(const QString& folderPath, int32_t type);

    int32_t enumQuartzType() const { return enumQuartzType_; }
    const QList<std::shared_ptr<const QuartzItem>>& mtAryQuartzItems() const { return mtAryQuartzItems_; }
    // The first template of that name, or null.
    std::shared_ptr<const QuartzItem> getQuartzItemByName(const QString& name) const;

private:
    void setupQuartzWithquartzDictoryPath(const QString& folderPath, int32_t type);
    std::shared_ptr<const QuartzItem> loadTemplate(const QString& plistPath, int32_t type) const;

    int32_t enumQuartzType_;
    QList<std::shared_ptr<const QuartzItem>> mtAryQuartzItems_;
};
