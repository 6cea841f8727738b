// The recording object's stamping of text changes in a note of 10^6 characters while a session
// records, with the note's stamps stored in time order or out of it, and its archive with 10^6
// stamps in 50 sessions. The typing benches report the heap the note's stamps take, per stamp.

#include "model/ModelArchiveClasses.h"
#include "model/RecordingOwner.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/ClockSource.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UndoManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

constexpr int64_t kCharacters = 1'000'000;
constexpr double kSpacing = 0.01; // seconds between characters

class BenchOwner final : public RecordingOwner
{
public:
    bool answers(Callback callback) const override { return callback == Callback::UndoManager; }
    lq::UndoManager *undoManager() override { return &undo; }
    lq::UndoManager undo;
};

// How the stamps of the note are stored: in time order, as one take leaves them, or out of it,
// as a reopened note can hold them after later takes wrote above earlier text: the second take's
// text above the first's (one place out of order), or four takes alternating every paragraph.
enum StoredOrder { InTimeOrder, LaterTakeAbove, FourTakesInterleaved };

constexpr int64_t kParagraph = 1000; // characters

int32_t earlierTakes(StoredOrder order)
{
    switch (order) {
    case InTimeOrder:
        return 0;
    case LaterTakeAbove:
        return 2;
    case FourTakesInterleaved:
        return 4;
    }
    return 0;
}

// The stamp of character i of a note whose text was typed in the given order; in time order, the
// character was typed in the session that records now.
WrenTimeStampPtr typedStamp(StoredOrder order, int64_t i)
{
    constexpr int64_t kHalf = kCharacters / 2;
    const auto index = uint32_t(i);
    switch (order) {
    case InTimeOrder:
        return WrenTimeStamp::initWithKey(index, 0, double(i) * kSpacing);
    case LaterTakeAbove:
        return i < kHalf ? WrenTimeStamp::initWithKey(index, 1, double(i) * kSpacing)
                         : WrenTimeStamp::initWithKey(index, 0, double(i - kHalf) * kSpacing);
    case FourTakesInterleaved: {
        const int64_t paragraph = i / kParagraph;
        const int64_t inTake = paragraph / 4 * kParagraph + i % kParagraph;
        return WrenTimeStamp::initWithKey(index, int32_t(paragraph % 4), double(inTake) * kSpacing);
    }
    }
    return nullptr;
}

size_t heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// A recording whose latest session records now, after kCharacters stamped in the given order.
struct RecordingNote
{
    explicit RecordingNote(StoredOrder order = InTimeOrder)
    {
        lq::ClockSource::setCurrent(&clock);
        const int32_t takes = earlierTakes(order);
        for (int32_t take = 0; take < takes; ++take)
            recording.addSession(
                WrenTimerSession::sessionWithLength(double(kCharacters) * kSpacing));
        auto session = std::make_shared<WrenTimerSession>();
        recording.addSession(session);
        session->startSession();
        recording.setCurrentSession(takes);
        recording.setRecording(true);
        const size_t heapBefore = heapInUse();
        for (int64_t i = 0; i < kCharacters; ++i)
            recording.events().addEvent(typedStamp(order, i), false);
        stampBytes = double(heapInUse() - heapBefore) / double(kCharacters);
        if (order == InTimeOrder)
            clock.advance(double(kCharacters) * kSpacing);
        recording.setOwner(&owner);
        owner.undo.setGroupsByEvent(false);
        owner.undo.beginUndoGrouping();
    }
    ~RecordingNote()
    {
        owner.undo.endUndoGrouping();
        recording.setRecording(false);
        lq::ClockSource::setCurrent(nullptr);
    }

    uint32_t length() const { return uint32_t(recording.events().keyEvents().size()); }

    lq::ManualClockSource clock;
    BenchOwner owner;
    WrenRecording recording;
    double stampBytes = 0.0; // heap per stamp, both lists and the stamps
};

void BM_TypeOneCharacterAtTheEnd(benchmark::State &state)
{
    RecordingNote note;
    const QString character = QStringLiteral("a");
    for (auto _ : state) {
        note.clock.advance(kSpacing);
        note.recording.recordKeyEventsForRange(note.length(), 0, character);
    }
}

// One key typed in the middle of the note, in the given stored order; the stamp is the latest.
void BM_TypeOneCharacterInTheMiddle(benchmark::State &state)
{
    RecordingNote note(StoredOrder(state.range(0)));
    const QString character = QStringLiteral("a");
    for (auto _ : state) {
        note.clock.advance(kSpacing);
        note.recording.recordKeyEventsForRange(note.length() / 2, 0, character);
    }
    state.counters["stamp_bytes"] = note.stampBytes;
}

// One character deleted in the middle of the note, in the given stored order.
void BM_DeleteOneCharacterInTheMiddle(benchmark::State &state)
{
    RecordingNote note(StoredOrder(state.range(0)));
    for (auto _ : state) {
        note.clock.advance(kSpacing);
        note.recording.recordKeyEventsForRange(note.length() / 2, 1, QString());
    }
}

// Replaces 1,000 characters in the middle by state.range(0) characters.
void BM_ReplaceSelectionInTheMiddle(benchmark::State &state)
{
    RecordingNote note;
    const QString replacement(qsizetype(state.range(0)), QLatin1Char('b'));
    for (auto _ : state) {
        note.clock.advance(kSpacing);
        note.recording.recordKeyEventsForRange(note.length() / 2, 1000, replacement);
    }
}

std::shared_ptr<WrenRecording> archivedNote()
{
    constexpr int kSessions = 50;
    auto recording = std::make_shared<WrenRecording>();
    const int64_t perSession = kCharacters / kSessions;
    for (int s = 0; s < kSessions; ++s) {
        recording->addSession(WrenTimerSession::sessionWithLength(double(perSession) * kSpacing));
        recording->setRecordingFiles(QStringList{QStringLiteral("recording-%1.0.mov").arg(s)}, s);
    }
    for (int64_t i = 0; i < kCharacters; ++i)
        recording->events().addEvent(WrenTimeStamp::initWithKey(uint32_t(i),
                                                                int32_t(i / perSession),
                                                                double(i % perSession) * kSpacing),
                                     false);
    return recording;
}

void BM_EncodeArchive(benchmark::State &state)
{
    const std::shared_ptr<WrenRecording> recording = archivedNote();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(recording)));
}

void BM_DecodeArchive(benchmark::State &state)
{
    registerModelArchiveClasses();
    const QByteArray data =
        lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(archivedNote()));
    for (auto _ : state) {
        auto decoded = lq::KeyedUnarchiver::unarchiveObject<WrenRecording>(
            data, registerModelArchiveClasses());
        if (!decoded)
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(decoded);
    }
}

BENCHMARK(BM_TypeOneCharacterAtTheEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeOneCharacterInTheMiddle)
    ->DenseRange(InTimeOrder, FourTakesInterleaved)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteOneCharacterInTheMiddle)
    ->DenseRange(InTimeOrder, FourTakesInterleaved)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceSelectionInTheMiddle)
    ->Arg(1)
    ->Arg(1000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeArchive)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeArchive)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
