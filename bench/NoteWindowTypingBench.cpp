// Typing into the real note window: the note, its window controller and window as the program
// makes them (fake capture devices and engines), a text whose every character is stamped, the
// caret in the middle. Each key goes through the application to the focused text view and is
// timed to the end of the next paint of the view's viewport (the paint the key asked for).
// Reports the 50th and 99th percentile per key in milliseconds, the edit alone (key handled,
// before the paint), and the keys not painted within half a second.
//
// Arguments: the note's shape (paragraphs, one long paragraph with or without pictures, or 2,000
// list items); how keys are
// stamped: idle (the note's own stamping with no recording), while recording (a fake engine's
// clock), or not at all (the view without its note as delegate, so the figure is the view and its
// layout alone); and whether spelling is checked as the program's default has it.

#include "platform/text/TextLists.h"
#include "platform/text/TextStorage.h"
#include "platform/ui/ImageButton.h"
#include "support/FakeCaptureDevices.h"
#include "support/FakeEngineFactory.h"
#include "support/FakeUpdater.h"
#include "support/ImageFixtures.h"
#include "support/KeyTyping.h"
#include "support/NoteText.h"
#include "support/TestUserDefaults.h"
#include "window/DocumentWindow.h"

#include <memory>

namespace {

enum Shape {
    Paragraphs2000,
    Paragraphs20000,
    OneParagraph100k,
    OneParagraph1M,
    List2000,
    OneParagraph100kPictures,
    OneParagraph1MPictures
};
enum Stamping { Idle, Recording, Unstamped };

// A picture every so many characters, one of them a line or two before the caret.
constexpr qsizetype kCharactersPerPicture = 20'000;
constexpr qsizetype kPictureBeforeCaret = 100;

QString textOf(Shape shape)
{
    switch (shape) {
    case Paragraphs2000:
        return noteText(2000);
    case Paragraphs20000:
        return noteText(20000);
    case OneParagraph100k:
    case OneParagraph100kPictures:
        return longParagraph(100'000);
    case OneParagraph1M:
    case OneParagraph1MPictures:
        return longParagraph(1'000'000);
    case List2000:
        return listText(2000);
    }
    return {};
}

// The text with pictures in place of some of its characters.
lq::AttributedString withPictures(const QString &text)
{
    lq::TextAttributes picture;
    picture.attachment = lq::TextAttachment{
        lq::test::pngBytes(QColor(40, 90, 200), QSize(320, 180)), QStringLiteral("p.png"), {}};
    lq::AttributedString note;
    qsizetype from = 0;
    for (qsizetype at = (text.size() / 2 - kPictureBeforeCaret) % kCharactersPerPicture;
         at < text.size(); at += kCharactersPerPicture) {
        note.append(text.mid(from, at - from), {});
        note.append(QString(QChar::ObjectReplacementCharacter), picture);
        from = at + 1;
    }
    note.append(text.mid(from), {});
    return note;
}

void BM_TypeInNoteWindow(benchmark::State &state)
{
    useTemporaryFolders();
    const auto shape = Shape(state.range(0));
    const auto stamping = Stamping(state.range(1));
    lq::test::TestUserDefaults defaults;
    defaults->setBool(QStringLiteral("checkSpellingByDefault"), state.range(2) != 0);
    lq::test::FakeCaptureDevices devices;
    lq::test::FakeUpdater updater;
    lq::test::FakeEngineFactory engines;
    PrefsController preferences(PrefsController::Services{&devices, &updater});
    std::unique_ptr<MyDocument> document = MyDocument::create();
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
    const QString text = textOf(shape);
    if (shape == List2000) {
        lq::TextAttributes item;
        item.paragraphStyle =
            lq::text_lists::listItemStyle(std::nullopt, lq::text_lists::kBulletFormat);
        moment += loadStampedText(*document, lq::AttributedString(text, item));
    } else if (shape == OneParagraph100kPictures || shape == OneParagraph1MPictures) {
        moment += loadStampedText(*document, withPictures(text));
    } else {
        moment += loadStampedText(*document, text);
    }
    if (stamping == Unstamped)
        view->setDelegate(nullptr);
    putCaretInTheMiddle(*view);

    typeKeys(state, *view, [&] {
        if (stamping == Recording)
            engines.lastRecordingEngine->script.nowInterval = moment += kSecondsPerCharacter;
    });
    if (stamping == Recording)
        window.recordButton->click();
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
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeInNoteWindow)
    ->ArgsProduct({{OneParagraph1M}, {Idle, Recording, Unstamped}, {0}})
    ->Args({OneParagraph1M, Recording, 1})
    ->Args({OneParagraph1MPictures, Idle, 0})
    ->Args({OneParagraph1MPictures, Recording, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace
