#include "QtAsker.h"

#include "Fenmoor/Source/View/ShownOverOwner.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

namespace fm {

namespace {

constexpr int kInformativeMinWidth = 340;

// How long an alert waits for its window to come on the screen, at most, and how often it
// looks whether the window manager has taken the window in meanwhile.
constexpr int kShownWaitMs = 10000;
constexpr int kLookMs = 50;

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

// The program ends (endQuestions): from then on every question is answered at once.
bool& endingAll()
{
    static bool ending = false;
    return ending;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The first 32-bit value of a window's property, when it has one.
std::optional<uint32_t> firstValue(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    std::optional<uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= int(sizeof(uint32_t))) {
        value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return value;
}

// Whether the window manager keeps `window` off the screen, as it says on X11: iconic (its
// WM_STATE), or on a workspace other than the one shown (its _NET_WM_DESKTOP against the
// screen's _NET_CURRENT_DESKTOP). False where that cannot be asked.
bool keptOffScreen(const QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->windowHandle()) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    constexpr uint32_t kIconicState = 3;
    if (firstValue(connection, id, atomNamed(connection, "WM_STATE")) == kIconicState) {
        return true;
    }
    const std::optional<uint32_t> desktop
        = firstValue(connection, id, atomNamed(connection, "_NET_WM_DESKTOP"));
    constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;
    if (!desktop || *desktop == kEveryDesktop) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::optional<uint32_t> current
        = firstValue(connection, root, atomNamed(connection, "_NET_CURRENT_DESKTOP"));
    return current && *current != *desktop;
}

// The window is in the middle of being shown: shown by the program and not yet on the
// screen, with the window manager not keeping it off the screen. A window the manager
// keeps away (minimized, or on another workspace) is not being shown, and is not waited
// for.
bool beingShown(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && window->isVisible() && !window->isMinimized() && !handle->isExposed()
        && !keptOffScreen(window);
}

// Turns the event loop until `window` is on the screen (exposed), hidden or gone, or kept
// off the screen by the window manager, or until `boundMs` have passed.
class ShownWait : public QObject {
public:
    explicit ShownWait(QWidget* window)
        : window_(window)
        , handle_(window ? window->windowHandle() : nullptr)
    { }

    void wait(int boundMs)
    {
        if (!beingShown(window_) || endingAll()) {
            return;
        }
        // The expose comes to the window's handle, a hide to the widget; the manager's
        // keeping a window away that it has taken in says nothing to the program, and is
        // looked for now and then.
        handle_->installEventFilter(this);
        window_->installEventFilter(this);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop_, [this] {
            if (!beingShown(window_) || endingAll()) {
                loop_.quit();
            }
        });
        look.start(kLookMs);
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
                if (!beingShown(window_)) {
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
    if (endingAll()) {
        return request.onEnd;
    }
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
    // Closed by the end (endQuestions), not by a button.
    if (endingAll() && !box->clickedButton()) {
        return request.onEnd;
    }
    return static_cast<int>(buttons.indexOf(box->clickedButton()));
}

void QtAsker::endQuestions()
{
    endingAll() = true;
    // The questions waiting to be shown are answered; each asker finds its answer as its
    // wait ends (the alert up closing, or a look at whether the end has come).
    for (Question* waiting : questions()) {
        waiting->answer = waiting->request.onEnd;
    }
    questions().clear();
    if (alertUp() && alertUp()->isVisible()) {
        alertUp()->done(QDialog::Rejected);
    }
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
