// The wheel over the option panels under an X server, turned by xdotool as a person turns
// it: over every pop-up and slider of every panel set, a control the person has not
// clicked changes nothing (neither the control, nor a report to the main window, nor the
// edited models once editing ends), and the panels scroll instead. A slider that has been
// clicked (has the focus) does take the wheel.
#include "Fenmoor/Editors/ItemEditViewController.h"
#include "Fenmoor/Library/QuartzPreviewController.h"
#include "Fenmoor/Source/View/Input/WheelFocusGuard.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemImage.h"
#include "Fenmoor/Timeline/Common/PhotoLineItemText.h"
#include "Fenmoor/Timeline/Common/SlideLineItem.h"
#include "Fenmoor/Timeline/Common/TextLineItem.h"
#include "Fenmoor/Timeline/Quartz/RenderController.h"
#include "platform/foundation/KeyedArchiver.h"
#include "support/widgets/widget_test_support.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>

#include <functional>
#include <vector>

namespace {

// Every report a panel makes to the main window, by name.
class ReportSpy : public ItemEditorDelegate {
public:
    // One text per call, oldest first, with the name added where the call carries one: setting the
    // Dissolve.qtz transition reads "transition Dissolve.qtz". The test empties the list before
    // each notch, so what it holds afterwards came with that notch.
    QStringList reports;
    void updatePhotoMotionDic(const QVariantMap&) override { reports << QStringLiteral("motion"); }
    void updatePhotoMotionMax() override { reports << QStringLiteral("max"); }
    void updateTextMotionName(const QString& n) override { reports << QStringLiteral("text motion ") + n; }
    void updateTransitionName(const QString& n) override { reports << QStringLiteral("transition ") + n; }
    void filterDidChange() override { reports << QStringLiteral("filter"); }
    void updateSlideshowName(const QString& n) override { reports << QStringLiteral("theme ") + n; }
    void updatePhotoTextItem() override { reports << QStringLiteral("photo text"); }
    void updateNormalTextItem() override { reports << QStringLiteral("text"); }
    void updateTemplateName(const QString& n) override { reports << QStringLiteral("template ") + n; }
    void changeTheProject() override { reports << QStringLiteral("change"); }
};

std::shared_ptr<RenderController> shippedCatalogue()
{
    // Constructed at the first call and kept by the static until the process ends; later calls get
    // the same object.
    static auto catalogue
        = std::make_shared<RenderController>(QStringLiteral(FENMOOR_SOURCE_DIR "/resources"));
    return catalogue;
}

// What a control shows.
QString stateOf(QWidget* w)
{
    // A pop-up is told by index and text, so that a step between two entries of the same text
    // still shows: entry 2 called "Fade" gives "2 Fade".
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return QStringLiteral("%1 %2").arg(combo->currentIndex()).arg(combo->currentText());
    }
    // Whatever is not a pop-up must be a QAbstractSlider here, since the result of the cast is
    // used unchecked.
    return QString::number(qobject_cast<QAbstractSlider*>(w)->value());
}

QByteArray archiveOf(const std::vector<fm::ArchivablePtr>& models)
{
    QByteArray all;
    for (const fm::ArchivablePtr& m : models) {
        // The archives are joined in the order of the list, so two results can be compared only
        // when they come from the same list.
        all += fm::KeyedArchiver::archivedDataWithRootObject(m);
    }
    return all;
}

class Driver {
public:
    explicit Driver(QString xdotool)
        : xdotool_(std::move(xdotool))
    { }
    // The pointer to `global`, then one notch of the wheel (down scrolls the content up).
    bool wheelAt(QPoint global, bool down)
    {
        QProcess run;
        // X reports the wheel as buttons: 4 is a notch up, 5 a notch down. The short sleep lets
        // the pointer's arrival be handled before the notch.
        run.start(xdotool_,
            {"mousemove", QString::number(global.x()), QString::number(global.y()), "sleep", "0.15", "click",
                down ? "5" : "4"});
        // qWaitFor keeps this process's event loop turning while xdotool runs. True means that
        // xdotool started and ended, not that a widget has handled the notch, so callers wait for
        // the effect themselves.
        return run.waitForStarted(5000)
            && QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 5000);
    }

private:
    QString xdotool_;
};

} // namespace

TEST(OptionPanelsWheel, AnUnclickedPopUpOrSliderLetsTheWheelScrollThePanelsAndChangesNothing)
{
    FM_REQUIRE_XSERVER();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing (scripts/install-deps.sh installs it)";
    Driver driver(xdotool);

    QuartzPreviewController library(shippedCatalogue());
    ReportSpy spy;
    // Declared after the library and the spy, whose addresses it holds, so that it is destroyed
    // before them.
    ItemEditViewController host(&library, &spy);
    // Lower than every panel set, so that each scrolls.
    host.resize(260, 280);
    host.move(60, 60);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QScrollBar* bar = host.slvDisplayView()->verticalScrollBar();

    auto photo = PhotoLineItem::itemWithSourceImagePath({}, {});
    auto card = PhotoLineItem::itemWithText(QStringLiteral("Hello"));
    auto block = std::make_shared<SlideLineItem>();
    block->setMtAryPhotoLineItems({PhotoLineItem::itemWithSourceImagePath({}, {})});
    block->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    photo->oTransitionItem()->setStrTransitionName(QStringLiteral("Dissolve.qtz"));
    auto title = TextLineItem::itemWithText(QStringLiteral("Title"));

    // One row for each kind of item: the call that opens its panels and the models whose archived
    // bytes must stay the same.
    const struct Set {
        const char* what;
        std::function<void()> start;
        std::vector<fm::ArchivablePtr> models;
    } sets[] = {
        {"photo", [&] { host.startEdittingPhotoLineItem(photo); },
            {photo->oMotionStatusItem(), photo->oTransitionItem(), photo->oFilterItem(), photo->oMaskItem()}},
        {"text card", [&] { host.startEdittingPhotoLineItem(card); },
            {card->oTextItem(), card->oMotionStatusItem(), card->oTransitionItem(), card->oMaskItem()}},
        {"block", [&] { host.startEdittingSlideLineItem(block); },
            {block->oSlideshowItem(), block->oTransitionItem(), block->oSlideshowBGItem()}},
        {"text clip", [&] { host.startEdittingTextLineItem(title); },
            {title->oTextItem(), title->oTemplateItem()}},
    };
    int controlsTried = 0;
    for (const Set& set : sets) {
        // Taken before the panels open, so a change made by merely opening or closing them is
        // caught too.
        const QByteArray before = archiveOf(set.models);
        set.start();
        QTest::qWait(50);
        std::vector<QWidget*> controls;
        for (QWidget* w : host.vBackgroundView()->findChildren<QWidget*>()) {
            // A scroll bar is also a QAbstractSlider, but it is meant to move. The visibility test
            // drops controls of hidden panels, and the window test drops those living in a
            // pop-up's own window.
            if (WheelFocusGuard::takesTheWheel(w) && !qobject_cast<QScrollBar*>(w) && w->isVisibleTo(&host)
                && w->window() == host.window()) {
                controls.push_back(w);
            }
        }
        // Without this, a set whose controls were not found would pass with nothing tried.
        ASSERT_GE(controls.size(), 2u) << set.what;
        ASSERT_GT(bar->maximum(), 0) << set.what << ": the panels must scroll";
        for (QWidget* control : controls) {
            const QString name
                = QStringLiteral("%1: %2 %3")
                      .arg(QLatin1String(set.what), QLatin1String(control->metaObject()->className()),
                          control->accessibleName());
            // The real pointer reaches only what is on show, so the control is first scrolled into
            // view with 40 pixels to spare above and below.
            host.slvDisplayView()->ensureWidgetVisible(control, 0, 40);
            QTest::qWait(30);
            const int scrolled = bar->value();
            // Turn towards where there is room: at value 300 of 300 the notch goes up, at 120 of
            // 300 down. As the maximum is above 0, one direction is always free.
            const bool down = scrolled < bar->maximum();
            const QString shown = stateOf(control);
            spy.reports.clear();
            ASSERT_TRUE(driver.wheelAt(control->mapToGlobal(control->rect().center()), down))
                << qPrintable(name);
            // This wait comes before the checks below: once the panels have moved, the notch has
            // been handled, and an unchanged control means something.
            EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() != scrolled; }, 3000))
                << qPrintable(name) << ": the panels did not scroll";
            EXPECT_EQ(down, bar->value() > scrolled) << qPrintable(name);
            EXPECT_EQ(stateOf(control), shown) << qPrintable(name);
            EXPECT_TRUE(spy.reports.isEmpty()) << qPrintable(name + ": " + spy.reports.join(", "));
            // Qt can give focus to a widget by the wheel alone (Qt::WheelFocus); the control would
            // then count as clicked at the next notch.
            EXPECT_FALSE(control->hasFocus()) << qPrintable(name);
            ++controlsTried;
        }
        // Editing ends before the models are compared, so that anything written only at the end is
        // included.
        host.endEditting();
        EXPECT_EQ(archiveOf(set.models), before) << set.what << ": a model changed";
    }
    // The check in the loop asks for two controls a set, 8 over the four sets; this asks for more
    // in total.
    EXPECT_GE(controlsTried, 12);

    // Clicked (the focus), a slider takes the wheel and the panels stay.
    host.startEdittingPhotoLineItem(photo);
    QTest::qWait(50);
    QAbstractSlider* slider = nullptr;
    for (auto* s : host.vBackgroundView()->findChildren<QAbstractSlider*>()) {
        // The notch below goes up, so the slider needs room above its value, and it must be
        // enabled to take the focus.
        if (!qobject_cast<QScrollBar*>(s) && s->isVisibleTo(&host) && s->isEnabled()
            && s->value() < s->maximum()) {
            slider = s;
            break;
        }
    }
    ASSERT_TRUE(slider);
    host.slvDisplayView()->ensureWidgetVisible(slider, 0, 40);
    host.activateWindow();
    // hasFocus() is true only in the active window, so activation has to come before the focus is
    // set.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The focus is given directly with the mouse's reason, since a real click could itself move
    // the slider.
    slider->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    const int value = slider->value();
    const int scrolled = bar->value();
    ASSERT_TRUE(driver.wheelAt(slider->mapToGlobal(slider->rect().center()), false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() != value; }, 3000))
        << "the clicked slider did not move";
    // Read after the slider has moved, so the notch has already been handled.
    EXPECT_EQ(bar->value(), scrolled);
    host.endEditting();
}
