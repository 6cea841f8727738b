// The hand-over between launches at a socket that a hung process holds (it accepts and never
// answers): how long a later launch waits before it gives up, and how long the start of a copy
// takes to try a hand-over first and then to take the socket over. Both stay under 0.5 s. For
// comparison, a hand-over to a copy that answers.

#include "app/InstanceForwarder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

const LaunchRequest kRequest{{QStringLiteral("/x/Lecture.lumaquill")}, QString()};

// A listening socket at path whose connections nobody accepts or answers.
int silentSocketAt(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<size_t>(name.size(), sizeof address.sun_path - 1));
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_LaterLaunchAtASilentSocket(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hand-over.socket"));
    const int silent = silentSocketAt(path);
    if (silent < 0) {
        state.SkipWithError("cannot listen");
        return;
    }
    for (auto _ : state) {
        if (InstanceForwarder::send(kRequest, path))
            state.SkipWithError("a silent socket took the request");
    }
    ::close(silent);
}
BENCHMARK(BM_LaterLaunchAtASilentSocket)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartAtASilentSocket(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hand-over.socket"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        const int silent = silentSocketAt(path);
        state.ResumeTiming();
        // As the program starts: a hand-over first, then the socket taken over.
        const bool handedOver = InstanceForwarder::send(kRequest, path);
        InstanceForwarder forwarder;
        if (handedOver || !forwarder.listen(path))
            state.SkipWithError("the start did not take the socket over");
        state.PauseTiming();
        ::close(silent);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartAtASilentSocket)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_HandOverToARunningCopy(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hand-over.socket"));
    InstanceForwarder running;
    if (!running.listen(path)) {
        state.SkipWithError("cannot listen");
        return;
    }
    for (auto _ : state) {
        if (!InstanceForwarder::send(kRequest, path))
            state.SkipWithError("the running copy did not take the request");
    }
}
BENCHMARK(BM_HandOverToARunningCopy)->Unit(benchmark::kMillisecond);

} // namespace
