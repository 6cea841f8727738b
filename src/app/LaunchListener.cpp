#include "app/LaunchListener.h"

#include "app/InstanceForwarder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadHandOver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

namespace {

const char *const kBufferProperty = "lqLaunchRequestBytes";

} // namespace

LaunchListener::LaunchListener() = default;

LaunchListener::~LaunchListener() = default;

bool LaunchListener::isAnsweredAt(const QString &path)
{
    const QDeadlineTimer deadline(InstanceForwarder::kAnswerTimeLimit);
    const auto left = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(left()) &&
                          InstanceForwarder::peerIsThisUser(probe) &&
                          (probe.bytesAvailable() > 0 || probe.waitForReadyRead(left())) &&
                          probe.peek(1) == QByteArray(1, kGreeting);
    probe.abort();
    return answered;
}

bool LaunchListener::listen(const QString &path)
{
    if (!m_server) {
        // No access options: with them Qt binds elsewhere and renames over the path, replacing a
        // live copy's socket. Bound in place, listening fails where a socket is already.
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &LaunchListener::accept);
    }
    if (!m_server->listen(path)) {
        if (isAnsweredAt(path)) {
            lq::log(QStringLiteral("Another copy receives files from later launches at %1.\n")
                        .arg(path));
            return false;
        }
        // Left by a copy that crashed, or held by a process that does not answer as a copy does.
        lq::Error error;
        if (!lq::FileOperations::current().remove(path, &error)) {
            lq::log(QStringLiteral("Cannot receive files from later launches at %1: %2\n")
                        .arg(path, error.descriptionWithCause()));
            return false;
        }
        if (!m_server->listen(path)) {
            lq::log(QStringLiteral("Cannot receive files from later launches at %1: %2\n")
                        .arg(path, m_server->errorString()));
            return false;
        }
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void LaunchListener::stop()
{
    delete m_server;
    m_server = nullptr;
}

void LaunchListener::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!InstanceForwarder::peerIsThisUser(*socket)) {
            lq::log(QStringLiteral("Refused files from a process of another user.\n"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(InstanceForwarder::kClientTimeLimit, socket,
                           [socket] { socket->abort(); });
        socket->write(&kGreeting, 1);
        socket->flush();
    }
}

void LaunchListener::readFrom(QLocalSocket *socket)
{
    QByteArray bytes = socket->property(kBufferProperty).toByteArray();
    // Never more than a request can hold, however much the client sends.
    bytes.append(socket->read(LaunchRequest::kMaxEncodedBytes + 1 - bytes.size()));
    bool complete = false;
    const std::optional<LaunchRequest> request = LaunchRequest::decode(bytes, &complete);
    if (!complete) {
        socket->setProperty(kBufferProperty, bytes);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    if (!request) {
        lq::log(QStringLiteral("Ignored a malformed request from another launch.\n"));
        socket->abort();
        return;
    }
    // Passed on before it is confirmed: once a launch has its answer, the request waits in the
    // receiver's queue.
    lq::handOver(&kRequestHandOver, [&] { Q_EMIT requestReceived(*request); });
    socket->write(&kAccepted, 1);
    socket->flush();
    socket->disconnectFromServer();
}
