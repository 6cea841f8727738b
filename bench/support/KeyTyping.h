#pragma once

// Typing into the real note window, key by key, each key timed to the end of the paint it asked
// for; what the benches of typing in the note window share.

#include "NoteWindowBench.h"
#include "document/MyDocument.h"
#include "document/WrenTextView.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"
#include "platform/text/NotesTextLayout.h"
#include "preferences/PrefsController.h"
#include "window/DocumentWindow.h"
#include "window/RecordingController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

constexpr double kSecondsPerCharacter = 0.05;

inline double percentile(std::vector<double> list, double p)
{
    if (list.empty())
        return 0.0;
    std::sort(list.begin(), list.end());
    return list[std::min(list.size() - 1, size_t(p * double(list.size())))];
}

// The note's window as the program makes it, shown and active; null, with the run skipped, when
// it did not become active.
inline RecordingController *openNoteWindow(benchmark::State &state, MyDocument &document,
                                           PrefsController &preferences)
{
    auto made = std::make_unique<RecordingController>(document, preferences);
    RecordingController *controller = made.get();
    document.addWindowController(std::move(made));
    DocumentWindow &window = controller->window();
    window.show();
    window.activateWindow();
    if (QTest::qWaitForWindowActive(&window))
        return controller;
    state.SkipWithError("The note window did not become active.");
    return nullptr;
}

// The note's text, every character stamped in the first session, as if typed while recording;
// loaded as the document's own change, outside undo. Answers the moment after the last stamp.
// Text: a QString or an lq::AttributedString.
template <class Text>
double loadStampedText(MyDocument &document, const Text &text)
{
    lq::UndoManager *undo = document.undoManager();
    undo->disableUndoRegistration();
    document.textView()->replaceCharacters(lq::TextRange{0, 0}, text);
    WrenEvents::StampList stamps;
    stamps.reserve(size_t(text.length()));
    for (qsizetype i = 0; i < text.length(); ++i)
        stamps.push_back(
            WrenTimeStamp::initWithKey(uint32_t(i), 0, double(i) * kSecondsPerCharacter));
    document.recordingObject().events().replaceCharacters(0, 0, stamps);
    undo->enableUndoRegistration();
    return double(text.length()) * kSecondsPerCharacter;
}

// The caret in the middle of the text, shown, with every paragraph laid out (those not shown are
// laid out while the loop is idle).
inline void putCaretInTheMiddle(WrenTextView &view)
{
    view.setFocus();
    view.setSelectedRange({view.storage().length() / 2, 0});
    view.ensureCursorVisible();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const auto *layout =
        qobject_cast<const lq::NotesTextLayout *>(view.document()->documentLayout());
    while (layout && layout->isLayingOut())
        QCoreApplication::processEvents();
}

// Sends one key per iteration of state to the focused widget and times it to the end of the
// next paint of view's viewport. beforeKey runs before each key, untimed; pauseMs of event loop
// follow each key, as between the keys of a typist. Reports the 50th and 99th percentile per key
// in milliseconds, the edit alone (key handled, before the paint), and the keys not painted
// within half a second.
inline void typeKeys(benchmark::State &state, WrenTextView &view,
                     const std::function<void()> &beforeKey = {}, int pauseMs = 0)
{
    constexpr qint64 kPaintLimitNs = 500'000'000;
    const qsizetype before = view.storage().length();
    PaintWatch watch(view.viewport());
    QElapsedTimer clock;
    clock.start();
    std::vector<double> times, edits;
    int unpainted = 0;
    for (auto _ : state) {
        if (beforeKey)
            beforeKey();
        watch.painted = false;
        const qint64 start = watch.now();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        const qint64 edited = watch.now();
        if (waitForPaint(watch, clock, clock.nsecsElapsed(), kPaintLimitNs))
            times.push_back(double(watch.paintedAt - start) / 1e6);
        else
            ++unpainted;
        edits.push_back(double(edited - start) / 1e6);
        // The pass ends (the undo step closes) before the next key.
        QCoreApplication::processEvents();
        if (pauseMs > 0)
            lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(pauseMs));
    }
    state.counters["p50_ms"] = percentile(times, 0.50);
    state.counters["p99_ms"] = percentile(times, 0.99);
    state.counters["max_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
    state.counters["edit_p50_ms"] = percentile(edits, 0.50);
    state.counters["edit_p99_ms"] = percentile(edits, 0.99);
    state.counters["unpainted"] = unpainted;
    if (view.storage().length() != before + qsizetype(state.iterations()))
        state.SkipWithError("Not every key reached the text.");
}
