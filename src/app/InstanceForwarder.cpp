/*
 * Implements both sides of the launch hand-over. The running copy's listener lives on a thread of
 * its own; calls into it go through runOnListenerThread, which blocks until the work has run
 * there. Requests the listener emits wait in m_waiting until deliverRequests, then pass straight
 * through. The socket's folder is $XDG_RUNTIME_DIR when private, else the data folder's
 * kFolderName, which only the running copy repairs. send runs the greeting, request and
 * confirmation exchange under two deadlines.
 */
#include "app/InstanceForwarder.h"

#include "app/AppDelegate.h"
#include "app/LaunchListener.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadHandOver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Whether folder is a folder of this user's (not a link to one) that no one else may enter.
bool isPrivateFolder(const QString &folder)
{
    struct stat info = {};
    // lstat judges a link itself, not its target. Mode 0750, for instance, fails because 0750 &
    // 077 is 050.
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Takes every permission of others from a folder of this user's (never through a link).
bool closeToOthers(const QString &folder)
{
    // O_NOFOLLOW makes the open fail on a link, and fchmod through the descriptor changes exactly
    // the folder opened, leaving the owner's read, write and search bits only.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool closed = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return closed;
}

// Makes folder a private folder of this user's: made when missing, closed to others when it is
// this user's folder, else (a file, a link, another user's folder) set aside for a new one.
bool makePrivate(const QString &folder)
{
    if (isPrivateFolder(folder))
        return true;
    lq::FileOperations &files = lq::FileOperations::current();
    struct stat info = {};
    const bool present = ::lstat(QFile::encodeName(folder).constData(), &info) == 0;
    const bool ownFolder = present && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    lq::Error error;
    if (present && !ownFolder) {
        // Whatever is in the way is moved beside the folder and then removed; only the move has to
        // succeed, since it is what frees the path.
        const QString aside = lq::temporaryPathBeside(folder);
        if (!files.move(folder, aside, &error)) {
            lq::log(QStringLiteral("Cannot set aside %1, which is not a folder of this user's: "
                                   "%2\n")
                        .arg(folder, error.descriptionWithCause()));
            return false;
        }
        files.remove(aside, &error);
    }
    if (!ownFolder && !files.makeFolder(folder, &error)) {
        lq::log(QStringLiteral("Cannot make the folder %1: %2\n")
                    .arg(folder, error.descriptionWithCause()));
        return false;
    }
    // The result is checked again with lstat, so the folder counts as private only when it is seen
    // to be.
    if (!closeToOthers(folder) || !isPrivateFolder(folder)) {
        lq::log(QStringLiteral("Cannot make the folder %1 private to this user.\n").arg(folder));
        return false;
    }
    // present here means something was at the path but was not a private folder, so this line
    // marks a repair rather than a first creation.
    if (present)
        lq::log(QStringLiteral("The folder %1 was open to other users or no folder; it is "
                               "private again.\n")
                    .arg(folder));
    return true;
}

// Runs work on the listener's thread and waits for it.
template <class Work>
void runOnListenerThread(LaunchListener &listener, Work &&work)
{
    // Only the addresses of these two statics are used, as markers pairing each handOver with its
    // takeOver across the two threads: there before the work, back after it.
    static const char there = 0;
    static const char back = 0;
    lq::handOver(&there, [&] {
        // BlockingQueuedConnection makes the caller wait until the listener's thread has run the
        // lambda, so work may capture the caller's locals by reference; calling this from the
        // listener's own thread would deadlock.
        QMetaObject::invokeMethod(
            &listener,
            [&] {
                lq::takeOver(&there);
                work();
                lq::handOver(&back);
            },
            Qt::BlockingQueuedConnection);
    });
    lq::takeOver(&back);
}

QString socketName()
{
    // Named by the real user id, for example lumaquill-1000.socket, so users sharing a folder each
    // get a socket of their own.
    return QStringLiteral("lumaquill-%1.socket").arg(::getuid());
}

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && isPrivateFolder(runtime) ? runtime : QString();
}

QString fallbackFolder()
{
    const QString data = AppDelegate::appSupportFolder();
    return data.isEmpty() ? QString()
                          : QDir(data).filePath(QLatin1String(InstanceForwarder::kFolderName));
}

} // namespace

InstanceForwarder::InstanceForwarder(QObject *parent)
    : QObject(parent)
    , m_thread(std::make_unique<QThread>())
    , m_listener(std::make_unique<LaunchListener>())
{
    m_listener->moveToThread(m_thread.get());
    connect(m_listener.get(), &LaunchListener::requestReceived, this, &InstanceForwarder::take);
    m_thread->start();
}

InstanceForwarder::~InstanceForwarder()
{
    // The server, a child of the listener, is deleted on the listener's thread before that thread
    // is quit and joined.
    runOnListenerThread(*m_listener, [this] { m_listener->stop(); });
    m_thread->quit();
    m_thread->wait();
}

QString InstanceForwarder::socketPath()
{
    QString folder = runtimeFolder();
    if (folder.isEmpty())
        folder = fallbackFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(socketName());
}

QString InstanceForwarder::privateSocketPath()
{
    // runtimeFolder has already found the runtime folder private, so only the fallback folder
    // needs making private here.
    if (const QString runtime = runtimeFolder(); !runtime.isEmpty())
        return QDir(runtime).filePath(socketName());
    const QString folder = fallbackFolder();
    if (folder.isEmpty() || !makePrivate(folder)) {
        lq::log(QStringLiteral("Launches cannot hand their files over to this copy.\n"));
        return QString();
    }
    return QDir(folder).filePath(socketName());
}

bool InstanceForwarder::listen(const QString &path)
{
    if (path.isEmpty())
        return false;
    bool listening = false;
    runOnListenerThread(*m_listener, [&] { listening = m_listener->listen(path); });
    return listening;
}

void InstanceForwarder::deliverRequests()
{
    m_delivering = true;
    const QList<LaunchRequest> waiting = std::exchange(m_waiting, {});
    for (const LaunchRequest &request : waiting)
        Q_EMIT requestReceived(request);
}

void InstanceForwarder::take(const LaunchRequest &request)
{
    // Pairs with the listener's handOver on kRequestHandOver before the request is used here on
    // this object's thread.
    lq::takeOver(&LaunchListener::kRequestHandOver);
    if (m_delivering)
        Q_EMIT requestReceived(request);
    else
        m_waiting.append(request);
}

bool InstanceForwarder::send(const LaunchRequest &request, const QString &path)
{
    if (!request.isValid() || path.isEmpty())
        return false;
    // Both deadlines start now. greeting bounds the connection and the greeting byte (200 ms).
    // handOver bounds the whole exchange (500 ms), so writing and confirmation get only what is
    // left of those 500 ms.
    const QDeadlineTimer handOver(kHandOverTimeLimit);
    const QDeadlineTimer greeting(kAnswerTimeLimit);
    const auto left = [](const QDeadlineTimer &deadline) {
        return static_cast<int>(deadline.remainingTime());
    };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(left(greeting)))
        return false;
    if (!peerIsThisUser(socket)) {
        lq::log(QStringLiteral("The socket %1 is served by another user; the files are not handed "
                               "over.\n")
                    .arg(path));
        return false;
    }
    char answer = 0;
    // The greeting may have arrived with the connection; the code waits only when no byte is
    // waiting, and the byte must be kGreeting.
    if ((socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left(greeting))) ||
        socket.read(&answer, 1) != 1 || answer != LaunchListener::kGreeting)
        return false;
    socket.write(request.encoded());
    // The write is waited on until the whole encoded request has left the buffer, each wait taking
    // only what remains of the hand-over time.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left(handOver)))
            return false;
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left(handOver)))
        return false;
    // Only kAccepted counts; a closed socket or any other byte means the running copy did not take
    // the files.
    return socket.read(&answer, 1) == 1 && answer == LaunchListener::kAccepted;
}

bool InstanceForwarder::peerIsThisUser(const QLocalSocket &socket)
{
    ucred peer = {};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the credentials of the process at the other end, and its uid is compared
    // with the effective user id.
    return socket.socketDescriptor() >= 0 &&
           ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
}
