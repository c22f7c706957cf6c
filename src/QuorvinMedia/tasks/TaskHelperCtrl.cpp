/*
 * Runs one helper process at a time and sends it requests over a local socket. Public methods work
 * on the caller's thread and pass socket and process work to a Connection on a thread of its own;
 * atomic flags and promises bring the results back. The usual order is installServerPort(),
 * runHelperName(), waitUntilConnected(), then requests. A peer goes through accept(), judge() and
 * a Hello before it becomes client_. After terminate() another helper can be launched on the same
 * socket path.
 */
#include "QuorvinMedia/tasks/TaskHelperCtrl.h"

#include "QuorvinMedia/tasks/LMHelperPrograms.h"
#include "QuorvinMedia/tasks/LMTaskHelperProtocol.h"
#include "QuorvinMedia/tasks/LMTaskRegistry.h"
#include "platform/foundation/TemporaryRoot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <condition_variable>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

using lm_task_helper::Message;
using lm_task_helper::MessageType;

namespace {

// Shared by all controllers of the process, so that two of them do not get the same name and
// socket path. It is incremented before use, so the first number is 1.
std::atomic<int32_t> helperKey {0};

using Promise = std::promise<std::optional<Message>>;

struct PeerCredentials {
    qint64 pid = -1;
    qint64 uid = -1;
};

// Asks the kernel who is at the other end (SO_PEERCRED), which does not depend on anything the
// peer sends. On failure both fields stay -1, and judge() refuses such a peer because -1 equals no
// user id.
PeerCredentials peerOf(const QLocalSocket* socket)
{
    PeerCredentials peer;
    struct ucred cred { };
    socklen_t length = sizeof cred;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0) {
        peer.pid = cred.pid;
        peer.uid = cred.uid;
    }
    return peer;
}

} // namespace

// What ask() needs from its caller; name is a task, a class or a library path depending on type.
struct TaskHelperCtrl::Request {
    MessageType type = MessageType::TaskRequest;
    QString name;
    QString selector;
};

// Lives on the controller's connection thread: the socket, the peers, the child.
class TaskHelperCtrl::Connection : public QObject {
public:
    // Read from any thread; written on the connection thread, which then wakes waiters.
    std::atomic<bool> started {false};
    // Turns false when the child exits, while started stays true until terminateChild();
    // isDisConnected() reads that difference.
    std::atomic<bool> running {false};
    std::atomic<bool> connected {false};
    std::mutex stateMutex; // pairs with stateChanged; guards no field (the flags are atomics)
    std::condition_variable stateChanged;

    bool listen(const QString& path)
    {
        server_ = new QLocalServer(this);
        // Restricts the socket to this user, and has to be set before listen() creates it.
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        // A socket file left by an earlier process would make listen() fail.
        QLocalServer::removeServer(path);
        if (!server_->listen(path)) {
            qWarning().noquote() << "task helper: cannot listen on" << path << server_->errorString();
            return false;
        }
        path_ = path;
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                accept(socket);
            }
        });
        return true;
    }

    bool launch(const QString& program, const QStringList& arguments)
    {
        auto* process = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // path_ must be set by a successful listen() before this, since the child finds the socket
        // through this variable.
        environment.insert(QString::fromLatin1(lm_task_helper::kServerEnvironmentKey), path_);
        process->setProcessEnvironment(environment);
        process->setProgram(program);
        process->setArguments(arguments);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // If the socket is still open, replies the child sent before exiting may still be unread,
        // so the pending requests are left for lost() to fail. Without a client nobody else would
        // fail them.
        connect(process, &QProcess::finished, this, [this, process] {
            if (process_ == process) {
                running = false;
                if (!client_) {
                    failAll();
                }
                notify();
            }
        });
        process->start();
        if (!process->waitForStarted(30000)) {
            qWarning().noquote() << "helper" << QFileInfo(program).fileName()
                                 << "failed:" << process->errorString();
            delete process;
            return false;
        }
        process_ = process;
        childPid_ = process->processId();
        started = true;
        // Set before notify(), because waitUntilConnected() gives up when it sees no running
        // child.
        running = true;
        // Peers that came before the child's id was known are judged now.
        const QList<QPointer<QLocalSocket>> early = std::exchange(early_, {});
        // The list was emptied by the exchange, and a QPointer turns null if its socket was
        // deleted in the meantime.
        for (const QPointer<QLocalSocket>& socket : early) {
            if (socket) {
                judge(socket);
            }
        }
        notify();
        return true;
    }

    void request(Message message, const std::shared_ptr<Promise>& promise)
    {
        // Answered at once, so that ask() does not sit out its timeout when no helper is
        // connected.
        if (!client_) {
            promise->set_value(std::nullopt);
            return;
        }
        message.id = nextId_++;
        // The id is the key by which handle() finds the promise again, so replies may come in any
        // order.
        pending_.insert(message.id, promise);
        client_->write(lm_task_helper::encode(message));
    }

    void terminateChild()
    {
        // client_ is cleared and its signals are cut before abort(), which would otherwise call
        // lost() in the middle of this method.
        if (QLocalSocket* client = std::exchange(client_, nullptr)) {
            client->disconnect(this);
            client->abort();
            client->deleteLater();
        }
        connected = false;
        failAll();
        if (QProcess* process = std::exchange(process_, nullptr)) {
            // Keeps the finished handler from running while the process is being stopped here.
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                // The child is asked to end and has 2 seconds to do so; then it is killed and
                // waited for up to 2 more. The connection thread, and the caller blocked on it,
                // may thus wait about 4 seconds.
                process->terminate();
                if (!process->waitForFinished(2000)) {
                    process->kill();
                    process->waitForFinished(2000);
                }
            }
            delete process;
        }
        childPid_ = 0;
        // Allows runHelperName() to launch again; server_ goes on listening.
        started = false;
        running = false;
        notify();
    }

    void shutdown()
    {
        terminateChild();
        if (server_) {
            server_->close();
        }
        if (!path_.isEmpty()) {
            QLocalServer::removeServer(path_);
        }
    }

private:
    void notify()
    {
        // The flags change before this lock is taken. A waiter that has just tested them holds the
        // mutex until it sleeps, so the wake-up cannot fall in between and be missed.
        std::lock_guard lock(stateMutex);
        stateChanged.notify_all();
    }

    void failAll()
    {
        // Emptying the table first means each promise is fulfilled once; a second set_value()
        // would throw.
        const auto pending = std::exchange(pending_, {});
        for (const std::shared_ptr<Promise>& p : pending) {
            p->set_value(std::nullopt);
        }
    }

    void refuse(QLocalSocket* socket, qint64 pid)
    {
        qWarning("task helper: refused a connection from process %lld", static_cast<long long>(pid));
        // Signals are cut before abort(), so lost() does not run for a refused socket. Removing
        // its buffer also tells the loop in read() to stop.
        socket->disconnect(this);
        buffers_.remove(socket);
        verified_.remove(socket);
        socket->abort();
        socket->deleteLater();
    }

    void accept(QLocalSocket* socket)
    {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { lost(socket); });
        // No child has been launched yet, so there is no process id to compare with; launch()
        // judges these peers later.
        if (childPid_ == 0) {
            early_.append(socket);
            return;
        }
        judge(socket);
    }

    // Only the launched child, as this user, and only one connection.
    void judge(QLocalSocket* socket)
    {
        const PeerCredentials peer = peerOf(socket);
        if (peer.uid != static_cast<qint64>(::geteuid()) || peer.pid != childPid_ || client_) {
            refuse(socket, peer.pid);
            return;
        }
        verified_.insert(socket);
        // Bytes that came before the verdict are already in the buffer and may raise no further
        // readyRead, so they are parsed now.
        read(socket);
    }

    void read(QLocalSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!verified_.contains(socket)) {
            // Until a peer is verified its bytes are only stored, and at most 4096 of them are
            // kept.
            if (buffer.size() > 4096) {
                refuse(socket, peerOf(socket).pid);
            }
            return;
        }
        for (;;) {
            bool broken = false;
            const std::optional<Message> message = lm_task_helper::decode(buffer, &broken);
            if (broken) {
                qWarning("task helper: a message out of the protocol ended the connection");
                // refuse() does not touch client_ or the pending requests, so lost() has to clear
                // those first.
                if (socket == client_) {
                    lost(socket);
                }
                refuse(socket, childPid_);
                return;
            }
            // The start of an incomplete message stays in the buffer until the next readyRead.
            if (!message) {
                return;
            }
            handle(socket, *message);
            // handle() may have refused the socket and removed its buffer, which leaves the
            // reference above dangling; it must not be used again.
            if (!buffers_.contains(socket)) {
                return;
            }
        }
    }

    void handle(QLocalSocket* socket, const Message& message)
    {
        // A verified peer becomes the client through its Hello; any other first message ends the
        // connection. The process id inside the Hello is not consulted, as judge() has already
        // compared the kernel's.
        if (socket != client_) {
            if (message.type != MessageType::Hello) {
                refuse(socket, childPid_);
                return;
            }
            client_ = socket;
            Message welcome;
            welcome.type = MessageType::Welcome;
            socket->write(lm_task_helper::encode(welcome));
            connected = true;
            notify();
            return;
        }
        // Other known types from the client are ignored without ending the connection.
        if (message.type != MessageType::Reply) {
            return;
        }
        // take() gives null for an id that is unknown or already answered, so a repeated reply has
        // no effect. A reply that comes after ask() timed out fulfils a promise nobody waits on.
        if (const std::shared_ptr<Promise> p = pending_.take(message.id)) {
            p->set_value(message);
        }
    }

    void lost(QLocalSocket* socket)
    {
        early_.removeAll(socket);
        buffers_.remove(socket);
        verified_.remove(socket);
        // Requests still pending can get no reply over this socket, so they fail now. childPid_ is
        // kept, and the same child may connect again.
        if (socket == client_) {
            client_ = nullptr;
            connected = false;
            failAll();
            notify();
        }
        socket->deleteLater();
    }

    QLocalServer* server_ = nullptr;
    QString path_;
    QProcess* process_ = nullptr;
    // 0 while no child is launched, which makes accept() set peers aside.
    qint64 childPid_ = 0;
    QLocalSocket* client_ = nullptr;
    QList<QPointer<QLocalSocket>> early_; // came before the child's id was known
    QSet<QLocalSocket*> verified_; // peers that are the child
    QHash<QLocalSocket*, QByteArray> buffers_;
    QHash<quint32, std::shared_ptr<Promise>> pending_;
    quint32 nextId_ = 1;
};

// --- names -------------------------------------------------------------------------------

std::optional<QString> TaskHelperCtrl::prefixForTaskHelperName()
{
    // A variable that is set but empty gives an empty string, not nullopt; machNameTemplate() uses
    // the default prefix for both.
    if (!qEnvironmentVariableIsSet(kPrefixEnvironmentKey)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(kPrefixEnvironmentKey);
}

QString TaskHelperCtrl::machNameTemplate(const std::optional<QString>& prefix, int32_t n)
{
    if (prefix && !prefix->isEmpty()) {
        // Prefix "abc" and number 3 give "abc.mach-3-:pid"; the placeholder stays for
        // serviceNameForTemplate() to fill.
        return QStringLiteral("%1.mach-%2-:pid").arg(*prefix).arg(n);
    }
    return QStringLiteral("%1-%2-:pid-:name").arg(helper_default_mach_name_prefix()).arg(n);
}

QString TaskHelperCtrl::helper_default_mach_name()
{
    return machNameTemplate(prefixForTaskHelperName(), ++helperKey);
}

QString TaskHelperCtrl::serviceNameForTemplate(const QString& machName, qint64 pid)
{
    QString name = machName;
    // With process id 420, "abc.mach-3-:pid" becomes "abc.mach-3-420". A template without ":name"
    // passes through the next replacement unchanged.
    name.replace(QLatin1String(":pid"), QString::number(pid));
    name.replace(QLatin1String(":name"), QLatin1String("_OpenStep"));
    return name;
}

QString TaskHelperCtrl::socketDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime directory is used only when it passes the private-directory check; otherwise the
    // temporary root is.
    if (fm::TemporaryRoot::isPrivateDirectory(runtime)) {
        return runtime;
    }
    return fm::TemporaryRoot::path();
}

// --- life ----------------------------------------------------------------------------------

std::shared_ptr<TaskHelperCtrl> TaskHelperCtrl::helper()
{
    auto ctrl = std::make_shared<TaskHelperCtrl>();
    // A failure here is not reported to the caller, but serverPath_ stays empty and
    // runHelperName() tries again.
    ctrl->installServerPort();
    return ctrl;
}

TaskHelperCtrl::TaskHelperCtrl()
    : thread_(std::make_unique<QThread>())
    , connection_(new Connection())
{
    thread_->setObjectName(QStringLiteral("task helper"));
    // The Connection has no parent, which moveToThread() requires. The server, processes and
    // sockets it creates later belong to that thread, so its methods have to be run there.
    connection_->moveToThread(thread_.get());
    thread_->start();
}

TaskHelperCtrl::~TaskHelperCtrl()
{
    Connection* c = connection_;
    // The sockets and the process must be destroyed on the thread they live on, and before its
    // event loop ends. Blocking from the connection thread itself would deadlock, so the last
    // reference must not be dropped there.
    QMetaObject::invokeMethod(
        c,
        [c] {
            c->shutdown();
            delete c;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool TaskHelperCtrl::installServerPort()
{
    // A path is stored only after a successful listen(), so a second call changes nothing, while a
    // call after a failure takes a new number and name.
    if (!serverPath_.get().isEmpty()) {
        return true;
    }
    const QString machName = helper_default_mach_name();
    mach_name_.set(machName);
    const QString folder = socketDirectory();
    if (folder.isEmpty()) {
        return false;
    }
    const QString path
        = folder + QLatin1Char('/') + serviceNameForTemplate(machName, QCoreApplication::applicationPid());
    bool listening = false;
    // The call blocks until the lambda is done, which is why it can capture locals by reference.
    QMetaObject::invokeMethod(
        connection_, [&] { listening = connection_->listen(path); }, Qt::BlockingQueuedConnection);
    if (listening) {
        serverPath_.set(path);
    }
    return listening;
}

void TaskHelperCtrl::updateHelperApp(bool app, bool background)
{
    // Stored for the next runHelper(); a helper already running is not affected.
    is_app_mode_.store(app);
    is_background_mode_.store(background);
}

bool TaskHelperCtrl::runHelper()
{
    return runHelperName(default_helper_name(), is_app_mode(), is_background_mode());
}

bool TaskHelperCtrl::runHelperName(const QString& nameOrPath, bool app, bool background)
{
    // Stays true after the child has exited by itself, so terminate() has to be called before
    // another launch.
    if (isStarted()) {
        return false;
    }
    const QString path = LMHelperPrograms::pathOf(nameOrPath);
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "app not exist" << path;
        return false;
    }
    if (serverPath_.get().isEmpty() && !installServerPort()) {
        return false;
    }
    // The first argument is the name template with ":pid" still in it; the actual socket path
    // travels in the environment. Mode switches follow when asked for.
    QStringList arguments {mach_name()};
    if (app) {
        arguments << QStringLiteral("helper.app.run");
    }
    if (background) {
        arguments << QStringLiteral("helper.app.background");
    }
    bool launched = false;
    QMetaObject::invokeMethod(
        connection_, [&] { launched = connection_->launch(path, arguments); }, Qt::BlockingQueuedConnection);
    if (launched) {
        helperArguments_.set(arguments);
    }
    return launched;
}

bool TaskHelperCtrl::isStarted() const
{
    return connection_->started.load();
}

bool TaskHelperCtrl::isConnected() const
{
    return connection_->connected.load();
}

bool TaskHelperCtrl::isDisConnected() const
{
    // Tells of the child process, not of the socket: true from the child's exit until terminate(),
    // and false if none was launched.
    return connection_->started.load() && !connection_->running.load();
}

bool TaskHelperCtrl::waitUntilConnected(std::chrono::milliseconds timeout)
{
    Connection& c = *connection_;
    std::unique_lock lock(c.stateMutex);
    // Also wakes when no child is running, so a helper that dies early, or was never launched,
    // gives false without waiting for the full timeout. The second test tells the two reasons
    // apart.
    return c.stateChanged.wait_for(lock, timeout, [&c] { return c.connected.load() || !c.running.load(); })
        && c.connected.load();
}

void TaskHelperCtrl::terminate()
{
    QMetaObject::invokeMethod(
        connection_, [c = connection_] { c->terminateChild(); }, Qt::BlockingQueuedConnection);
}

std::optional<QVariant> TaskHelperCtrl::ask(Request request)
{
    Message message;
    message.type = request.type;
    message.name = request.name;
    message.selector = request.selector;
    // Shared with the connection thread, which may still hold the promise after this call has
    // timed out and returned.
    auto promise = std::make_shared<Promise>();
    std::future<std::optional<Message>> answer = promise->get_future();
    // Queued and not blocking, so that a busy connection thread cannot hold the caller beyond the
    // timeout; time spent in the queue counts towards it.
    QMetaObject::invokeMethod(
        connection_, [c = connection_, message, promise] { c->request(message, promise); },
        Qt::QueuedConnection);
    if (answer.wait_for(std::chrono::milliseconds(requestTimeoutMs_.load())) != std::future_status::ready) {
        return std::nullopt;
    }
    const std::optional<Message> reply = answer.get();
    // No connection, a lost helper and a failure reported by the helper all look the same to the
    // caller.
    if (!reply || !reply->ok) {
        return std::nullopt;
    }
    return reply->value;
}

QVariant TaskHelperCtrl::helperTaskName(const QString& name)
{
    const std::optional<QVariant> value = ask({MessageType::TaskRequest, name, {}});
    if (!value) {
        qWarning().noquote() << "helper" << name << "failed";
        // A task that succeeds with an invalid value returns the same thing; the warning is what
        // marks a failure.
        return {};
    }
    return *value;
}

QVariant TaskHelperCtrl::helperTaskName(const QString& className, const QString& selectorName)
{
    const std::optional<QVariant> value = ask({MessageType::SelectorRequest, className, selectorName});
    if (!value) {
        qWarning().noquote() << "helper" << className << "failed";
        return {};
    }
    return *value;
}

bool TaskHelperCtrl::loadFrameworkPath(const QString& path)
{
    // The value itself does not matter: LMTaskHelperClient reports success only when its loader
    // accepted the path.
    return ask({MessageType::LoadFramework, path, {}}).has_value();
}

bool TaskHelperCtrl::loadFrameworkForClass(const QString& className)
{
    // Looked up in this process's registry, not the helper's. A class known only through
    // registerSelector() has an empty path and ends here with false.
    const QString library = LMTaskRegistry::libraryPathOfClass(className);
    if (library.isEmpty()) {
        qWarning().noquote() << "no library registered for" << className;
        return false;
    }
    return loadFrameworkPath(library);
}
