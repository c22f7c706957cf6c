#include "QtAsker.h"

#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <deque>
#include <optional>

namespace fm {

namespace {

constexpr int kInformativeMinWidth = 340;

// How long an alert waits for its window to come on the screen, at most.
constexpr int kShownWaitMs = 10000;

// One screen, one alert at a time, whichever asker asks: the alert up now, and the
// questions asked and not yet shown, in the order they were asked.
QPointer<QMessageBox>& alertUp()
{
    static QPointer<QMessageBox> box;
    return box;
}

struct Question {
    const QtAsker* asker;
    AskRequest request;
    std::optional<int> answer;
};

std::deque<Question*>& questions()
{
    static std::deque<Question*> waiting;
    return waiting;
}

bool notYetOnScreen(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && window->isVisible() && !window->isMinimized() && !handle->isExposed();
}

// Turns the event loop until `window` is on the screen (exposed), hidden or gone, or until
// `boundMs` have passed.
class ShownWait : public QObject {
public:
    explicit ShownWait(QWidget* window)
        : window_(window)
        , handle_(window ? window->windowHandle() : nullptr)
    { }

    void wait(int boundMs)
    {
        if (!notYetOnScreen(window_)) {
            return;
        }
        // The expose comes to the window's handle, a hide to the widget.
        handle_->installEventFilter(this);
        window_->installEventFilter(this);
        QTimer::singleShot(boundMs, &loop_, &QEventLoop::quit);
        loop_.exec();
        if (window_) {
            window_->removeEventFilter(this);
        }
        if (handle_) {
            handle_->removeEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose || type == QEvent::Hide || type == QEvent::WindowStateChange) {
            // Looked at once Qt has taken the event in.
            QTimer::singleShot(0, &loop_, [this] {
                if (!notYetOnScreen(window_)) {
                    loop_.quit();
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    QEventLoop loop_;
};

// Turns the event loop until the alert up now has been answered.
void waitForTheAlertUp()
{
    QEventLoop loop;
    QObject::connect(alertUp(), &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(alertUp(), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

QWidget* QtAsker::alertWindow() const
{
    QWidget* over = parent_ ? parent_->window() : QApplication::activeWindow();
    // A window without a frame of its own (the busy sheet) covers a part of another, for a
    // while: the alert goes over that other.
    while (over && over->windowFlags().testFlag(Qt::FramelessWindowHint) && over->parentWidget()) {
        over = over->parentWidget()->window();
    }
    if (over && over->isVisible()) {
        return over;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

int QtAsker::ask(const AskRequest& request)
{
    Question mine {this, request, std::nullopt};
    questions().push_back(&mine);
    // Whoever waits uppermost in the stack shows the questions in turn, its own among them;
    // an earlier one, waiting further down, finds its answer when its wait ends.
    while (!mine.answer) {
        if (alertUp() && alertUp()->isVisible()) {
            waitForTheAlertUp();
            continue;
        }
        Question* next = questions().front();
        ShownWait(next->asker->alertWindow()).wait(kShownWaitMs);
        if (mine.answer || questions().empty() || questions().front() != next
            || (alertUp() && alertUp()->isVisible())) {
            continue; // answered, or another shown, during the wait
        }
        questions().pop_front();
        next->answer = next->asker->show(next->request);
    }
    return *mine.answer;
}

int QtAsker::show(const AskRequest& request) const
{
    QList<QAbstractButton*> buttons;
    const std::unique_ptr<QMessageBox> box = makeBox(request, alertWindow(), &buttons);
    keepOverOwner(box.get());
    alertUp() = box.get();
    box->exec();
    return static_cast<int>(buttons.indexOf(box->clickedButton()));
}

std::unique_ptr<QMessageBox> QtAsker::makeBox(
    const AskRequest& request, QWidget* parent, QList<QAbstractButton*>* buttonsOut)
{
    auto owned = std::make_unique<QMessageBox>(parent);
    QMessageBox& box = *owned;
    box.setIcon(request.style == AskStyle::Critical    ? QMessageBox::Critical
            : request.style == AskStyle::Informational ? QMessageBox::Information
                                                       : QMessageBox::Warning);
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(request.message);
    box.setInformativeText(request.informative);
    // A short message would make the box as narrow as its first line, and the smaller
    // text (a file's name, a folder) would then break every few words.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setMinimumWidth(kInformativeMinWidth);
    }
    const QStringList titles
        = request.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : request.buttons;
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // The first button accepts; a "Cancel" rejects (and answers Escape); the rest are
        // the other choices.
        const bool cancel = titles[i] == QStringLiteral("Cancel");
        const auto role = i == 0 ? QMessageBox::AcceptRole
            : cancel             ? QMessageBox::RejectRole
                                 : QMessageBox::NoRole;
        QPushButton* b = box.addButton(titles[i], role);
        b->setAccessibleName(titles[i]);
        buttons.push_back(b);
        if (cancel) {
            box.setEscapeButton(b);
        }
    }
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (!box.escapeButton()) {
        box.setEscapeButton(buttons.back());
    }
    if (buttonsOut) {
        *buttonsOut = buttons;
    }
    return owned;
}

} // namespace fm
