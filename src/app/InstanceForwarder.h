#pragma once

#include "app/LaunchRequest.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class LaunchListener;
class QLocalSocket;
class QThread;

// The hand-over between launches: a later launch sends its files (send) over a local socket to
// the copy that runs and, once that copy has confirmed them, ends. The socket lives in
// $XDG_RUNTIME_DIR when that is the user's private folder, else in kFolderName of the program's
// data folder, which the running copy makes private again (or replaces by a fresh private one)
// when it finds it open to others or not a folder. Each end checks that the other runs as the
// same user. A socket that does not greet within kAnswerTimeLimit is stale: the running copy
// replaces it, a later launch does not wait for it, and neither waits longer than
// kHandOverTimeLimit for the hand-over. Main thread only (the listening runs on a thread of its
// own, LaunchListener).
class InstanceForwarder final : public QObject
{
    Q_OBJECT
public:
    // Bytes a client may take to deliver its request before it is dropped.
    static constexpr std::chrono::milliseconds kClientTimeLimit{5000};
    // How long a socket may take to greet before it counts as stale.
    static constexpr std::chrono::milliseconds kAnswerTimeLimit{200};
    // The most a launch waits for the whole hand-over.
    static constexpr std::chrono::milliseconds kHandOverTimeLimit{500};
    // The folder in the program's data folder that holds the socket when there is no private
    // runtime folder.
    static constexpr char kFolderName[] = "Launches";

    explicit InstanceForwarder(QObject *parent = nullptr);
    ~InstanceForwarder() override;

    // The socket's path for this user, as a later launch looks for it; nothing is checked or
    // made.
    static QString socketPath();
    // The same path for the copy that runs, its folder made private first when it is kFolderName;
    // empty (after a log line) when that fails.
    static QString privateSocketPath();

    // Starts listening; a socket left by a copy that crashed, or one that does not greet in time,
    // is replaced, one that a live copy serves never is. False when listening fails.
    bool listen(const QString &path = privateSocketPath());
    // Requests that arrived so far are emitted now, later ones as they come (until then the
    // program is starting and they wait).
    void deliverRequests();

    // From a later launch: hands request to the running copy; true once a peer of this user has
    // confirmed it.
    static bool send(const LaunchRequest &request, const QString &path = socketPath());

    // Whether the process at the other end of socket runs as this user.
    static bool peerIsThisUser(const QLocalSocket &socket);

Q_SIGNALS:
    // A valid request arrived (it was confirmed already).
    void requestReceived(const LaunchRequest &request);

private:
    void take(const LaunchRequest &request);

    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<LaunchListener> m_listener;
    bool m_delivering = false;
    QList<LaunchRequest> m_waiting;
};
