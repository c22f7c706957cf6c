#pragma once
// TaskHelperCtrl: a long-lived helper process (by default Tamberlin beside the main
// executable) and the connection through which the application asks it to run tasks.
//
// Publishing: each controller takes the next number of a process-wide counter and
// makes its service-name template: "<prefix>.mach-<n>-:pid" when the environment
// variable "tollmer-task-name" gives a prefix, else "tollmer-task-helper-<n>-:pid-:name".
// The published name replaces ":pid" with this process's id and ":name" with
// "_OpenStep". The service is a local socket of that name in a folder only this user can
// enter ($XDG_RUNTIME_DIR when it is private, else the private temporary root).
//
// Starting: "Tamberlin <template> [helper.app.run] [helper.app.background]", with the
// socket's path in the helper's environment (lm_task_helper::kServerEnvironmentKey).
// Only that child may connect: a peer whose process id (SO_PEERCRED) is not the child's
// is refused at once, and the child must introduce itself before anything else. The
// messages are the fixed set of LMTaskHelperProtocol.h; the helper runs only what its
// LMTaskRegistry holds.
//
// Threads: every method may be called from any thread. The socket, its connections and
// the child process live on the controller's own connection thread; requests
// (helperTaskName, ...) block the caller until the answer comes, the helper goes away,
// or the request times out (30 s).
// Ownership: shared; the destructor ends the helper and removes the socket.
// Failure: false / an invalid QVariant, logged ("app not exist <path>", "helper <name>
// failed"); nothing is thrown.

#include "platform/foundation/Guarded.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QThread;

class TaskHelperCtrl {
public:
    static constexpr const char* kPrefixEnvironmentKey = "tollmer-task-name";

    // A new controller whose service is published (installServerPort).
    static std::shared_ptr<TaskHelperCtrl> helper();
    TaskHelperCtrl();
    ~TaskHelperCtrl();
    TaskHelperCtrl(const TaskHelperCtrl&) = delete;
    TaskHelperCtrl& operator=(const TaskHelperCtrl&) = delete;

    static QString prefixForTaskHelperNameKey() { return QString::fromLatin1(kPrefixEnvironmentKey); }
    // The prefix from the environment; nullopt when the variable is not set.
    static std::optional<QString> prefixForTaskHelperName();
    std::optional<QString> helper_app_mach_name_prefix() const { return prefixForTaskHelperName(); }
    static QString default_helper_name() { return QStringLiteral("Tamberlin"); }
    static QString helper_default_mach_name_prefix() { return QStringLiteral("tollmer-task-helper"); }
    // The template for counter value n, with or without a prefix.
    static QString machNameTemplate(const std::optional<QString>& prefix, int32_t n);
    // The next counter value's template.
    static QString helper_default_mach_name();
    // The template with ":pid" and ":name" filled in.
    static QString serviceNameForTemplate(const QString& machNameTemplate, qint64 pid);
    // Where the sockets lie: $XDG_RUNTIME_DIR when it is a private folder of ours, else
    // the private temporary root; empty when neither is safe.
    static QString socketDirectory();

    // Makes the template, publishes the socket; false (logged) when it cannot listen.
    bool installServerPort();
    QString mach_name() const { return mach_name_.get(); }
    QString serverPath() const { return serverPath_.get(); }

    void updateHelperApp(bool app, bool background);
    bool is_app_mode() const { return is_app_mode_.load(); }
    bool is_background_mode() const { return is_background_mode_.load(); }
    bool runHelper();
    // A name without "/" is looked up beside the main executable; a name with "/" is a
    // path. Nothing happens (false) when a helper was started already.
    bool runHelperName(const QString& nameOrPath, bool app, bool background);
    // The arguments the helper was started with.
    QStringList helperArguments() const { return helperArguments_.get(); }

    bool isStarted() const;
    bool isConnected() const;
    // Started, but the helper no longer runs.
    bool isDisConnected() const;
    // Blocks until the helper has connected (true), it ended or the time ran out (false).
    bool waitUntilConnected(std::chrono::milliseconds timeout);
    void terminate();

    // The value of the helper's task of that name; invalid when it has none (logged
    // "helper <name> failed").
    QVariant helperTaskName(const QString& name);
    QVariant helperTaskName(const QString& className, const QString& selectorName);
    bool loadFrameworkPath(const QString& path);
    // The library registered with the class in this process (LMTaskRegistry).
    bool loadFrameworkForClass(const QString& className);

    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeoutMs_.store(timeout.count()); }

    class Connection; // the connection thread's side

private:
    struct Request;
    std::optional<QVariant> ask(Request request);

    fm::Guarded<QString> mach_name_;
    fm::Guarded<QString> serverPath_;
    fm::Guarded<QStringList> helperArguments_;
    std::atomic<bool> is_app_mode_ {false};
    std::atomic<bool> is_background_mode_ {false};
    std::atomic<long long> requestTimeoutMs_ {30000};

    std::unique_ptr<QThread> thread_;
    Connection* connection_ = nullptr; // lives on thread_, deleted there
};
