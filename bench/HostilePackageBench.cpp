// Opening hostile notes and settings: each should open or be refused within 1 s and 200 MB. A
// short note with a picture is saved once, then members are replaced per case. The counter
// "peak_MB" is how far the process's resident size rose above where it stood before the open
// (its high-water mark is reset first).

#include "document/MyDocument.h"
#include "model/WrenTimeStamp.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/TextAttachment.h"
#include "support/HostileArchives.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

using namespace lq;

// Sizes below are built from this so they stay in qint64; 100 << 30 would overflow an int, so the
// large cases shift a qint64 instead.
constexpr qint64 kMiB = qint64(1) << 20;
// Put at the start of some sparse members so they begin as an archive does; the "no archive" case
// leaves it out to compare.
const QByteArray kArchiveHead = "bplist00";
const QString kPicture = QStringLiteral("image-1.png");

// Replaces the member at path by a sparse file of size bytes that starts with head.
std::function<bool(const QString &)> sparse(qint64 size, const QByteArray &head = {})
{
    // Captures size and head by value because the function outlives this call; if the member
    // cannot be removed, no sparse file is made and the case fails.
    return [=](const QString &path) {
        return QFile::remove(path) && test::makeSparseFile(path, size, head);
    };
}

bool removed(const QString &path)
{
    return QFile::remove(path);
}

struct Case
{
    const char *name;
    // Each member named and how it is replaced.
    std::vector<std::pair<QString, std::function<bool(const QString &path)>>> changes;
};

// Each case's index is the benchmark's argument; "whole note" changes nothing and serves as the
// baseline. Worked size: qint64(100) << 30 is 107,374,182,400 bytes.
const Case kCases[] = {
    {"whole note", {}},
    {"meta of 100 GiB", {{"meta", sparse(qint64(100) << 30)}}},
    {"meta of 2 GB", {{"meta", sparse(qint64(2) << 30)}}},
    {"recording of 100 GiB", {{"recording", sparse(qint64(100) << 30)}}},
    {"recording of 250 MiB", {{"recording", sparse(250 * kMiB, kArchiveHead)}}},
    {"recording of 127 MiB", {{"recording", sparse(127 * kMiB, kArchiveHead)}}},
    {"recording of 127 MiB, no archive", {{"recording", sparse(127 * kMiB)}}},
    {"text of 250 MiB", {{"text", sparse(250 * kMiB, kArchiveHead)}}},
    {"text and bmtext of 250 MiB",
     {{"text", sparse(250 * kMiB, kArchiveHead)}, {"bmtext", sparse(250 * kMiB, kArchiveHead)}}},
    {"good text, bmtext of 250 MiB", {{"bmtext", sparse(250 * kMiB, kArchiveHead)}}},
    {"no text, picture of 127 MiB",
     {{"text", removed}, {kPicture, sparse(127 * kMiB, test::pngBytes(Qt::red))}}},
    {"text holding an event store",
     {{"text",
       [](const QString &path) {
           QFile file(path);
           const QByteArray bytes = test::eventsArchive(
               {test::timeStampObject(WrenTimeStampTypeKey, 0, 1.0, (1u << 24) - 1)});
           // Fails the case if the file cannot be opened or the write comes up short.
           return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size();
       }}}},
};

// Reads the first number after field and turns kB into MB, e.g. "VmRSS:  204800 kB" gives 200.0;
// an unreadable file or missing field gives 0.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0.0;
}

void resetPeakMemory()
{
    // Writing "5" resets the kernel's high-water mark (VmHWM) to the current resident size; if
    // this fails, an earlier peak can inflate the reading.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs open once per iteration and counts the highest rise of the resident size.
void measureOpens(benchmark::State &state, const std::function<void()> &open)
{
    double peak = 0.0;
    for (auto _ : state) {
        // Read before the reset so the rise is measured from where the process stood; e.g. 150
        // before and a VmHWM of 420 count as 270 MB.
        const double before = statusMegabytes("VmRSS:");
        resetPeakMemory();
        open();
        peak = std::max(peak, statusMegabytes("VmHWM:") - before);
    }
    // Holds the largest rise of all iterations, not their mean.
    state.counters["peak_MB"] = peak;
}

void BM_OpenHostilePackage(benchmark::State &state)
{
    const Case &hostile = kCases[state.range(0)];
    state.SetLabel(hostile.name);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lq-hostile-bench-XXXXXX"));
    const QString package = folder.filePath(QStringLiteral("hostile.lumaquill"));
    {
        MyDocument note;
        note.tempRecordingDir = folder.path();
        AttributedString text(QStringLiteral("Notes with a picture: "));
        TextAttributes picture;
        picture.attachment = TextAttachment{test::pngBytes(Qt::red), kPicture, {}};
        // The object replacement character carries the picture, saved under kPicture, the member
        // one case replaces.
        text.append(QString(QChar(0xFFFC)), picture);
        note.textStorage().setAttributedString(text);
        if (!note.saveToUrl(package, SaveOperation::SaveAs, nullptr)) {
            state.SkipWithError("the note could not be saved");
            return;
        }
    }
    // Changes run in order on paths inside the package folder; the first failure stops the
    // benchmark.
    for (const auto &[member, change] : hostile.changes) {
        if (!change(package + QLatin1Char('/') + member)) {
            state.SkipWithError("the member could not be replaced");
            return;
        }
    }
    // The package is built once and opened each iteration, so only the open is timed and measured.
    measureOpens(state, [&] {
        MyDocument opened;
        benchmark::DoNotOptimize(opened.openUrl(package, nullptr));
    });
}
BENCHMARK(BM_OpenHostilePackage)
    ->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ReadSettingsOf300MiB(benchmark::State &state)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lq-hostile-bench-XXXXXX"));
    const QString path = folder.filePath(QStringLiteral("settings.plist"));
    measureOpens(state, [&] {
        // The settings file is remade each iteration with timing paused; removing it first makes
        // the sparse file anew.
        state.PauseTiming();
        QFile::remove(path);
        if (!test::makeSparseFile(path, 300 * kMiB, kArchiveHead))
            state.SkipWithError("the settings could not be made");
        state.ResumeTiming();
        UserDefaults settings(path);
        benchmark::DoNotOptimize(settings.contains(QStringLiteral("key")));
    });
}
BENCHMARK(BM_ReadSettingsOf300MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
