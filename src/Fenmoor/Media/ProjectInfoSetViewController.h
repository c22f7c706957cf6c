#pragma once
// The project list: the projects page of the media panel. One 86-point row per project
// in the data source's order (newest first): folder icon, rounded preview, the name
// (edited in place), length, output size, creation date and a delete button that lights
// under the mouse. One row may be chosen and one is applied (the open project); the
// chosen look wins.
//
// A double click or Return opens the row's project; the delete button or Delete asks
// first ("Do you want to delete the project?") and then asks the store, and the row goes
// only when the store reloads the list without it, so a deletion that fails keeps its
// row. Editing the name renames the project when the editing ends (Return or a focus
// change); a refused name puts the old one back. New (the button below the rows) posts
// "NotificationNewProject", which the application answers by making a project.
//
// Reloads keep the rows of records they already show (same creation date), so scroll
// position, choice and editing survive; a reload that adds a row scrolls to the top.
// Rows move to their places over 0.3 s when several take part.
//
// Threads: GUI thread only.

#include "Fenmoor/Media/ProjectListInterfaces.h"

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class ProjectInfoItem;
class QLabel;
class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;
namespace fm {
class Asker;
}

inline const QString kNotificationNewProject = QStringLiteral("NotificationNewProject");

class ProjectInfoViewController;

// What a row asks of its list.
class ProjectRowDelegate {
public:
    virtual ~ProjectRowDelegate() = default;
    virtual void chooseProjectInfoFrom(ProjectInfoViewController* row) = 0;
    virtual void openPorjectInfoFrom(ProjectInfoViewController* row) = 0;
    virtual void deleteProjectInfoFrom(ProjectInfoViewController* row) = 0;
    virtual void becomeDeletableFrom(ProjectInfoViewController* row) = 0;
    virtual bool shouldSetProjectNameFrom(const QString& name, ProjectInfoViewController* row) = 0;
    virtual void didUpdateProjectNameFrom(const QString& name, ProjectInfoViewController* row) = 0;
};

// The name field: a click in it chooses the row; Return ends the editing and goes no
// further (it does not open the project).
class ProjectTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ProjectTextField(ProjectInfoViewController* row);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProjectInfoViewController* row_;
};

// The delete button: lit while the mouse is over it. Tab reaches it; Space or Return
// presses it.
class ProjectDeleteView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDeleteView(ProjectInfoViewController* row);
    bool isLit() const { return bIsMouseEntered_; }
    void setLit(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ProjectInfoViewController* row_;
    bool bIsMouseEntered_ = false;
};

// One row: draws its background, icon and preview, and holds the fields.
class ProjectInfoViewController : public QWidget {
    Q_OBJECT
public:
    ProjectInfoViewController(ProjectRowDelegate* list, QWidget* parent);

    void updateInterfaceWith(const std::shared_ptr<ProjectInfoItem>& record);
    void updatePreviewImage(const QImage& image);
    // Same project: equal creation dates.
    bool isRelatedTo(const std::shared_ptr<ProjectInfoItem>& record) const;
    std::shared_ptr<ProjectInfoItem> oProjectInfo() const { return oProjectInfo_; }

    void getChoosen();
    void loseChoosen();
    bool isChoosen() const { return bIsChoosen_; }
    void getApplied();
    void loseApplied();
    bool isApplied() const { return bIsApplied_; }
    void loseDeletable();

    ProjectTextField* edtInfoName() const { return edtInfoName_; }
    QLabel* tldInfoLength() const { return tldInfoLength_; }
    QLabel* tldInfoSize() const { return tldInfoSize_; }
    QLabel* tldInfoDate() const { return tldInfoDate_; }
    ProjectDeleteView* vDeleteBackView() const { return vDeleteBackView_; }
    QRect rctPreviewFrame() const;

    // From the row's own views.
    void chooseProjectInfoView();
    void deleteProjectInfoView();
    void didBecomeDeletable();
    void beginNameEditing();
    void endNameEditing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A damaged project's reason in the size label, fitted to its width.
    void showDamage();

    ProjectRowDelegate* oDelegate_;
    std::shared_ptr<ProjectInfoItem> oProjectInfo_;
    ProjectTextField* edtInfoName_;
    QLabel* tldInfoLength_;
    QLabel* tldInfoSize_;
    QLabel* tldInfoDate_;
    ProjectDeleteView* vDeleteBackView_;
    QImage imgPreviewImage_;
    QString strTempString_;
    bool editing_ = false;
    bool bIsChoosen_ = false;
    bool bIsApplied_ = false;
};

class ProjectInfoSetViewController : public QWidget, private ProjectRowDelegate {
    Q_OBJECT
public:
    explicit ProjectInfoSetViewController(QWidget* parent = nullptr);
    ~ProjectInfoSetViewController() override;

    void setDataSource(ProjectListDataSource* source) { oProjectInfoDataSource_ = source; }
    void setDelegate(ProjectListDelegate* delegate) { oProjectInfoDeleagte_ = delegate; }
    // Asks before a project is deleted; without one nothing is deleted.
    void setAsker(fm::Asker* asker) { asker_ = asker; }

    // Rows for the data source's records, in its order; existing rows are kept.
    void reloadProjectInfosWithAnimation(bool animate);
    // Shows the record at `index` again in its row (name, texts, preview).
    void updateProjectInfoAtIndex(int index);
    // Marks the data source's applied row (the open project) and no other.
    void updateApplied();
    ProjectInfoViewController* projectInfoViewControllerOfItem(
        const std::shared_ptr<ProjectInfoItem>& record) const;
    bool isAnyProjectInfoChoosen() const;
    void chooseAppliedProjection();

    // The list's actions.
    void newProject();
    void openProject();

    const std::vector<ProjectInfoViewController*>& rows() const { return mtAryViewControllers_; }
    ProjectInfoViewController* currentRow() const { return oCurrentViewController_; }
    QScrollArea* scrollArea() const { return sclProjectInfoViews_; }
    QWidget* documentView() const { return vInfoDocumentView_; }
    bool isAnimating() const;
    QPushButton* btnNewProject() const { return btnNewProject_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrangeWithAnimation(bool animate);
    // Tab takes the rows top to bottom (each row's name, then its delete button), then New
    // Project and Open.
    void orderTabStops();
    int indexOfRow(const ProjectInfoViewController* row) const;

    void chooseProjectInfoFrom(ProjectInfoViewController* row) override;
    void openPorjectInfoFrom(ProjectInfoViewController* row) override;
    void deleteProjectInfoFrom(ProjectInfoViewController* row) override;
    void becomeDeletableFrom(ProjectInfoViewController* row) override;
    bool shouldSetProjectNameFrom(const QString& name, ProjectInfoViewController* row) override;
    void didUpdateProjectNameFrom(const QString& name, ProjectInfoViewController* row) override;

    QScrollArea* sclProjectInfoViews_;
    QWidget* vInfoDocumentView_;
    QPushButton* btnNewProject_ = nullptr;
    QPushButton* btnOpenProject_ = nullptr;
    std::vector<ProjectInfoViewController*> mtAryViewControllers_;
    QPointer<QParallelAnimationGroup> oViewsAnimation_;
    bool bIsFirstVisible_ = false;
    QPointer<ProjectInfoViewController> oCurrentViewController_;
    ProjectListDataSource* oProjectInfoDataSource_ = nullptr;
    ProjectListDelegate* oProjectInfoDeleagte_ = nullptr;
    fm::Asker* asker_ = nullptr;
};
