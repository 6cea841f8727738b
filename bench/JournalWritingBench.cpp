// The journal of a note's unsaved work on the days it exists for, against its goals:
//
// BM_TypingBesideABigPicture: a note holding a 60 MB picture (written once as it is pasted) takes
// 100 characters at a typist's pace; bytes written while typing (goal: at most 1 MB), and how
// long after the last key the journal was still writing (goal: under 1 s).
// BM_RecordAndStopInALargeNote: a note of 10^6 stamped characters, opened from its package, is
// recorded into for a few keys and stopped; bytes written and the writer's CPU time for the
// cycle (goals: at most 1 MB, 0.2 CPU-seconds), and how long it was behind.
// BM_MainThreadCostPerKey: 10^6 characters and 10^6 stamps take 2*10^4 keys, each handed to the
// writer at once (a batch a key), so that the journal is written anew within them; the journal's
// cost on the note's thread per key, its worst and its mean (goals: 1 ms, 0.1 ms): the hand-over
// (its worst in CPU time, which a busy machine's preemptions do not add to; its worst in wall
// time beside it), plus what the edits cost beyond the same edits without a journal.
// BM_RecoveringAJournal/<kind>: a journal of 199,990 one-letter changes (0); of 1.86*10^6
// characters in paragraphs and one change of every stamp at its bound (1); of one record of the
// recording at its bound (2); of the whole text at its bound, 33.5*10^6 characters (3); read back
// into a note and laid out in a window: the time (goal: 2 s) and the memory it took beyond the
// note it gave back (goal: 200 MB).

#include "document/JournalRecords.h"
#include "document/JournalRecovery.h"
#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "document/TemporaryFolderClaim.h"
#include "document/UndoableTextChanges.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "model/WrenTimerSession.h"
#include "platform/foundation/UndoManager.h"
#include "platform/text/TextStorage.h"
#include "shared/AppFolders.h"
#include "support/CountingFileOperations.h"
#include "support/FakeDocumentWindow.h"
#include "support/FakeEngineFactory.h"
#include "support/NoteText.h"
#include "support/TestUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// The program's folders in a temporary place, as the tests have them.
void useTemporaryFolders()
{
    static QTemporaryDir root;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time of the journal writers' threads, in seconds.
double writerCpuSeconds()
{
    double seconds = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "lq-journal")
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The fields after the command's closing parenthesis: utime and stime are the 12th and
        // 13th of them.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        seconds += double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
                   double(sysconf(_SC_CLK_TCK));
    }
    return seconds;
}

// The CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The process's memory now and at its peak since the last reset, in MB.
double memoryMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    }
    return 0;
}
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Seconds from now until the note's folder stops changing (the journal and its pictures),
// looked at every few milliseconds and taken as still once unchanged for two seconds (longer
// than a batch waits and a big picture's digest takes).
double secondsBehind(const lq::test::CountingFileOperations &counting)
{
    const Clock::time_point start = Clock::now();
    Clock::time_point lastChange = start;
    qint64 written = counting.written();
    while (Clock::now() - lastChange < std::chrono::seconds(2)) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
        if (counting.written() != written) {
            written = counting.written();
            lastChange = Clock::now();
        }
    }
    return std::chrono::duration<double>(lastChange - start).count();
}

// One key as the text view hands it on: checked (and so stamped), then changed undoably.
void press(MyDocument &note, qsizetype at, const QString &key)
{
    const QStringList replacement{key};
    const lq::TextRange range{at, 0};
    if (!note.shouldChangeTextInRanges({range}, &replacement))
        return;
    const lq::DeliberateTextChange change;
    lq::replaceUndoably(note.textStorage(), note.undoManager(), range, key);
}

// Characters in paragraphs, each stamped in the one session, a second apart.
void fillStamped(lq::TextStorage &text, WrenRecording &recording, qsizetype characters)
{
    const QString content = noteText(int(characters / 51));
    text.replaceCharacters({0, 0}, content);
    WrenEvents::StampList stamps;
    stamps.reserve(size_t(content.size()));
    for (qsizetype i = 0; i < content.size(); ++i)
        stamps.push_back(WrenTimeStamp::initWithKey(uint32_t(i), 0, double(i) * 0.05));
    recording.events().replaceCharacters(0, 0, stamps);
    recording.addSession(WrenTimerSession::sessionWithLength(double(content.size()) * 0.05));
}

void BM_TypingBesideABigPicture(benchmark::State &state)
{
    useTemporaryFolders();
    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    lq::test::CountingFileOperations counting;
    for (auto _ : state) {
        const std::unique_ptr<MyDocument> note = MyDocument::create();
        lq::TextAttributes picture;
        picture.attachment =
            lq::TextAttachment{QByteArray(qsizetype(60) << 20, 'p'), QStringLiteral("big.png"), {}};
        note->replaceCharacters({0, 0}, lq::AttributedString(QString(QChar(0xFFFC)), picture));
        secondsBehind(counting);
        const qint64 pictureWritten = counting.written();
        counting.reset();
        for (int key = 0; key < 100; ++key) {
            press(*note, note->textStorage().length(), QStringLiteral("k"));
            // A brisk typist: ten keys a second.
            const Clock::time_point next = Clock::now() + std::chrono::milliseconds(100);
            while (Clock::now() < next) {
                QCoreApplication::processEvents();
                QThread::msleep(2);
            }
        }
        state.counters["behind_s"] = secondsBehind(counting);
        state.counters["picture_MB"] = double(pictureWritten) / 1e6;
        state.counters["typing_100_keys_MB"] = double(counting.written()) / 1e6;
        note->close();
    }
}
BENCHMARK(BM_TypingBesideABigPicture)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RecordAndStopInALargeNote(benchmark::State &state)
{
    useTemporaryFolders();
    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    static QTemporaryDir packages;
    const QString package = packages.filePath(QStringLiteral("Large.lumaquill"));
    {
        auto made = std::make_unique<MyDocument>();
        made->undoManager()->disableUndoRegistration();
        fillStamped(made->textStorage(), made->recordingObject(), 1'000'000);
        made->undoManager()->enableUndoRegistration();
        lq::Error error;
        made->saveToUrl(package, lq::SaveOperation::SaveAs, &error);
    }
    lq::test::CountingFileOperations counting;
    for (auto _ : state) {
        const std::unique_ptr<MyDocument> note = MyDocument::create();
        lq::Error error;
        note->openUrl(package, &error);
        secondsBehind(counting);
        counting.reset();
        const double cpuBefore = writerCpuSeconds();
        note->startRecording(true, false);
        for (int key = 0; key < 10; ++key) {
            press(*note, note->textStorage().length(), QStringLiteral("r"));
            QCoreApplication::processEvents();
        }
        note->stopRecording();
        state.counters["behind_s"] = secondsBehind(counting);
        state.counters["writer_cpu_s"] = writerCpuSeconds() - cpuBefore;
        state.counters["cycle_MB"] = double(counting.written()) / 1e6;
        note->close();
    }
}
BENCHMARK(BM_RecordAndStopInALargeNote)->Iterations(1)->Unit(benchmark::kMillisecond);

// The edits of one key: the character and its stamp.
void key(lq::TextStorage &text, WrenRecording &recording, qsizetype at)
{
    text.replaceCharacters({at, 0}, QStringLiteral("k"));
    recording.events().replaceCharacters(
        uint32_t(at), 0, {WrenTimeStamp::initWithKey(uint32_t(at), 0, double(at) * 0.05)});
}

// Where key number n goes: typing on, the caret moved every 50 keys.
qsizetype placeOf(int n, qsizetype length)
{
    return (qsizetype(n / 50) * 7919 % (length - 1000)) + n % 50;
}

void BM_MainThreadCostPerKey(benchmark::State &state)
{
    useTemporaryFolders();
    constexpr int kKeys = 20'000;
    for (auto _ : state) {
        // The edits alone.
        double withoutJournal = 0;
        int editsOverOneMsWithout = 0;
        {
            lq::TextStorage text;
            WrenRecording recording;
            fillStamped(text, recording, 1'000'000);
            for (int n = 0; n < kKeys; ++n) {
                const Clock::time_point start = Clock::now();
                key(text, recording, placeOf(n, text.length()));
                withoutJournal += secondsSince(start);
                editsOverOneMsWithout += secondsSince(start) > 1e-3 ? 1 : 0;
            }
        }
        QTemporaryDir folder;
        lq::TextStorage text;
        WrenRecording recording;
        fillStamped(text, recording, 1'000'000);
        NoteJournal journal(folder.path(), text);
        journal.attach(recording);
        // Written whole, as a note given back after a crash starts its journal.
        journal.restartWithSnapshot(QString());
        qint64 size = 0;
        int compactions = 0;
        double edits = 0;
        double handOvers = 0;
        double worstHandOver = 0;
        double worstHandOverCpu = 0;
        int overOneMs = 0;
        for (int n = 0; n < kKeys; ++n) {
            const Clock::time_point start = Clock::now();
            key(text, recording, placeOf(n, text.length()));
            const Clock::time_point edited = Clock::now();
            const double cpuBefore = threadCpuSeconds();
            journal.flush();
            const double handOverCpu = threadCpuSeconds() - cpuBefore;
            const double handOver = secondsSince(edited);
            edits += std::chrono::duration<double>(edited - start).count();
            handOvers += handOver;
            worstHandOver = std::max(worstHandOver, handOver);
            worstHandOverCpu = std::max(worstHandOverCpu, handOverCpu);
            overOneMs += handOver > 1e-3 ? 1 : 0;
            if (n % 100 == 0) {
                const qint64 now = QFileInfo(journal.path()).size();
                compactions += now < size ? 1 : 0;
                size = now;
            }
            // The writer, a batch a key, keeps up with a typist; here it is let catch up now and
            // then, so that it starts the journal over while keys come.
            if (n % 1000 == 999) {
                for (qint64 still = -1; still != QFileInfo(journal.path()).size();) {
                    still = QFileInfo(journal.path()).size();
                    QThread::msleep(300);
                }
            }
        }
        const double perKeyBeyondEdits = std::max(0.0, (edits - withoutJournal) / kKeys);
        state.counters["journal_worst_ms"] = (worstHandOverCpu + perKeyBeyondEdits) * 1e3;
        state.counters["journal_mean_ms"] = (handOvers / kKeys + perKeyBeyondEdits) * 1e3;
        state.counters["hand_over_worst_wall_ms"] = worstHandOver * 1e3;
        state.counters["hand_overs_over_1ms_wall"] = overOneMs;
        state.counters["edits_over_1ms_without"] = editsOverOneMsWithout;
        state.counters["edit_mean_us_without"] = withoutJournal / kKeys * 1e6;
        state.counters["edit_mean_us_with"] = edits / kKeys * 1e6;
        state.counters["compactions"] = compactions;
    }
}
BENCHMARK(BM_MainThreadCostPerKey)->Iterations(1)->Unit(benchmark::kMillisecond);

// A journal of a new note: the base, then records.
QByteArray journalOf(int kind)
{
    QByteArray bytes = journal::header() + journal::encode({1, journal::Base{}});
    uint64_t sequence = 1;
    if (kind == 0) {
        for (uint32_t i = 0; i < 199'990; ++i)
            bytes += journal::encode(
                {++sequence,
                 journal::TextChange{i, 0, lq::AttributedString(QStringLiteral("a")), {}}});
    } else if (kind == 1) {
        bytes += journal::encode(
            {++sequence,
             journal::TextChange{
                 0, 0, lq::AttributedString(noteText(int(journal::kMaxStamps / 51))), {}}});
        std::vector<journal::StampFields> stamps;
        for (uint32_t i = 0; i < uint32_t(journal::kMaxStamps); ++i)
            stamps.push_back({WrenTimeStampTypeKey, -1, 0, i});
        bytes += journal::encode({++sequence, journal::CharactersReplaced{0, 0, stamps}});
    } else if (kind == 3) {
        bytes += journal::encode(
            {++sequence,
             journal::TextState{
                 lq::AttributedString(noteText(int(journal::kMaxTextRecordSize / 51) - 100)), {}}});
    } else {
        journal::RecordingState parts;
        parts.withStamps = false;
        parts.archive = QByteArray(journal::kMaxRecordingRecordSize - 64, 'r');
        bytes += journal::encode({++sequence, parts});
    }
    return bytes;
}

void BM_RecoveringAJournal(benchmark::State &state)
{
    useTemporaryFolders();
    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder =
            QDir(*appCachePath()).filePath(TemporaryFolderClaim::folderName(4000000 + ++copies));
        QDir().mkpath(folder);
        {
            QFile file(QDir(folder).filePath(QLatin1String(NoteJournal::kFileName)));
            file.open(QIODevice::WriteOnly);
            file.write(journalOf(int(state.range(0))));
        }
        const double before = memoryMB("VmRSS:");
        resetPeakMemory();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        std::unique_ptr<TemporaryFolderClaim> claim = TemporaryFolderClaim::take(folder);
        lq::Error error;
        std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &error);
        std::unique_ptr<MyDocument> note = MyDocument::create();
        if (journal)
            note->recoverFrom(*journal, claim, &error);
        state.counters["applied_s"] = secondsSince(start);
        note->addWindowController(
            std::make_unique<lq::test::FakeDocumentWindow>(note->textStorage()));
        QCoreApplication::processEvents();
        state.counters["recovery_s"] = secondsSince(start);
        state.counters["characters"] = double(note->textStorage().length());
        state.counters["stopped_early"] = journal && !journal->damaged().isEmpty() ? 1 : 0;
        const double kept = memoryMB("VmRSS:") - before;
        state.counters["beyond_the_note_MB"] = memoryMB("VmHWM:") - before - kept;
        state.PauseTiming();
        note->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RecoveringAJournal)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
