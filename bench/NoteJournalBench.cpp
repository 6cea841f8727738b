// The journal of a note's unsaved work: what it costs the main thread per key, and how large it
// grows. A note of 10^5 or 10^6 characters in paragraphs, every character stamped in a session
// that is current, takes keys as the text view hands them on (the note's check, which stamps,
// then the undoable change), with the event loop turning after each so that the journal's batches
// go out as they do for the user.
//
// BM_KeyWithJournal/<characters>/<journal>: per key with the note's journal (1) and without (0);
// the difference is the journal's part. BM_JournalAfterEdits/<characters>: 10^4 edits (typing,
// with a backspace every 7th key and the caret moved every 50th), then the journal's size once
// written, beside the note's own size.

#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "document/UndoableTextChanges.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "model/WrenTimerSession.h"
#include "platform/foundation/UndoManager.h"
#include "platform/text/TextStorage.h"
#include "support/FakeEngineFactory.h"
#include "support/NoteText.h"
#include "support/TestUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The program's folders in a temporary place, as the tests have them.
void useTemporaryFolders()
{
    static QTemporaryDir root;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
}

// A note holding characters, each stamped in the one session, which is current; with its journal,
// it is opened from a package as the user opens a note, so that the journal starts there.
std::unique_ptr<MyDocument> stampedNote(qsizetype characters, bool withJournal)
{
    auto note = std::make_unique<MyDocument>();
    const QString text = noteText(int(characters / 51));
    note->textStorage().replaceCharacters({0, 0}, text);
    WrenRecording &recording = note->recordingObject();
    WrenEvents::StampList stamps;
    stamps.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i)
        stamps.push_back(WrenTimeStamp::initWithKey(uint32_t(i), 0, double(i) * 0.05));
    note->undoManager()->disableUndoRegistration();
    recording.events().replaceCharacters(0, 0, stamps);
    note->undoManager()->enableUndoRegistration();
    recording.addSession(WrenTimerSession::sessionWithLength(double(text.size()) * 0.05));
    if (withJournal) {
        static QTemporaryDir packages;
        const QString package =
            packages.filePath(QStringLiteral("Note-%1.lumaquill").arg(characters));
        QDir(package).removeRecursively();
        lq::Error error;
        note->saveToUrl(package, lq::SaveOperation::SaveAs, &error);
        note = MyDocument::create();
        note->openUrl(package, &error);
    }
    note->recordingObject().setCurrentSession(0);
    return note;
}

// One key as the text view hands it on: checked (and so stamped), then changed undoably.
void press(MyDocument &note, qsizetype at, const QString &key)
{
    const QStringList replacement{key};
    const lq::TextRange range{at, key.isEmpty() ? 1 : 0};
    if (!note.shouldChangeTextInRanges({range}, &replacement))
        return;
    const lq::DeliberateTextChange change;
    lq::replaceUndoably(note.textStorage(), note.undoManager(), range, key);
}

void BM_KeyWithJournal(benchmark::State &state)
{
    useTemporaryFolders();
    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    const std::unique_ptr<MyDocument> note = stampedNote(state.range(0), state.range(1) != 0);
    QCoreApplication::processEvents();
    qsizetype at = note->textStorage().length() / 2;
    for (auto _ : state) {
        press(*note, at++, QStringLiteral("k"));
        QCoreApplication::processEvents();
    }
    note->close();
}
BENCHMARK(BM_KeyWithJournal)
    ->ArgsProduct({{100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

qint64 settledSize(const QString &path)
{
    qint64 size = -1;
    // Written within a batch and a sync of the writer.
    for (int still = 0; still < 3;) {
        QCoreApplication::processEvents();
        QThread::msleep(300);
        const qint64 now = QFileInfo(path).size();
        still = now == size ? still + 1 : 0;
        size = now;
    }
    return size;
}

void BM_JournalAfterEdits(benchmark::State &state)
{
    useTemporaryFolders();
    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    for (auto _ : state) {
        const std::unique_ptr<MyDocument> note = stampedNote(state.range(0), true);
        const QString journal =
            QDir(note->tempRecordingDir).filePath(QLatin1String(NoteJournal::kFileName));
        const qint64 before = settledSize(journal);
        qsizetype at = 10;
        for (int edit = 0; edit < 10'000; ++edit) {
            if (edit % 50 == 49)
                at = (at * 7919) % note->textStorage().length();
            if (edit % 7 == 6)
                press(*note, --at, QString());
            else
                press(*note, at++, QStringLiteral("e"));
            if (edit % 20 == 0)
                QCoreApplication::processEvents();
        }
        state.counters["journal_MB_before"] = double(before) / 1e6;
        state.counters["journal_MB_after_1e4_edits"] = double(settledSize(journal)) / 1e6;
        note->close();
    }
}
BENCHMARK(BM_JournalAfterEdits)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
