#pragma once
// What the project list asks of the project store and tells it. The store answers both
// (ProjectStore); tests answer them with fakes. GUI thread only.

#include <QString>

#include <memory>

class ProjectInfoItem;

// The list holds no project data: rows show the records the data source gives, in its
// order (newest first).
class ProjectListDataSource {
public:
    virtual ~ProjectListDataSource() = default;
    virtual int numberOfProjectInfos() const = 0;
    virtual std::shared_ptr<ProjectInfoItem> projectInfoOfIndex(int index) const = 0;
    // Whether the record at `index` may take the name typed into its row.
    virtual bool shouldSetProjectName(const QString& name, int index) const = 0;
    // The row of the open project, or -1.
    virtual int appliedIndex() const = 0;
};

// The person's requests from the list.
class ProjectListDelegate {
public:
    virtual ~ProjectListDelegate() = default;
    // Open the record's project; false when refused (the store is busy).
    virtual bool willOpenProjectItem(const std::shared_ptr<ProjectInfoItem>& record) = 0;
    // Delete the record's project (the person has confirmed); false when refused. The
    // row goes only when the store reloads the list without the record.
    virtual bool willDeleteProjectItem(const std::shared_ptr<ProjectInfoItem>& record) = 0;
    // The record at `index` took the name typed into its row.
    virtual void didUpdateProjectName(int index, const QString& name) = 0;
};
