// Typing into the real note window: the note, its window controller and window as the program
// makes them (fake capture devices and engines), a text whose every character is stamped, the
// caret in the middle. Each key goes through the application to the focused text view and is
// timed to the end of the next paint of the view's viewport (the paint the key asked for).
// Reports the 50th and 99th percentile per key in milliseconds, the edit alone (key handled,
// before the paint), and the keys not painted within half a second.
//
// Arguments: the note's shape (paragraphs, one long paragraph with or without pictures, 2,000
// list items, or a reopened note typed in interleaved sessions); how keys are stamped: idle (the
// note's own stamping with no recording), while recording (a fake engine's clock), or not at all
// (the view without its note as delegate, so the figure is the view and its layout alone); and
// whether spelling is checked as the program's default has it (typing begins once the dictionary
// is loaded, as in a program that has been running a while).
//
// BM_TypingGoals types into the five shapes of the goals, spelling on, while recording;
// bench/typing-goals.sh runs it several times, quiet and beside stress-ng, with the spread.

#include "document/SpellHighlighter.h"
#include "platform/text/TextStorage.h"
#include "platform/ui/ImageButton.h"
#include "support/FakeCaptureDevices.h"
#include "support/FakeEngineFactory.h"
#include "support/FakeUpdater.h"
#include "support/KeyTyping.h"
#include "support/NoteShapes.h"
#include "support/TestUserDefaults.h"
#include "window/DocumentWindow.h"

#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

enum Stamping { Idle, Recording, Unstamped };

// The pause between keys of a typist at about 25 keys a second, in milliseconds.
constexpr int kTypistPauseMs = 40;

const char *nameOf(NoteShape shape)
{
    switch (shape) {
    case Paragraphs2000:
        return "10^5 in 2,000 paragraphs";
    case Paragraphs20000:
        return "10^6 in 20,000 paragraphs";
    case OneParagraph100k:
        return "one paragraph of 10^5";
    case OneParagraph1M:
        return "one paragraph of 10^6";
    case List2000:
        return "2,000 list items";
    case OneParagraph100kPictures:
        return "one paragraph of 10^5 with pictures";
    case OneParagraph1MPictures:
        return "one paragraph of 10^6 with pictures";
    case ReopenedInterleaved20000:
        return "reopened, 20,000 paragraphs of interleaved sessions";
    }
    return "";
}

// Types into the note's window in that shape, a pause of pauseMs between keys.
void typeIntoNoteWindow(benchmark::State &state, NoteShape shape, Stamping stamping, bool spelling,
                        int pauseMs)
{
    useTemporaryFolders();
    state.SetLabel(nameOf(shape));
    lq::test::TestUserDefaults defaults;
    defaults->setBool(QStringLiteral("checkSpellingByDefault"), spelling);
    lq::test::FakeCaptureDevices devices;
    lq::test::FakeUpdater updater;
    lq::test::FakeEngineFactory engines;
    PrefsController preferences(PrefsController::Services{&devices, &updater});
    QTemporaryDir folder;
    double written = 0;
    std::unique_ptr<MyDocument> document = shape == ReopenedInterleaved20000
                                               ? reopenedInterleavedNote(folder.path(), &written)
                                               : MyDocument::create();
    if (!document) {
        state.SkipWithError("The interleaved note could not be saved and opened again.");
        return;
    }
    RecordingController *controller = openNoteWindow(state, *document, preferences);
    if (!controller)
        return;
    DocumentWindow &window = controller->window();
    WrenTextView *view = document->textView();

    double moment = 1.0;
    if (stamping == Recording) {
        controller->setAudioState(1);
        controller->setVideoState(0);
        engines.lastRecordingEngine->script.nowInterval = moment;
        window.recordButton->click();
        if (!document->recording) {
            state.SkipWithError("The note did not start recording.");
            return;
        }
    }
    moment += shape == ReopenedInterleaved20000 ? written : loadStampedNote(*document, shape);
    if (stamping == Unstamped)
        view->setDelegate(nullptr);
    if (spelling && !lq::runEventLoopUntil([] { return !SpellChecker::shared().isLoading(); },
                                           std::chrono::seconds(30))) {
        state.SkipWithError("The spelling dictionary did not load.");
        return;
    }
    putCaretInTheMiddle(*view);

    typeKeys(
        state, *view,
        [&] {
            if (stamping == Recording)
                engines.lastRecordingEngine->script.nowInterval = moment += kSecondsPerCharacter;
        },
        pauseMs);
    if (stamping == Recording)
        window.recordButton->click();
}

// Keys one after the other, with no pause.
void BM_TypeInNoteWindow(benchmark::State &state)
{
    typeIntoNoteWindow(state, NoteShape(state.range(0)), Stamping(state.range(1)),
                       state.range(2) != 0, 0);
}

BENCHMARK(BM_TypeInNoteWindow)
    ->ArgsProduct({{Paragraphs2000, Paragraphs20000, OneParagraph100k, List2000},
                   {Idle, Recording, Unstamped},
                   {0}})
    ->Args({Paragraphs2000, Recording, 1})
    ->Args({Paragraphs20000, Recording, 1})
    ->Args({OneParagraph100k, Recording, 1})
    ->Args({OneParagraph100kPictures, Idle, 0})
    ->Args({OneParagraph100kPictures, Recording, 1})
    ->Args({ReopenedInterleaved20000, Idle, 0})
    ->Args({ReopenedInterleaved20000, Recording, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInNoteWindow)
    ->ArgsProduct({{OneParagraph1M}, {Idle, Recording, Unstamped}, {0}})
    ->Args({OneParagraph1M, Recording, 1})
    ->Args({OneParagraph1MPictures, Idle, 0})
    ->Args({OneParagraph1MPictures, Recording, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// The goals: the five shapes, spelling on, while recording, the keys as a typist's (the program
// sleeps between them, as between a person's keys), or one after the other (argument 0).
void BM_TypingGoals(benchmark::State &state)
{
    typeIntoNoteWindow(state, NoteShape(state.range(0)), Recording, true, int(state.range(1)));
}

BENCHMARK(BM_TypingGoals)
    ->ArgsProduct({{Paragraphs2000, Paragraphs20000, OneParagraph100k, OneParagraph100kPictures,
                    ReopenedInterleaved20000},
                   {kTypistPauseMs, 0}})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace
