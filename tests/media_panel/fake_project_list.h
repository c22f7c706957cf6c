/*
 * Serves a project list from a vector in memory, as both its data source and its delegate. Reads
 * come straight from the vector, while opens, deletions and renames are logged for a test to
 * check. A successful deletion calls back into the list, which then reads the shortened vector.
 */
#pragma once
// A project store as the project list sees it: records in list order, the applied row,
// and the requests it received. Deletions take effect as the real store's do: the
// record goes and the list is reloaded, unless the fake is told to refuse or fail.

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectInfoSetViewController.h"
#include "Fenmoor/Media/ProjectListInterfaces.h"

#include <QImage>

#include <memory>
#include <vector>

class FakeProjectList : public ProjectListDataSource, public ProjectListDelegate {
public:
    std::vector<std::shared_ptr<ProjectInfoItem>> records;
    // An index, not a record: adding or deleting rows does not shift it.
    int applied = -1;
    bool refuseNames = false;
    bool failDeletes = false;
    // Not owned. While it is null, deletions still remove the record but reload nothing.
    ProjectInfoSetViewController* list = nullptr;
    // Mutable because the const numberOfProjectInfos() counts its own calls.
    mutable int countCalls = 0;

    std::vector<std::shared_ptr<ProjectInfoItem>> opened;
    std::vector<std::shared_ptr<ProjectInfoItem>> deleteRequests;
    std::vector<std::pair<int, QString>> renamed;

    // A record created at 2024-03-05 09:07:<second>.
    std::shared_ptr<ProjectInfoItem> add(int second, const QString& name, bool atTop = false)
    {
        auto record = std::make_shared<ProjectInfoItem>();
        // Pads the second to two digits: 7 gives 09:07:07.
        const QString date = QStringLiteral("2024-03-05 09:07:%1").arg(second, 2, 10, QLatin1Char('0'));
        record->setStrProjectCreationDate(date);
        record->setStrProjectModificationDate(date);
        record->setStrProjectName(name);
        records.insert(atTop ? records.begin() : records.end(), record);
        return record;
    }

    int numberOfProjectInfos() const override
    {
        ++countCalls;
        return static_cast<int>(records.size());
    }
    std::shared_ptr<ProjectInfoItem> projectInfoOfIndex(int index) const override
    {
        return index >= 0 && index < static_cast<int>(records.size()) ? records[static_cast<size_t>(index)]
                                                                      : nullptr;
    }
    bool shouldSetProjectName(const QString&, int) const override { return !refuseNames; }
    int appliedIndex() const override { return applied; }

    bool willOpenProjectItem(const std::shared_ptr<ProjectInfoItem>& record) override
    {
        opened.push_back(record);
        return true;
    }
    bool willDeleteProjectItem(const std::shared_ptr<ProjectInfoItem>& record) override
    {
        // Logged before the failure check, so a deletion that fails is recorded as well.
        deleteRequests.push_back(record);
        if (failDeletes) {
            return false;
        }
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (*it == record) {
                records.erase(it);
                // Erasing invalidates the iterator, so the loop must stop here.
                break;
            }
        }
        // Runs after the erase, so the reload no longer finds the record.
        if (list) {
            list->reloadProjectInfosWithAnimation(true);
        }
        return true;
    }
    void didUpdateProjectName(int index, const QString& name) override
    {
        renamed.emplace_back(index, name);
        // The index must name an existing record; it is not range-checked as in
        // projectInfoOfIndex().
        records[static_cast<size_t>(index)]->setStrProjectName(name);
    }
};
