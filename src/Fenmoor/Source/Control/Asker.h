#pragma once
// Asker: every alert and question a window puts to the person goes through this small
// interface, so that tests answer in its place (tests/support/widgets/ui_fakes.h); only
// the tests of where the real boxes open drive them. The real form is fm::QtAsker
// (Source/View).
//
// ask() shows the message with its buttons in the given order (the first is the default
// and the rightmost, as alerts put it) and returns the index of the button chosen, or -1
// when the alert was dismissed without one. Modal: the event loop keeps turning while it
// waits, so the GUI thread never stalls.
//
// When the program is told to end (a signal: nobody is there to answer), endQuestions()
// answers the question up now, those waiting to be shown and every one asked from then on
// with their request's `onEnd`, at once and without a window, so that no question holds
// the end up.
//
// Threads: GUI thread only.

#include <QString>
#include <QStringList>

namespace fm {

enum class AskStyle { Informational, Warning, Critical };

struct AskRequest {
    QString message; // the bold first line
    QString informative; // the smaller text below it; may be empty
    QStringList buttons; // in order; empty means one "OK"
    AskStyle style = AskStyle::Warning;
    // The answer when the program ends while the question is up (see endQuestions): -1,
    // none of the buttons, unless the end has an answer of its own (the close's Save).
    int onEnd = -1;
};

class Asker {
public:
    virtual ~Asker() = default;
    virtual int ask(const AskRequest& request) = 0;
    // The program ends: the questions up now and all later ones are answered with their
    // `onEnd`. An asker that never waits for anyone has nothing to do.
    virtual void endQuestions() { }

    // An alert with the one button "OK".
    void alert(const QString& message, const QString& informative = {})
    {
        ask(AskRequest {message, informative, {QStringLiteral("OK")}, AskStyle::Warning});
    }
    // A question; true when the person chose the first button.
    bool confirm(
        const QString& message, const QString& yes, const QString& no, const QString& informative = {})
    {
        return ask(AskRequest {message, informative, {yes, no}, AskStyle::Warning}) == 0;
    }
};

} // namespace fm
