/*
 * Tests the single-instance guard. SingleInstanceLock takes a lock file to decide whether a copy
 * may run, and AppDelegate turns a held lock into an alert. InstanceForwarder lets a later launch
 * pass its files over a local socket to the copy that runs. The lock tests use LockHolder to hold
 * the file from another process. The forwarder tests call send and watch requestReceived, which
 * fires only after deliverRequests. Several cases set environment variables and folder
 * permissions, and when run as root they start processes of another user through runAsNobody.
 */
#include "LockHolder.h"
#include "app/AppDelegate.h"
#include "app/InstanceForwarder.h"
#include "app/LaunchListener.h"
#include "app/SingleInstanceLock.h"
#include "platform/foundation/MainThread.h"
#include "shared/ScopedEnvironment.h"
#include "support/ScriptedAlertPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using lq::test::LockHolder;

// The four blocks share one path and run in order: the first leaves the lock file behind when its
// holder goes away, the second takes that stale file and its release deletes it, so the third
// finds no file.
TEST(SingleInstanceLockTest, OutcomeDependsOnWhoHoldsTheFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ASLock"));
    {
        SCOPED_TRACE("held by another process");
        LockHolder holder(path);
        ASSERT_TRUE(holder.locked());
        SingleInstanceLock lock;
        bool existed = false;
        // With the lock held elsewhere, acquire reports Held, still sets existed, and keeps no
        // descriptor open.
        EXPECT_EQ(lock.acquire(path, &existed), SingleInstanceLock::Outcome::Held);
        EXPECT_TRUE(existed);
        EXPECT_EQ(lock.fd(), -1);
    }
    {
        SCOPED_TRACE("stale file left by a crashed copy");
        ASSERT_TRUE(QFileInfo::exists(path));
        SingleInstanceLock lock;
        bool existed = false;
        EXPECT_EQ(lock.acquire(path, &existed), SingleInstanceLock::Outcome::Taken);
        EXPECT_TRUE(existed);
        lock.release();
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(lock.fd(), -1);
        lock.release(); // a second release closes nothing
    }
    {
        SCOPED_TRACE("no file yet");
        SingleInstanceLock lock;
        bool existed = true;
        EXPECT_EQ(lock.acquire(path, &existed), SingleInstanceLock::Outcome::Taken);
        EXPECT_FALSE(existed);
        // A newly made lock file must not be writable by other users.
        EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOther, 0);
    }
    {
        // Creating a file under a regular file fails, and acquire reports that as NoLockFile
        // rather than Held.
        SCOPED_TRACE("cannot be created (a plain file where the folder should be)");
        QFile plain(folder.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        SingleInstanceLock lock;
        EXPECT_EQ(lock.acquire(plain.fileName() + QStringLiteral("/ASLock")),
                  SingleInstanceLock::Outcome::NoLockFile);
    }
}

// Only the two calls made while the holder lives find the lock held; the count is still 2 after
// the last calls, so a free lock or an empty folder shows no alert.
TEST(SingleInstanceLockTest, AnotherCopyRunningAlertsOnlyWhenTheLockIsHeld)
{
    QTemporaryDir folder;
    AppDelegate &delegate = AppDelegate::init();
    lq::test::ScriptedAlertPresenter alerts;
    {
        LockHolder holder(folder.filePath(QStringLiteral("ASLock")));
        ASSERT_TRUE(holder.locked());
        EXPECT_TRUE(delegate.anotherCopyRunning(folder.path()));
        ASSERT_EQ(alerts.count(), 1);
        EXPECT_EQ(alerts.last().request.messageText,
                  QStringLiteral("Error: Luma Quill is already running"));
        EXPECT_EQ(alerts.last().request.informativeText,
                  QStringLiteral("This copy of Luma Quill will now exit. Please exit all other "
                                 "copies of Luma Quill if you would like to run this one."));
        // A launch whose file no running copy took.
        delegate.setFilesNotHandedOver({QStringLiteral("/x/Lecture.lumaquill")});
        // Once some files were not handed over, the informative text names the file by its last
        // path part and puts that sentence first.
        EXPECT_TRUE(delegate.anotherCopyRunning(folder.path()));
        EXPECT_TRUE(alerts.last().request.informativeText.startsWith(
            QStringLiteral("Luma Quill could not hand “Lecture.lumaquill” over to the copy that "
                           "is running. This copy of Luma Quill will now exit.")));
    }
    // With the holder gone, this call takes the lock itself; goingDown then deletes the lock file,
    // as the check below shows.
    EXPECT_FALSE(delegate.anotherCopyRunning(folder.path()));
    EXPECT_FALSE(delegate.anotherCopyRunning(QString()));
    EXPECT_EQ(alerts.count(), 2);
    delegate.goingDown();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ASLock"))));
    AppDelegate::destroy();
}

// Runs a Python script as the user "nobody"; the modules are imported before the switch, since
// that user may not read where they are installed.
void runAsNobody(QProcess &process, const char *script, const QStringList &arguments)
{
    // Only standard error goes to the test's own, so standard output stays readable through
    // waitForReadyRead and readAllStandardOutput.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The group is dropped before the user, since after setuid the process may no longer change
    // its group; arguments after the script become sys.argv[1] onward.
    process.start(QStringLiteral("python3"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("import os, socket, sys\nos.setgid(65534)\n"
                                             "os.setuid(65534)\n") +
                                  QLatin1String(script)} +
                      arguments);
}

// A server that accepts every connection (the system does it for a listening socket) and never
// answers: a process that hung, or one that took the socket's place.
class SilentSocket
{
public:
    explicit SilentSocket(const QString &path)
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // The address is zeroed and the copy stops one byte short of sun_path, so the path always
        // ends with a zero byte and is cut if too long.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof address.sun_path - 1));
        // True only if socket, bind and listen all succeed; bind fails when something already
        // exists at the path, so callers check listening.
        m_listening = m_fd >= 0 &&
                      ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 8) == 0;
    }
    // Only the descriptor is closed; the socket file stays at its path.
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_listening; }

private:
    int m_fd;
    bool m_listening = false;
};

// send runs on a second thread and is joined while the main thread runs no event loop, so its
// success shows the listener confirms without the main thread, while the request waits for
// deliverRequests.
TEST(InstanceForwarderTest, ARequestIsConfirmedAtOnceAndDeliveredOnceTheProgramHasStarted)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("forward.socket"));
    InstanceForwarder forwarder;
    ASSERT_TRUE(forwarder.listen(path));
    // The socket file gives other users neither read nor write access.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    QSignalSpy received(&forwarder, &InstanceForwarder::requestReceived);
    const LaunchRequest first{{QStringLiteral("/x/slides.pdf"), QStringLiteral("/y/a.mov")},
                              QStringLiteral("moon")};
    const LaunchRequest second{{QStringLiteral("/z/Lecture.lumaquill")}, QString()};
    // The main thread is busy (the program starts, or a modal window waits for the user): the
    // listener confirms on its own thread all the same.
    bool sent = false;
    std::thread launch([&] { sent = InstanceForwarder::send(first, path); });
    launch.join();
    EXPECT_TRUE(sent);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0) << "delivered before the program started";
    // deliverRequests releases the request queued before it as one signal.
    forwarder.deliverRequests();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<LaunchRequest>(), first);
    // From now on each request is delivered as it comes.
    EXPECT_TRUE(InstanceForwarder::send(second, path));
    // After deliverRequests each request comes through the event loop, so the loop runs until the
    // second signal or 2 seconds pass.
    lq::runEventLoopUntil([&] { return received.count() == 2; }, 2000ms);
    ASSERT_EQ(received.count(), 2);
    EXPECT_EQ(received.at(1).at(0).value<LaunchRequest>(), second);
}

TEST(InstanceForwarderTest, NothingIsDeliveredWithoutAValidRequest)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("forward.socket"));
    {
        SCOPED_TRACE("nobody listens");
        EXPECT_FALSE(InstanceForwarder::send({{QStringLiteral("/x/a.mov")}, QString()}, path));
    }
    InstanceForwarder forwarder;
    {
        SCOPED_TRACE("a stale socket file is replaced");
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        ASSERT_TRUE(forwarder.listen(path));
    }
    // Delivery is on before the spy, so any request the listener accepted would be signalled at
    // once rather than held.
    forwarder.deliverRequests();
    QSignalSpy received(&forwarder, &InstanceForwarder::requestReceived);
    // The third case is the prefix followed by kMaxEncodedBytes filler bytes, so the message is
    // longer than that limit.
    const QByteArray cases[] = {
        QByteArray("GET / HTTP/1.1\r\n\r\n"),
        // A path that is not absolute.
        QByteArray("LUMAQUILL-OPEN-1F\0\0\0\x03"
                   "a/bE",
                   25),
        QByteArray("LUMAQUILL-OPEN-1") + QByteArray(LaunchRequest::kMaxEncodedBytes, 'F'),
    };
    for (const QByteArray &bytes : cases) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(2000));
        ASSERT_TRUE(socket.waitForReadyRead(2000));
        // The listener sends its greeting byte first, before it reads the client's message.
        EXPECT_EQ(socket.read(1), QByteArray(1, LaunchListener::kGreeting));
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        // The listener drops the connection without confirming anything.
        QByteArray answer;
        // The loop ends only after 3 seconds without data or on disconnection, so a late reply
        // would still be collected.
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        EXPECT_TRUE(answer.isEmpty());
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0);
}

struct HandOverPlace
{
    const char *name;
    // Private gives the folder owner-only permissions, OpenToOthers gives every permission bit,
    // and Missing unsets the variable.
    enum class Runtime { Private, Missing, OpenToOthers } runtime;
    const char *fallbackBefore; // shell command; $0 is the fallback folder
    bool silentSocket;          // a process that never answers holds the socket's path
};

// The start of a copy and a later launch, with place's runtime folder and what took the socket's
// place first.
void expectHandOverAt(const HandOverPlace &place)
{
    SCOPED_TRACE(place.name);
    QTemporaryDir temporary;
    ScopedEnvironment environment;
    // The data home points into the temporary folder before appSupportFolder is asked for and
    // made.
    environment.set("XDG_DATA_HOME", temporary.path());
    ASSERT_TRUE(AppDelegate::createAppSuppDir(AppDelegate::appSupportFolder()));
    const QString runtime = temporary.filePath(QStringLiteral("runtime"));
    if (place.runtime == HandOverPlace::Runtime::Missing)
        environment.unset("XDG_RUNTIME_DIR");
    else
        environment.set("XDG_RUNTIME_DIR", runtime);
    if (place.runtime != HandOverPlace::Runtime::Missing) {
        ASSERT_TRUE(QDir().mkdir(runtime));
        // 0x7000 is Qt's owner read, write and execute; 0x7777 adds every group and other bit.
        ASSERT_TRUE(QFile::setPermissions(
            runtime, QFile::Permissions(
                         place.runtime == HandOverPlace::Runtime::Private ? 0x7000 : 0x7777)));
    }
    const QString fallback = QDir(AppDelegate::appSupportFolder())
                                 .filePath(QLatin1String(InstanceForwarder::kFolderName));
    // The command runs with the fallback folder as $0; an empty command exits 0 and leaves the
    // folder untouched.
    ASSERT_EQ(QProcess::execute("sh", {"-c", QString::fromLatin1(place.fallbackBefore), fallback}),
              0);
    // Only a private runtime folder is used, so for OpenToOthers the socket is expected in the
    // fallback, not in runtime.
    const QString folder = place.runtime == HandOverPlace::Runtime::Private ? runtime : fallback;
    const QString path =
        QDir(folder).filePath(QStringLiteral("lumaquill-%1.socket").arg(::getuid()));
    // socketPath, where a later launch looks, is checked before the starting copy prepares its
    // folder.
    EXPECT_EQ(InstanceForwarder::socketPath(), path);
    std::optional<SilentSocket> silent;
    if (place.silentSocket) {
        silent.emplace(path);
        ASSERT_TRUE(silent->listening());
        // A later launch does not wait for it, and nothing is handed over.
        EXPECT_FALSE(InstanceForwarder::send({{QStringLiteral("/x/a.mov")}, QString()}, path));
    }

    // The copy that starts.
    EXPECT_EQ(InstanceForwarder::privateSocketPath(), path);
    // lstat does not follow links, so in the link case this passes only if a real directory now
    // stands at the path, owned by the effective user and with no group or other bits.
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
    InstanceForwarder running;
    // listen succeeds even while the silent socket holds the path, so it takes over a path whose
    // listener does not answer.
    ASSERT_TRUE(running.listen(InstanceForwarder::privateSocketPath()));
    running.deliverRequests();
    // A later listener never takes a live copy's socket.
    EXPECT_FALSE(InstanceForwarder().listen(path));

    // A later launch.
    QSignalSpy received(&running, &InstanceForwarder::requestReceived);
    const LaunchRequest request{{QStringLiteral("/x/Lecture.lumaquill")}, QString()};
    EXPECT_TRUE(InstanceForwarder::send(request));
    lq::runEventLoopUntil([&] { return received.count() == 1; }, 2000ms);
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<LaunchRequest>(), request);
}

// Wherever the socket has to live, and whatever took its place first, the copy that runs listens
// in a folder only this user can enter, and a later launch hands its file over.
TEST(InstanceForwarderTest, ALaterLaunchHandsItsFileOverWhateverTookTheSocketsPlace)
{
    // Each row goes through expectHandOverAt in turn; the shell commands put an open folder, a
    // regular file or a link to a private folder where the fallback should be.
    const HandOverPlace places[] = {
        {"a private runtime folder", HandOverPlace::Runtime::Private, "", false},
        {"a private runtime folder, its socket held by a silent process",
         HandOverPlace::Runtime::Private, "", true},
        {"no runtime folder", HandOverPlace::Runtime::Missing, "", false},
        {"a runtime folder others may enter", HandOverPlace::Runtime::OpenToOthers, "", false},
        {"no runtime folder, a fallback others may enter", HandOverPlace::Runtime::Missing,
         "mkdir -m 777 \"$0\"", false},
        {"no runtime folder, a file in the fallback's place", HandOverPlace::Runtime::Missing,
         "echo squatted > \"$0\"", false},
        {"no runtime folder, a link in the fallback's place", HandOverPlace::Runtime::Missing,
         "mkdir -m 700 \"$0.real\" && ln -s \"$0.real\" \"$0\"", false},
        {"no runtime folder, its socket held by a silent process", HandOverPlace::Runtime::Missing,
         "mkdir -m 700 \"$0\"", true},
    };
    for (const HandOverPlace &place : places)
        expectHandOverAt(place);
}

TEST(InstanceForwarderTest, ALaterLaunchHandsItsFileOverPastAFolderAnotherUserMadeFirst)
{
    // Making a folder owned by another user needs root, so without root the case is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder of another user's";
    expectHandOverAt({"no runtime folder, a fallback another user made first",
                      HandOverPlace::Runtime::Missing, "mkdir -m 755 \"$0\" && chown 65534 \"$0\"",
                      false});
}

TEST(InstanceForwarderTest, NothingIsHandedOverToOrFromAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a process as another user";
    QTemporaryDir folder;
    // Any user may write in it, as in /tmp; the socket is then made reachable for everyone.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::Permissions(0x7777)));
    const QString path = folder.filePath(QStringLiteral("forward.socket"));
    const LaunchRequest request{{QStringLiteral("/home/me/secret.mov")}, QString()};
    {
        SCOPED_TRACE("another user's listener, which confirms anything");
        QProcess squatter;
        // The other user's listener prints ready once it listens, then answers the first
        // connection with one byte and reads what comes.
        runAsNobody(squatter,
                    "s=socket.socket(socket.AF_UNIX)\ns.bind(sys.argv[1])\ns.listen(1)\n"
                    "print('ready',flush=True)\nc,_=s.accept()\ntry:\n    c.sendall(b'K')\n"
                    "    c.recv(99)\nexcept OSError:\n    pass\n",
                    {path});
        // Waiting for the ready line makes sure the socket exists before send connects.
        ASSERT_TRUE(squatter.waitForReadyRead(10000));
        // send still fails on a listener run by another user, even though that listener answers.
        EXPECT_FALSE(InstanceForwarder::send(request, path));
        squatter.kill();
        squatter.waitForFinished();
        // The other user's socket file is removed so the listen below starts at a free path.
        QFile::remove(path);
    }
    SCOPED_TRACE("another user's launch");
    InstanceForwarder forwarder;
    ASSERT_TRUE(forwarder.listen(path));
    // 0x6666 gives read and write to every class of user, so the other user can connect.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions(0x6666)));
    QSignalSpy received(&forwarder, &InstanceForwarder::requestReceived);
    QProcess launch;
    // The script sends the encoded request and prints answer followed by the hex of the byte it
    // got back; nothing follows if the read timed out, failed or met a closed connection.
    runAsNobody(launch,
                "c=socket.socket(socket.AF_UNIX)\nc.connect(sys.argv[1])\nc.settimeout(3)\n"
                "try:\n    c.sendall(bytes.fromhex(sys.argv[2]))\n    a=c.recv(1)\n"
                "except OSError:\n    a=b''\nprint('answer',a.hex(),flush=True)\n",
                {path, QString::fromLatin1(request.encoded().toHex())});
    lq::runEventLoopUntil([&] { return launch.state() == QProcess::NotRunning; }, 10000ms);
    // Output of only answer means no byte came back, and with no signal the request from the other
    // user was dropped.
    EXPECT_EQ(launch.readAllStandardOutput().trimmed(), QByteArray("answer"));
    EXPECT_EQ(received.count(), 0);
}

} // namespace
