#pragma once

#include "app/LaunchRequest.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The running copy's listening end of the hand-over between launches. It lives on a thread of its
// own, so that it greets a later launch at once even while the main thread is busy: starting up,
// or waiting for the user in a modal window. It greets each client of this user with one byte,
// reads its request, confirms it with another byte, then passes it on (queued to the receiver's
// thread). Clients of other users are dropped unheard.
class LaunchListener final : public QObject
{
    Q_OBJECT
public:
    static constexpr char kGreeting = 'L';
    static constexpr char kAccepted = 'K';
    // Marks the hand-over of a request to the receiver's thread (ThreadHandOver.h): the receiver
    // takes it over first.
    static constexpr char kRequestHandOver = 0;

    LaunchListener();
    ~LaunchListener() override;

    // Both run on the listener's thread.
    // Starts listening at path, replacing a stale socket there (one whose server does not greet
    // in time, or serves another user); a live copy's socket never is. False when listening fails.
    bool listen(const QString &path);
    // Stops listening and drops every client; the socket file is removed.
    void stop();

    // Whether a copy of this user's serves path and greets within the hand-over's time for an
    // answer. Blocks the calling thread for at most that time.
    static bool isAnsweredAt(const QString &path);

Q_SIGNALS:
    // A valid request arrived and was confirmed.
    void requestReceived(const LaunchRequest &request);

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
