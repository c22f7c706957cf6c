#pragma once
// Fakes of the application's outside world for window tests: an asker that answers from
// a script and records what it was asked, a file chooser that chooses from a script, and
// a desktop-services spy. Header-only, so any test area can use them.

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Source/Control/ColorChooser.h"
#include "Fenmoor/Source/Control/DesktopServices.h"
#include "Fenmoor/Source/Control/FileChooser.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

namespace fmtest {

// Answers each ask() with the next scripted button index (or the button whose title is
// scripted); with the script empty it answers `fallback` (0: the default button). Once
// the questions have been ended (endQuestions, from then on or from within onAsk), it
// answers each request's onEnd, as the real asker does.
class FakeAsker : public fm::Asker {
public:
    std::vector<fm::AskRequest> asked;
    std::deque<QString> answers; // button titles, consumed in order
    int fallback = 0;
    bool ended = false;
    // Called as each question is put, before it is answered (what else shows then).
    std::function<void(const fm::AskRequest&)> onAsk;

    void endQuestions() override { ended = true; }
    int ask(const fm::AskRequest& request) override
    {
        asked.push_back(request);
        if (onAsk) {
            onAsk(request);
        }
        if (ended) {
            return request.onEnd;
        }
        const QStringList buttons
            = request.buttons.isEmpty() ? QStringList {QStringLiteral("OK")} : request.buttons;
        if (answers.empty()) {
            return fallback;
        }
        const QString title = answers.front();
        answers.pop_front();
        return static_cast<int>(buttons.indexOf(title));
    }
    QString lastMessage() const { return asked.empty() ? QString() : asked.back().message; }
};

class FakeFileChooser : public fm::FileChooser {
public:
    std::vector<fm::ChooserRequest> requests;
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> directoryAnswers;

    QStringList openFiles(const fm::ChooserRequest& request) override
    {
        requests.push_back(request);
        return take(openAnswers);
    }
    QString saveFile(const fm::ChooserRequest& request, const QString&) override
    {
        requests.push_back(request);
        return take(saveAnswers);
    }
    QString chooseDirectory(const fm::ChooserRequest& request) override
    {
        requests.push_back(request);
        return take(directoryAnswers);
    }

private:
    template <class T> static T take(std::deque<T>& queue)
    {
        if (queue.empty()) {
            return T {}; // cancelled
        }
        T v = queue.front();
        queue.pop_front();
        return v;
    }
};

// Chooses the next scripted colour; with the script empty it cancels.
class FakeColorChooser : public fm::ColorChooser {
public:
    std::vector<QColor> offered; // the colour each call opened with
    std::deque<QColor> answers;

    std::optional<QColor> chooseColor(const QColor& initial, const QString&) override
    {
        offered.push_back(initial);
        if (answers.empty()) {
            return std::nullopt;
        }
        const QColor c = answers.front();
        answers.pop_front();
        return c;
    }
};

class SpyDesktopServices : public fm::DesktopServices {
public:
    std::vector<QUrl> openedUrls;
    QStringList openedFiles;
    QStringList revealedFiles;
    bool succeed = true;

    bool openUrl(const QUrl& url) override
    {
        openedUrls.push_back(url);
        return succeed;
    }
    bool openFile(const QString& path) override
    {
        openedFiles.push_back(path);
        return succeed;
    }
    bool revealFile(const QString& path) override
    {
        revealedFiles.push_back(path);
        return succeed;
    }
    // With `failLater`, takes the request and then reports that nothing could be opened,
    // as a desktop without a browser or file manager does.
    bool failLater = false;
    bool revealFile(const QString& path, std::function<void()> failed) override
    {
        revealFile(path);
        return reportLater(std::move(failed));
    }
    bool openUrl(const QUrl& url, std::function<void()> failed) override
    {
        openUrl(url);
        return reportLater(std::move(failed));
    }
    bool openFile(const QString& path, std::function<void()> failed) override
    {
        openFile(path);
        return reportLater(std::move(failed));
    }

private:
    bool reportLater(std::function<void()> failed)
    {
        if (succeed && failLater && failed) {
            QMetaObject::invokeMethod(qApp, std::move(failed), Qt::QueuedConnection);
        }
        return succeed;
    }
};

} // namespace fmtest
