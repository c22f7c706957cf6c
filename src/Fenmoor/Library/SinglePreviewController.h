#pragma once
// SinglePreviewController: the one-type template chooser of the option panels (themes,
// transitions or text templates): a pop-up with one entry per template, in catalogue
// order and titled without the extension, whose open list shows a 68 x 51 thumbnail and
// "  name" beside it (the closed box shows the plain name), and one untitled tile that
// plays the chosen template while the mouse rests on it. The tile cannot be dragged.
//
// updateWithTitle() shows a template without reporting; an unknown name shows no
// selection and an empty tile (never the previous item's template). A pick, also of the
// template already shown, shows it and reports its full name (extension included) to the
// delegate.
//
// The templates come from the library panel (QuartzPreviewController), which also
// renders the tile's previews; a chooser without a panel stays empty.
//
// Threads: GUI thread only. Ownership: the panel and the delegate are not owned; the
// chooser lets go of the panel if the panel goes first.

#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Library/QuartzPreviewView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QuartzItem;

class SinglePreviewControllerDelegate {
public:
    virtual ~SinglePreviewControllerDelegate() = default;
    virtual void previewItemDidChangedToNewTitle(const QString& name) = 0;
};

class SinglePreviewController : public QWidget {
    Q_OBJECT
public:
    // Roles of the pop-up's entries: the menu thumbnail and the menu title.
    static constexpr int kMenuThumbnailRole = Qt::UserRole + 1;
    static constexpr int kMenuTitleRole = Qt::UserRole + 2;
    static constexpr QSize kMenuThumbnailSize {68, 51};

    explicit SinglePreviewController(QWidget* parent = nullptr);

    void setOQuartzPreviewController(QuartzPreviewController* panel);
    QuartzPreviewController* oQuartzPreviewController() const { return oQuartzPreviewController_; }
    void setODelegate(SinglePreviewControllerDelegate* delegate) { oDelegate_ = delegate; }

    // Fills the pop-up with the type's templates and shows the first; nothing without a
    // panel. Once per chooser.
    void setupWithQuartzType(int32_t type);
    // Shows the named template (with its extension) without reporting.
    void updateWithTitle(const QString& name);

    QComboBox* ppBtnQuartzItems() const { return ppBtnQuartzItems_; }
    QuartzPreviewView* vQuartzPreviewView() const { return vQuartzPreviewView_; }
    const QList<std::shared_ptr<const QuartzItem>>& mtAryQuartzItems() const { return mtAryQuartzItems_; }

    // The menu thumbnail: the template's thumbnail scaled to fill 68 x 51 points.
    static QImage menuItemImageOfQuartzItem(const QuartzItem& item, qreal devicePixelRatio);
    // The menu title: "  " and the name without its extension.
    static QString menuItemTitleOfQuartzItem(const QuartzItem& item);

    QSize sizeHint() const override { return {240, 110}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void quartzItemDidChange(int index);
    void updateInterfaceWithQuartItem(const std::shared_ptr<const QuartzItem>& item);
    void showNothing();
    void endTilePreview();
    void layoutChildren();

    QComboBox* ppBtnQuartzItems_ = nullptr;
    QuartzPreviewView* vQuartzPreviewView_ = nullptr;
    QList<std::shared_ptr<const QuartzItem>> mtAryQuartzItems_;
    QPointer<QuartzPreviewController> oQuartzPreviewController_;
    SinglePreviewControllerDelegate* oDelegate_ = nullptr;
};
