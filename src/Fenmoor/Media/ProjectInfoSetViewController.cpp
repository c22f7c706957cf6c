/*
 * Shows the projects as a scrolling list with one row widget for each record, and passes the
 * person's actions on. A row handles its own mouse, keys and name editing but leaves decisions to
 * the list, which moves the choice, asks before a deletion and calls its own delegate to open,
 * delete or rename. Records come the other way: a reload takes them from the data source, reuses
 * the rows that match, adds or drops others and places them. "Chosen" marks the person's pick and
 * "applied" the data source's current project. The pointer to the chosen row must be cleared
 * before that row goes.
 */
#include "Fenmoor/Media/ProjectInfoSetViewController.h"

#include "Fenmoor/Media/ProjectInfoItem.h"
#include "Fenmoor/Media/ProjectListLogic.h"
#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/LengthWords.h"
#include "Fenmoor/Source/View/Look/LookFonts.h"
#include "Fenmoor/Source/View/Look/LookImages.h"
#include "Fenmoor/Source/View/Look/LookPaint.h"
#include "Fenmoor/Source/View/Look/SheerStyle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using namespace ProjectListLogic;

const QString kFolderImage = QStringLiteral("PIVC_ProjectFolder.png");
const QString kDeleteHighlight = QStringLiteral("PIVC_DeleteHighlight.png");
const QString kDeleteDarkness = QStringLiteral("PIVC_DeleteDarkness.png");

void drawDeleteCross(QPainter& p, const QSizeF& size, const QColor& disc, const QColor& cross)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(r);
    p.setPen(QPen(cross, 1.8, Qt::SolidLine, Qt::RoundCap));
    // The cross runs from 32% to 68% of the width: at 20 x 20 its arms go from 6.4 to 13.6.
    const double m = size.width() * 0.32;
    p.drawLine(QPointF(m, m), QPointF(size.width() - m, size.height() - m));
    p.drawLine(QPointF(size.width() - m, m), QPointF(m, size.height() - m));
}

// Registers the pictures while the file's constants are initialised, before a row can ask for one.
// The three names must stay above this line, since constants in one file are initialised in the
// order they are written.
const bool kImagesRegistered = [] {
    fm::look::registerImage(kFolderImage, QSizeF(44, 44), [](QPainter& p, const QSizeF& s) {
        p.setRenderHint(QPainter::Antialiasing);
        const double w = s.width();
        const double h = s.height();
        QPainterPath tab;
        tab.addRoundedRect(QRectF(w * 0.08, h * 0.16, w * 0.38, h * 0.2), 2, 2);
        p.fillPath(tab, QColor(96, 150, 214));
        QPainterPath body;
        body.addRoundedRect(QRectF(w * 0.08, h * 0.26, w * 0.84, h * 0.58), 3, 3);
        QLinearGradient g(0, h * 0.26, 0, h * 0.84);
        g.setColorAt(0, QColor(132, 186, 240));
        g.setColorAt(1, QColor(76, 132, 204));
        p.fillPath(body, g);
        p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
        p.drawLine(QPointF(w * 0.12, h * 0.34), QPointF(w * 0.88, h * 0.34));
    });
    fm::look::registerImage(kDeleteHighlight, QSizeF(20, 20),
        [](QPainter& p, const QSizeF& s) { drawDeleteCross(p, s, QColor(214, 64, 56), Qt::white); });
    fm::look::registerImage(kDeleteDarkness, QSizeF(20, 20), [](QPainter& p, const QSizeF& s) {
        drawDeleteCross(p, s, fm::look::grey(0.32), fm::look::grey(0.7));
    });
    return true;
}();

QLabel* rowLabel(QWidget* parent, double points, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setFont(fm::look::uiFont(points));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // Clicks on a label go through to the row, which chooses or opens the project.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void fillRoundedGradient(QPainter& p, const QRectF& r, const std::array<QColor, 3>& stops)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0.0, stops[0]);
    g.setColorAt(0.5, stops[1]);
    g.setColorAt(1.0, stops[2]);
    QPainterPath path;
    path.addRoundedRect(r, kBackRadius, kBackRadius);
    p.fillPath(path, g);
}

} // namespace

// --- name field ---

ProjectTextField::ProjectTextField(ProjectInfoViewController* row)
    : QLineEdit(row)
    , row_(row)
{
    setFrame(false);
    setFont(fm::look::uiFont(13, true));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, fm::look::grey(0.12));
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The signal comes both on Return and when the focus leaves, so either one ends the editing.
    connect(this, &QLineEdit::editingFinished, this, [this] { row_->endNameEditing(); });
}

void ProjectTextField::focusInEvent(QFocusEvent* event)
{
    // The row is chosen first, then the present text is kept as the one to go back to, before a
    // key can change it.
    row_->chooseProjectInfoView();
    row_->beginNameEditing();
    QLineEdit::focusInEvent(event);
}

void ProjectTextField::keyPressEvent(QKeyEvent* event)
{
    // The field handles the key first, so Return has already ended the editing when the event is
    // accepted below.
    QLineEdit::keyPressEvent(event);
    // QLineEdit lets Return travel on to its parent, which would open the project.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
    }
}

// --- delete button ---

ProjectDeleteView::ProjectDeleteView(ProjectInfoViewController* row)
    : QWidget(row)
    , row_(row)
{
    (void)kImagesRegistered;
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Delete the project"));
    setAccessibleName(QStringLiteral("Delete the project"));
    // Tab reaches it as it reaches a button, and Space or Return presses it.
    setFocusPolicy(Qt::TabFocus);
}

void ProjectDeleteView::setLit(bool lit)
{
    // Repaints only on a change, since the list darkens the crosses of whole sets of rows at a
    // time.
    if (bIsMouseEntered_ != lit) {
        bIsMouseEntered_ = lit;
        update();
    }
}

void ProjectDeleteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage img
        = fm::look::image(bIsMouseEntered_ ? kDeleteHighlight : kDeleteDarkness, devicePixelRatioF());
    p.drawImage(QRectF(rect()), img);
}

void ProjectDeleteView::enterEvent(QEnterEvent*)
{
    // The list first darkens the crosses of the other rows, then this one lights, so a leave event
    // that did not arrive cannot keep two lit.
    row_->didBecomeDeletable();
    setLit(true);
}

void ProjectDeleteView::leaveEvent(QEvent*)
{
    setLit(false);
}

void ProjectDeleteView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to fall inside the cross, so pressing, sliding off and letting go deletes
    // nothing. The press is not handled here and travels on to the row, which chooses itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        row_->deleteProjectInfoView();
    }
}

void ProjectDeleteView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // The row, and this button with it, may be gone once the question has been answered, so
        // nothing here is touched after the call.
        row_->deleteProjectInfoView();
        return;
    }
    // Keys not handled here are passed up to the row, so Delete and Backspace still ask for the
    // deletion while the cross has the focus.
    QWidget::keyPressEvent(event);
}

// --- row ---

ProjectInfoViewController::ProjectInfoViewController(ProjectRowDelegate* list, QWidget* parent)
    : QWidget(parent)
    , oDelegate_(list)
    , edtInfoName_(new ProjectTextField(this))
    , tldInfoLength_(rowLabel(this, 11, fm::look::grey(0.78)))
    , tldInfoSize_(rowLabel(this, 11, fm::look::grey(0.78)))
    , tldInfoDate_(rowLabel(this, 11, fm::look::grey(0.6)))
    , vDeleteBackView_(new ProjectDeleteView(this))
{
    // A click gives the row the focus that its keys need. Tab skips the row itself and stops at
    // its name field and its cross.
    setFocusPolicy(Qt::ClickFocus);
    resize(300, kRowHeight);
}

QRect ProjectInfoViewController::rctPreviewFrame() const
{
    return QRect(66, 15, 76, 56);
}

void ProjectInfoViewController::resizeEvent(QResizeEvent*)
{
    const int w = width();
    // The name gets what is left beside the cross: 300 - 154 - 40 = 106 in a row 300 wide. Below a
    // width of 234 the minimum of 40 takes over.
    edtInfoName_->setGeometry(154, 10, std::max(40, w - 154 - 40), 24);
    tldInfoLength_->setGeometry(156, 36, 70, 18);
    tldInfoSize_->setGeometry(230, 36, std::max(40, w - 230 - 40), 18);
    tldInfoDate_->setGeometry(156, 56, std::max(40, w - 156 - 40), 18);
    vDeleteBackView_->setGeometry(w - 34, 33, 20, 20);
    // The reason is cut to the label's width, so it has to be cut afresh after each change of
    // size.
    showDamage();
}

void ProjectInfoViewController::updateInterfaceWith(const std::shared_ptr<ProjectInfoItem>& record)
{
    oProjectInfo_ = record;
    // A null record leaves the old texts standing; only the row's link to its record is gone.
    if (!record) {
        return;
    }
    // A reload during editing must not overwrite what the person is typing.
    if (!editing_) {
        edtInfoName_->setText(record->strProjectName());
    }
    // A damaged project shows its folder's name and why it cannot be opened.
    edtInfoName_->setReadOnly(record->isDamaged());
    tldInfoLength_->setText(
        record->isDamaged() ? tr("Damaged") : fm::lengthOnClock(record->iProjectLength()));
    tldInfoSize_->setText(sizeText(record->szProjectResolution()));
    // Clears the reason left by an earlier damaged record; showDamage() puts it back, with the
    // shortened text, only if this record is damaged too.
    tldInfoSize_->setToolTip(QString());
    showDamage();
    tldInfoDate_->setText(record->strProjectCreationDate());
}

void ProjectInfoViewController::showDamage()
{
    if (!oProjectInfo_ || !oProjectInfo_->isDamaged()) {
        return;
    }
    // The reason, cut to the row with an ellipsis; whole in the tooltip.
    const QString reason = oProjectInfo_->strDamage();
    tldInfoSize_->setText(
        tldInfoSize_->fontMetrics().elidedText(reason, Qt::ElideRight, tldInfoSize_->width()));
    tldInfoSize_->setToolTip(reason);
}

void ProjectInfoViewController::updatePreviewImage(const QImage& image)
{
    // A null image is a request to start over: the next paint then takes the picture from the
    // record.
    imgPreviewImage_ = image;
    update();
}

bool ProjectInfoViewController::isRelatedTo(const std::shared_ptr<ProjectInfoItem>& record) const
{
    // Compares dates and not pointers, so a record read again still finds its row. Names would not
    // do, as two projects may share one.
    return record && oProjectInfo_
        && record->strProjectCreationDate() == oProjectInfo_->strProjectCreationDate();
}

void ProjectInfoViewController::getChoosen()
{
    bIsChoosen_ = true;
    update();
}

void ProjectInfoViewController::loseChoosen()
{
    bIsChoosen_ = false;
    update();
}

void ProjectInfoViewController::getApplied()
{
    bIsApplied_ = true;
    update();
}

void ProjectInfoViewController::loseApplied()
{
    bIsApplied_ = false;
    update();
}

void ProjectInfoViewController::loseDeletable()
{
    vDeleteBackView_->setLit(false);
}

void ProjectInfoViewController::chooseProjectInfoView()
{
    // The row calls the list without a null test, here and in its other actions, so it must be
    // made with a list that outlives it.
    oDelegate_->chooseProjectInfoFrom(this);
}

void ProjectInfoViewController::deleteProjectInfoView()
{
    oDelegate_->deleteProjectInfoFrom(this);
}

void ProjectInfoViewController::didBecomeDeletable()
{
    oDelegate_->becomeDeletableFrom(this);
}

void ProjectInfoViewController::beginNameEditing()
{
    // A second start within one editing is ignored; otherwise half-typed text would become the
    // name to go back to.
    if (!editing_) {
        editing_ = true;
        strTempString_ = edtInfoName_->text();
    }
}

void ProjectInfoViewController::endNameEditing()
{
    if (!editing_) {
        return;
    }
    // Cleared before the list is called: if that call takes the focus away, no second ending runs,
    // and a reload may set the field's text again.
    editing_ = false;
    const QString typed = edtInfoName_->text();
    // The member is emptied before the list answers, so a refused name is put back from this copy.
    const QString before = strTempString_;
    strTempString_.clear();
    if (typed != before) {
        if (oDelegate_->shouldSetProjectNameFrom(typed, this)) {
            oDelegate_->didUpdateProjectNameFrom(typed, this);
        } else {
            edtInfoName_->setText(before);
        }
    }
    // Return ends one editing; typing on in the field is the next.
    if (edtInfoName_->hasFocus()) {
        // Typing "B" over "A" and pressing Return reports "B" and starts again with "B" kept. The
        // focus loss that follows finds no difference and reports nothing.
        beginNameEditing();
    }
}

void ProjectInfoViewController::mousePressEvent(QMouseEvent* event)
{
    // Taking the focus ends a name editing under way in any row, so that name is reported before
    // the choice moves.
    setFocus(Qt::MouseFocusReason);
    chooseProjectInfoView();
    QWidget::mousePressEvent(event);
}

void ProjectInfoViewController::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Any button chooses the row, but only the left one opens it. The first press of the pair has
    // already given the row the focus.
    chooseProjectInfoView();
    if (event->button() == Qt::LeftButton) {
        oDelegate_->openPorjectInfoFrom(this);
    }
}

void ProjectInfoViewController::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here while the row has the focus, and also from the cross, which passes up those
    // it does not handle.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        oDelegate_->openPorjectInfoFrom(this);
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        oDelegate_->deleteProjectInfoFrom(this);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ProjectInfoViewController::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF back = QRectF(rect()).adjusted(kBackInset, kBackInset, -kBackInset, -kBackInset);
    // A row that is both chosen and applied shows the chosen colours.
    if (bIsChoosen_) {
        fillRoundedGradient(p, back, chosenGradient());
    } else if (bIsApplied_) {
        fillRoundedGradient(p, back, appliedGradient());
    }
    p.drawImage(QRectF(14, 21, 44, 44), fm::look::image(kFolderImage, devicePixelRatioF()));

    const QRectF preview(rctPreviewFrame());
    p.setPen(QPen(bIsChoosen_ ? QColor(Qt::white) : fm::look::grey(0.3), 2.0));
    p.setBrush(Qt::NoBrush);
    // The line is 2 wide and centred 1 outside the preview, so its inner edge meets the picture's
    // edge and the picture does not paint over it.
    p.drawRoundedRect(preview.adjusted(-1, -1, 1, 1), kPreviewRadius, kPreviewRadius);

    // The record's picture is decoded on the first paint of its row, so a long list
    // decodes only what shows.
    if (imgPreviewImage_.isNull() && oProjectInfo_) {
        // A record without a picture is asked again at each paint, which costs little because the
        // record tries its decoding only once.
        imgPreviewImage_ = oProjectInfo_->imgPreviewImage();
    }
    if (!imgPreviewImage_.isNull()) {
        const QRectF source = previewSource(imgPreviewImage_.size());
        const QRectF fit = coverFit(source.size(), preview.size()).translated(preview.topLeft());
        // Keeps the picture inside the rounded frame, whatever rectangle coverFit returns.
        QPainterPath clip;
        clip.addRoundedRect(preview, kPreviewRadius, kPreviewRadius);
        p.setClipPath(clip);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fit, imgPreviewImage_, source);
    }
}

// --- list ---

ProjectInfoSetViewController::ProjectInfoSetViewController(QWidget* parent)
    : QWidget(parent)
    , sclProjectInfoViews_(new QScrollArea(this))
    , vInfoDocumentView_(new QWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sclProjectInfoViews_, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 6);
    btnNewProject_ = new QPushButton(QStringLiteral("New Project"), this);
    btnOpenProject_ = new QPushButton(QStringLiteral("Open"), this);
    for (QPushButton* button : {btnNewProject_, btnOpenProject_}) {
        fm::look::setVariant(button, fm::look::SheerVariant::Button2);
        // A click on a button leaves the keyboard focus where it was, while Tab still reaches it.
        button->setFocusPolicy(Qt::TabFocus);
    }
    bar->addWidget(btnNewProject_);
    bar->addStretch(1);
    bar->addWidget(btnOpenProject_);
    layout->addLayout(bar);
    connect(btnNewProject_, &QPushButton::clicked, this, [this] { newProject(); });
    connect(btnOpenProject_, &QPushButton::clicked, this, [this] { openProject(); });
    sclProjectInfoViews_->setFrameShape(QFrame::NoFrame);
    sclProjectInfoViews_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list sets the document's size itself in arrangeWithAnimation(), from the number of rows
    // and the visible height.
    sclProjectInfoViews_->setWidgetResizable(false);
    sclProjectInfoViews_->setWidget(vInfoDocumentView_);
    sclProjectInfoViews_->viewport()->setAutoFillBackground(false);
    vInfoDocumentView_->setAutoFillBackground(false);
    // Rows follow the visible width, which the scroll area settles after this widget's
    // own resize.
    sclProjectInfoViews_->viewport()->installEventFilter(this);
    setAccessibleName(QStringLiteral("Projects"));
}

ProjectInfoSetViewController::~ProjectInfoSetViewController()
{
    if (oViewsAnimation_) {
        oViewsAnimation_->stop();
    }
}

bool ProjectInfoSetViewController::isAnimating() const
{
    return oViewsAnimation_ && oViewsAnimation_->state() == QAbstractAnimation::Running;
}

// Gives -1 for a row that is no longer in the list. Both renaming calls test for this before they
// use the index.
int ProjectInfoSetViewController::indexOfRow(const ProjectInfoViewController* row) const
{
    for (size_t i = 0; i < mtAryViewControllers_.size(); ++i) {
        if (mtAryViewControllers_[i] == row) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Brings the rows in line with the data source. Rows are matched by creation date, so a project
// that stays keeps its widget, and with it its choice and any name being typed. The order matters:
// match, make and drop rows, hand out the records, settle the applied and chosen marks, and only
// then place everything.
void ProjectInfoSetViewController::reloadProjectInfosWithAnimation(bool animate)
{
    if (!oProjectInfoDataSource_) {
        return;
    }
    const int before = static_cast<int>(mtAryViewControllers_.size());
    const int count = oProjectInfoDataSource_->numberOfProjectInfos();
    QStringList existing;
    for (auto* row : mtAryViewControllers_) {
        existing << (row->oProjectInfo() ? row->oProjectInfo()->strProjectCreationDate() : QString());
    }
    // The records are fetched once and held, so the dates used for matching and the contents shown
    // come from the same objects.
    std::vector<std::shared_ptr<ProjectInfoItem>> records;
    QStringList wanted;
    for (int i = 0; i < count; ++i) {
        auto record = oProjectInfoDataSource_->projectInfoOfIndex(i);
        wanted << (record ? record->strProjectCreationDate() : QString());
        records.push_back(std::move(record));
    }
    const std::vector<int> matches = matchRows(existing, wanted);
    std::vector<ProjectInfoViewController*> rows;
    std::vector<bool> kept(mtAryViewControllers_.size(), false);
    const int width = sclProjectInfoViews_->viewport()->width();
    for (int i = 0; i < count; ++i) {
        // A match is an index into the old rows, and a negative one means that the project has no
        // row yet.
        const int match = matches[static_cast<size_t>(i)];
        if (match >= 0) {
            kept[static_cast<size_t>(match)] = true;
            rows.push_back(mtAryViewControllers_[static_cast<size_t>(match)]);
            continue;
        }
        // Asks the arranging below to scroll to the top, so that the person sees the row coming
        // in.
        bIsFirstVisible_ = true;
        auto* row = new ProjectInfoViewController(this, vInfoDocumentView_);
        // A new row comes in from just above the top edge.
        row->setGeometry(0, -kRowHeight, width, kRowHeight);
        // A child added to a parent already on screen stays hidden until it is shown.
        row->show();
        rows.push_back(row);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!kept[i]) {
            if (oCurrentViewController_ == mtAryViewControllers_[i]) {
                // Cleared before the row goes, or the next choice would call into a deleted
                // widget.
                oCurrentViewController_ = nullptr;
            }
            mtAryViewControllers_[i]->hide();
            // Deleted later and not at once, since the reload may have been set off from inside
            // one of this row's own event handlers.
            mtAryViewControllers_[i]->deleteLater();
        }
    }
    mtAryViewControllers_ = std::move(rows);
    for (int i = 0; i < count; ++i) {
        auto* row = mtAryViewControllers_[static_cast<size_t>(i)];
        row->updateInterfaceWith(records[static_cast<size_t>(i)]);
        // A kept row may still hold the picture of its earlier record. Dropping it lets the next
        // paint fetch the present one.
        row->updatePreviewImage(QImage());
    }
    // Needs the new rows in place, because the applied project is given by index. It may also
    // choose a row, so it runs before the search below.
    updateApplied();
    // No row is current when the chosen one was dropped, for example. A row still marked as chosen
    // is taken first, then the applied one; with neither the pointer stays null and the Open
    // button does nothing.
    if (!oCurrentViewController_) {
        ProjectInfoViewController* chosen = nullptr;
        for (auto* row : mtAryViewControllers_) {
            if (row->isChoosen()) {
                chosen = row;
                break;
            }
        }
        if (!chosen) {
            for (auto* row : mtAryViewControllers_) {
                if (row->isApplied()) {
                    chosen = row;
                    row->getChoosen();
                    break;
                }
            }
        }
        oCurrentViewController_ = chosen;
    }
    arrangeWithAnimation(animate && animateReload(before, count));
}

void ProjectInfoSetViewController::updateProjectInfoAtIndex(int index)
{
    if (!oProjectInfoDataSource_ || index < 0 || index >= static_cast<int>(mtAryViewControllers_.size())) {
        return;
    }
    // No matching is done here, so the index must stand for the same project in the data source
    // and in the rows.
    auto* row = mtAryViewControllers_[static_cast<size_t>(index)];
    row->updateInterfaceWith(oProjectInfoDataSource_->projectInfoOfIndex(index));
    row->updatePreviewImage(QImage());
}

void ProjectInfoSetViewController::updateApplied()
{
    // Without a data source the index is -1, which equals no row's position, so an applied row
    // loses its mark.
    const int applied = oProjectInfoDataSource_ ? oProjectInfoDataSource_->appliedIndex() : -1;
    ProjectInfoViewController* newlyApplied = nullptr;
    for (size_t i = 0; i < mtAryViewControllers_.size(); ++i) {
        ProjectInfoViewController* row = mtAryViewControllers_[i];
        if (static_cast<int>(i) == applied) {
            // Only a row that was not applied before counts as new. A repeated call with the same
            // project therefore leaves the person's own choice alone.
            if (!row->isApplied()) {
                newlyApplied = row;
            }
            row->getApplied();
        } else if (row->isApplied()) {
            row->loseApplied();
        }
    }
    // Another project was opened or made: the highlight follows it, so the person sees
    // which one is open.
    if (newlyApplied) {
        chooseProjectInfoFrom(newlyApplied);
    }
}

ProjectInfoViewController* ProjectInfoSetViewController::projectInfoViewControllerOfItem(
    const std::shared_ptr<ProjectInfoItem>& record) const
{
    for (auto* row : mtAryViewControllers_) {
        // A null record is related to no row, so the search then ends in null.
        if (row->isRelatedTo(record)) {
            return row;
        }
    }
    return nullptr;
}

bool ProjectInfoSetViewController::isAnyProjectInfoChoosen() const
{
    for (auto* row : mtAryViewControllers_) {
        if (row->isChoosen()) {
            return true;
        }
    }
    return false;
}

void ProjectInfoSetViewController::chooseAppliedProjection()
{
    for (auto* row : mtAryViewControllers_) {
        if (row->isApplied()) {
            chooseProjectInfoFrom(row);
            return;
        }
    }
}

void ProjectInfoSetViewController::newProject()
{
    fm::NotificationCenter::defaultCenter().postNotification(kNotificationNewProject, this);
}

void ProjectInfoSetViewController::openProject()
{
    // The button passes over the applied project. A double-click or Return on a row has no such
    // test and reaches the delegate either way.
    if (oCurrentViewController_ && !oCurrentViewController_->isApplied()) {
        openPorjectInfoFrom(oCurrentViewController_);
    }
}

void ProjectInfoSetViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During a resize the rows are placed directly, and a move aimed at the old width is stopped.
    arrangeWithAnimation(false);
}

bool ProjectInfoSetViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A resize during a move is let pass, as arranging would stop the move and make the rows jump
    // to their places.
    if (watched == sclProjectInfoViews_->viewport() && event->type() == QEvent::Resize && !isAnimating()) {
        arrangeWithAnimation(false);
    }
    return QWidget::eventFilter(watched, event);
}

void ProjectInfoSetViewController::arrangeWithAnimation(bool animate)
{
    if (oViewsAnimation_) {
        // Stopping leaves each row where it had got to, and a new move starts from there.
        oViewsAnimation_->stop();
        oViewsAnimation_->deleteLater();
    }
    const QSize view = sclProjectInfoViews_->viewport()->size();
    const int n = static_cast<int>(mtAryViewControllers_.size());
    vInfoDocumentView_->resize(view.width(), documentHeight(n, view.height()));
    QParallelAnimationGroup* group = animate ? new QParallelAnimationGroup(this) : nullptr;
    for (int i = 0; i < n; ++i) {
        auto* row = mtAryViewControllers_[static_cast<size_t>(i)];
        const QRect frame = rowFrame(i, view.width());
        // Rows already in place need no move. Without animation every row takes the direct way.
        if (group && row->geometry() != frame) {
            auto* move = new QPropertyAnimation(row, "geometry", group);
            move->setDuration(kAnimationMs);
            move->setStartValue(row->geometry());
            move->setEndValue(frame);
            group->addAnimation(move);
        } else {
            row->setGeometry(frame);
        }
    }
    if (group) {
        oViewsAnimation_ = group;
        // The group deletes itself once it ends or is stopped. The null tests of oViewsAnimation_
        // elsewhere depend on the pointer being null by then.
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }
    if (bIsFirstVisible_) {
        // Cleared at once, so a later resize does not send a person who has scrolled down back to
        // the top.
        bIsFirstVisible_ = false;
        sclProjectInfoViews_->verticalScrollBar()->setValue(0);
    }
    orderTabStops();
}

void ProjectInfoSetViewController::orderTabStops()
{
    // Rows are made as records come, the newest on top: without an order of their own,
    // Tab would take them in the order they were made, from the bottom up, after every
    // other control of the window. They go where the list's own stops begin: after the
    // last stop before them that is not the list's.
    QWidget* previous = btnNewProject_->previousInFocusChain();
    // Walks backwards past the list's own widgets and past those that Tab does not stop at. The
    // chain is a ring, so arriving back at the New Project button means that there is no other
    // stop.
    while (previous && previous != btnNewProject_
        && (isAncestorOf(previous) || !(previous->focusPolicy() & Qt::TabFocus))) {
        previous = previous->previousInFocusChain();
    }
    if (previous == btnNewProject_) {
        previous = nullptr;
    }
    // Puts each stop after the one given before it. With no stop before the list, the first call
    // sets no order and only becomes the start for the second.
    const auto next = [&previous](QWidget* stop) {
        if (previous) {
            QWidget::setTabOrder(previous, stop);
        }
        previous = stop;
    };
    // For rows A and B the order is: name A, cross A, name B, cross B, New Project, Open.
    for (ProjectInfoViewController* row : mtAryViewControllers_) {
        next(row->edtInfoName());
        next(row->vDeleteBackView());
    }
    next(btnNewProject_);
    next(btnOpenProject_);
}

void ProjectInfoSetViewController::chooseProjectInfoFrom(ProjectInfoViewController* row)
{
    // The old row loses its mark before the new one gets it, so one row at most is chosen.
    // Choosing the same row again changes nothing.
    if (oCurrentViewController_ && oCurrentViewController_ != row) {
        oCurrentViewController_->loseChoosen();
    }
    oCurrentViewController_ = row;
    row->getChoosen();
}

void ProjectInfoSetViewController::openPorjectInfoFrom(ProjectInfoViewController* row)
{
    chooseProjectInfoFrom(row);
    // A row without a record can be chosen but opens nothing.
    if (oProjectInfoDeleagte_ && row->oProjectInfo()) {
        oProjectInfoDeleagte_->willOpenProjectItem(row->oProjectInfo());
    }
}

void ProjectInfoSetViewController::deleteProjectInfoFrom(ProjectInfoViewController* row)
{
    // This copy keeps the record alive even if the row goes while the question is open. Without
    // someone to ask, nothing is deleted.
    const auto record = row->oProjectInfo();
    if (!record || !asker_ || !oProjectInfoDeleagte_) {
        return;
    }
    // Becomes null if the row is deleted during the question, so after the answer the row is
    // reached only through this guard.
    QPointer<ProjectInfoViewController> guard(row);
    // The project as its row shows it, by its name and its date, so the person knows
    // which one goes (two may share a name).
    const bool yes
        = asker_->ask(fm::AskRequest {QStringLiteral("Do you want to delete the project?"),
              ProjectListLogic::deleteDetails(record->strProjectName(), record->strProjectCreationDate()),
              {QStringLiteral("YES"), QStringLiteral("NO")}, fm::AskStyle::Warning})
        == 0;
    // Only answer 0, the place of YES among the buttons, goes on; any other result leaves the
    // project alone.
    if (!yes) {
        return;
    }
    for (auto* each : mtAryViewControllers_) {
        each->loseDeletable();
    }
    if (guard && oCurrentViewController_ == guard) {
        // With no current row, the reload that follows the deletion can fall back on the applied
        // one.
        oCurrentViewController_ = nullptr;
        guard->loseChoosen();
    }
    // The row goes with the store's reload once the folder is gone.
    oProjectInfoDeleagte_->willDeleteProjectItem(record);
}

void ProjectInfoSetViewController::becomeDeletableFrom(ProjectInfoViewController* row)
{
    for (auto* each : mtAryViewControllers_) {
        // The calling row is left out because it lights its own cross right after this call.
        if (each != row) {
            each->loseDeletable();
        }
    }
}

bool ProjectInfoSetViewController::shouldSetProjectNameFrom(
    const QString& name, ProjectInfoViewController* row)
{
    // The row's position serves as the data source's index, so both must be in the same order. A
    // row no longer listed gets a refusal, and its field returns to the old name.
    const int index = indexOfRow(row);
    return oProjectInfoDataSource_ && index >= 0
        && oProjectInfoDataSource_->shouldSetProjectName(name, index);
}

void ProjectInfoSetViewController::didUpdateProjectNameFrom(
    const QString& name, ProjectInfoViewController* row)
{
    const int index = indexOfRow(row);
    if (index < 0) {
        return;
    }
    // The delegate is left to carry out the renaming. Without one the name changes only in the
    // record in memory, and nothing is written here.
    if (oProjectInfoDeleagte_) {
        oProjectInfoDeleagte_->didUpdateProjectName(index, name);
    } else if (row->oProjectInfo()) {
        row->oProjectInfo()->setStrProjectName(name);
    }
}
