/*
 * Checks how a recording stamps each character of a note's text with a session number and an
 * offset, and how slide stamps join the same time-ordered list. The fixture keeps its own copy of
 * the text in text. edit changes that copy only after recordKeyEventsForRange accepts the change
 * inside one undo group of the owner, so text and key stamps stay in step. owner.undo never
 * touches the fixture's text, so tests that undo set text back by hand before calling
 * expectConsistent. stampedText builds an idle note with undo registration switched off, so its
 * setup never lands on the undo stack.
 */
#include "model/WrenEvents.h"
#include "model/WrenRecordingTestSupport.h"
#include "support/FakePlaySession.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <set>

namespace {

using lq::test::FakePlaySession;

// A stamp reduced to its session number and offset, so whole lists of stamps compare with ==.
// Offsets are in the same seconds that clock.advance moves.
struct Moment
{
    int32_t session;
    double offset;
    bool operator==(const Moment &) const = default;
};

class StampingTest : public lq::test::RecordingTestBase
{
protected:
    // The recording reports to owner, whose undo manager and highlight list the tests inspect.
    StampingTest() { recording.setOwner(&owner); }

    // Records a text change as the document would, in one undo step.
    bool edit(uint32_t location, uint32_t length, const QString &replacement)
    {
        // Stays false if the recording refuses the change. The fixture's text is changed only on
        // acceptance, so a refused edit leaves both sides as they were.
        bool answered = false;
        owner.inUndoGroup(
            [&] { answered = recording.recordKeyEventsForRange(location, length, replacement); });
        if (answered)
            text.replace(location, length, replacement);
        return answered;
    }

    // Types each character on its own, a tenth of a second apart.
    void type(uint32_t location, const QString &characters)
    {
        for (qsizetype i = 0; i < characters.size(); ++i) {
            // The clock moves before each key, so typing "abc" from a fresh start stamps offsets
            // 0.1, 0.2 and 0.3.
            clock.advance(0.1);
            ASSERT_TRUE(edit(location + uint32_t(i), 0, characters.mid(i, 1)));
        }
    }

    // One entry per character, each at its position, each key stamp also in the time list.
    void expectConsistent()
    {
        const WrenEvents &events = recording.events();
        ASSERT_EQ(events.keyEvents().size(), size_t(text.size()));
        // Stamps are collected by address, so a key stamp counts only if that very object is in
        // the time-ordered list.
        std::set<const WrenTimeStamp *> chronological;
        for (const WrenTimeStampPtr &stamp : events.getEvents())
            chronological.insert(stamp.get());
        for (size_t i = 0; i < events.keyEvents().size(); ++i) {
            const WrenTimeStampPtr &stamp = events.keyEvents()[i];
            ASSERT_EQ(stamp->index(), i);
            // Empty stamps are not looked up; only stamped characters must appear in the time
            // list, each exactly once.
            if (!stamp->isEmpty()) {
                ASSERT_EQ(chronological.count(stamp.get()), 1u) << "character " << i;
            }
        }
    }

    std::vector<Moment> moments() const
    {
        std::vector<Moment> result;
        for (const WrenTimeStampPtr &stamp : recording.events().keyEvents())
            result.push_back({stamp->session(), stamp->offset()});
        return result;
    }

    // An idle note whose characters carry the moments given.
    void stampedText(const std::vector<Moment> &stamps)
    {
        // Registration is off so these setup stamps cannot be undone, and the tests' undo steps
        // reach only their own edits.
        owner.undo.disableUndoRegistration();
        for (const Moment &m : stamps) {
            // Each stamp takes the next character position, so {{0, 1.0}, {0, 2.0}} gives text
            // "xx" with stamps at indices 0 and 1.
            const auto index = uint32_t(text.size());
            recording.events().insertEvent(WrenTimeStamp::initWithKey(index, m.session, m.offset),
                                           false);
            text.append(QLatin1Char('x'));
        }
        owner.undo.enableUndoRegistration();
    }

    WrenRecording recording;
    QString text;
};

TEST_F(StampingTest, TypingWhileRecordingStampsEachCharacterNow)
{
    startRecording(recording);
    type(0, QStringLiteral("abc"));
    ASSERT_TRUE(edit(3, 0, QStringLiteral("de")));
    const auto &keys = recording.events().keyEvents();
    ASSERT_EQ(keys.size(), 5u);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i]->index(), i);
        EXPECT_EQ(keys[i]->session(), 0);
        if (i > 0) {
            EXPECT_LE(keys[i - 1]->offset(), keys[i]->offset());
        }
    }
    // The three typed keys advance 0.1 s each. "de" is entered with no clock step, so both of its
    // characters share the third key's 0.3.
    EXPECT_DOUBLE_EQ(keys[0]->offset(), 0.1);
    EXPECT_DOUBLE_EQ(keys[4]->offset(), 0.3);
}

// Until an engine whose media begin late writes its first sample, the session stands at its
// start, its clock too: what is typed meanwhile is stamped there, never after what is typed once
// the clock runs. With an engine whose media begin at the press, what is typed before its first
// report is stamped with the moment it was typed.
TEST_F(StampingTest, TypingBeforeTheEngineWritesIsStampedByWhenItsMediaBegin)
{
    // Row one: two keys typed 0.1 and 0.2 s after the press are pinned at 0.0. The report then
    // says the first sample is now, so the last keys read 0.1 and 0.2. Row two: the first keys
    // keep 0.1 and 0.2, and the first sample lies 1.0 s back at the press, so the last keys read
    // 1.0 + 0.1 = 1.1 and 1.2.
    const struct
    {
        const char *name;
        bool capturesFromStart;
        double firstSampleAgo; // at the report, a second after the press
        bool clockStandsBeforeReport;
        std::vector<Moment> moments;
    } rows[] = {
        {"media begin when writing begins",
         false,
         0.0,
         true,
         {{0, 0.0}, {0, 0.0}, {0, 0.1}, {0, 0.2}}},
        {"media begin at the press", true, 1.0, false, {{0, 0.1}, {0, 0.2}, {0, 1.1}, {0, 1.2}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        WrenRecording note;
        note.setOwner(&owner);
        note.setTempDir(folder.path());
        // The engine does not report at once, so the first two keys fall before any report.
        engines.lastRecordingEngine->script.reportsStartAtOnce = false;
        engines.lastRecordingEngine->script.capturesFromStart = row.capturesFromStart;
        ASSERT_TRUE(note.startSession(true, false));
        std::vector<Moment> moments;
        const auto typeKey = [&] {
            clock.advance(0.1);
            owner.inUndoGroup([&] {
                ASSERT_TRUE(
                    note.recordKeyEventsForRange(uint32_t(moments.size()), 0, QStringLiteral("x")));
            });
            const WrenTimeStampPtr &stamp = note.events().keyEvents()[moments.size()];
            moments.push_back({stamp->session(), stamp->offset()});
        };
        typeKey();
        typeKey();
        // 0.2 s of typing plus 0.8 puts the report one second after the press, the point
        // firstSampleAgo is measured from.
        clock.advance(0.8);
        ASSERT_TRUE(timers.fireNext());
        // Only where media begin when writing begins does the session clock stay at the epoch
        // until the report.
        EXPECT_EQ(note.session(0)->clockTime() == lq::clockEpoch(), row.clockStandsBeforeReport);
        engines.lastRecordingEngine->reportWritingStarted(row.firstSampleAgo);
        typeKey();
        typeKey();
        ASSERT_EQ(moments.size(), row.moments.size());
        for (size_t i = 0; i < moments.size(); ++i) {
            EXPECT_EQ(moments[i].session, row.moments[i].session);
            EXPECT_NEAR(moments[i].offset, row.moments[i].offset, 1e-9) << "key " << i;
        }
        // Each row uses its own note and temporary folder, so the second row starts with no
        // stamps.
        note.stopSession();
    }
}

TEST_F(StampingTest, IdleTypingTakesTheMomentBeforeIt)
{
    stampedText({{2, 12.5}});
    // With no recording, the inserted characters copy the moment of the character before them,
    // here session 2 at 12.5.
    ASSERT_TRUE(edit(1, 0, QStringLiteral("yz")));
    EXPECT_EQ(moments(), (std::vector<Moment>{{2, 12.5}, {2, 12.5}, {2, 12.5}}));
    // At position 0 there is no earlier character, so the new stamp is empty.
    ASSERT_TRUE(edit(0, 0, QStringLiteral("w")));
    EXPECT_TRUE(recording.events().keyEvents()[0]->isEmpty());
    expectConsistent();
}

TEST_F(StampingTest, IdleReplacementKeepsTheFirstMomentAndUndoesAsOne)
{
    stampedText({{0, 1.0}, {0, 2.0}, {0, 3.0}, {0, 4.0}, {0, 5.0}});
    const std::vector<Moment> before = moments();
    // Characters 1 to 3 (moments 2.0, 3.0, 4.0) become one "y" stamped with the first replaced
    // moment, 2.0. That leaves 1.0, 2.0, 5.0.
    ASSERT_TRUE(edit(1, 3, QStringLiteral("y")));
    EXPECT_EQ(moments(), (std::vector<Moment>{{0, 1.0}, {0, 2.0}, {0, 5.0}}));
    // count() covers every event, so the two dropped stamps must leave the time-ordered list as
    // well.
    EXPECT_EQ(recording.events().count(), 3u);
    expectConsistent();
    // One undo brings back all five stamps, because edit wrapped the whole change in a single undo
    // group.
    owner.undo.undo();
    EXPECT_EQ(moments(), before);
    EXPECT_EQ(recording.events().count(), 5u);
}

TEST_F(StampingTest, DeletionRemovesEveryStampOfTheRange)
{
    stampedText({{0, 1.0}, {0, 2.0}, {0, 3.0}, {0, 4.0}});
    ASSERT_TRUE(edit(1, 2, QString()));
    EXPECT_EQ(moments(), (std::vector<Moment>{{0, 1.0}, {0, 4.0}}));
    expectConsistent();
    owner.undo.undo();
    // Undo restores the stamps only, so the fixture's text is set back by hand for
    // expectConsistent to compare against four characters.
    text = QStringLiteral("xxxx");
    EXPECT_EQ(moments(), (std::vector<Moment>{{0, 1.0}, {0, 2.0}, {0, 3.0}, {0, 4.0}}));
    expectConsistent();
}

TEST_F(StampingTest, ReplacingInAnUnstampedTailWhileRecording)
{
    // A reopened note: five characters, only the first two stamped.
    stampedText({{0, 1.0}, {0, 2.0}});
    text = QStringLiteral("xxxxx");
    startRecording(recording);
    clock.advance(1.0);
    // Called directly, not through edit, so text keeps five characters while the recording knows
    // two stamps. The result fills index 2 with an empty stamp and stamps index 3 at the clock's
    // 1.0 s.
    ASSERT_TRUE(recording.recordKeyEventsForRange(3, 1, QStringLiteral("y")));
    const auto &keys = recording.events().keyEvents();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[2]->isEmpty());
    EXPECT_EQ(keys[3]->session(), 0);
    EXPECT_DOUBLE_EQ(keys[3]->offset(), 1.0);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i]->index(), i);
    // Idle again: a replacement past the stamped end gets an empty stamp.
    recording.setRecording(false);
    // Recording off and no current session (-1) put the note back under idle handling.
    recording.setCurrentSession(-1);
    ASSERT_TRUE(recording.recordKeyEventsForRange(5, 1, QStringLiteral("z")));
    EXPECT_TRUE(recording.events().keyEvents().back()->isEmpty());
    EXPECT_EQ(recording.events().keyEvents().back()->index(), 5u);
}

TEST_F(StampingTest, SessionStoppingMidEditStampsTheRestAsIdle)
{
    lq::test::LogCapture log;
    auto session = startRecording(recording);
    auto engine = std::make_shared<lq::test::FakeRecSession>();
    engine->script.nowInterval = 1.0; // the engine's time stands still
    session->setRecSession(engine);
    type(0, QStringLiteral("ab"));
    // Eleven seconds pass on the test clock while the engine's time does not move.
    clock.advance(11.0);
    ASSERT_TRUE(edit(2, 0, QStringLiteral("cd")));
    const auto &keys = recording.events().keyEvents();
    ASSERT_EQ(keys.size(), 4u);
    // The two later characters carry character 1's session and offset, the way idle typing copies
    // the moment before it.
    for (size_t i : {2, 3}) {
        EXPECT_EQ(keys[i]->session(), keys[1]->session());
        EXPECT_EQ(keys[i]->offset(), keys[1]->offset());
    }
    expectConsistent();
    // The engine is detached and queued events are run, so work pending for it finishes inside
    // this test.
    session->setRecSession(nullptr);
    QCoreApplication::processEvents();
}

TEST_F(StampingTest, PlayingWithoutACurrentSessionChangesNothing)
{
    stampedText({{0, 1.0}});
    recording.setPlaying(true);
    // While playing without a current session, text changes and slide changes are both refused,
    // and nothing is registered for undo.
    EXPECT_FALSE(edit(0, 1, QStringLiteral("ab")));
    EXPECT_FALSE(recording.recordSlideEventForSlide(2));
    EXPECT_EQ(moments(), (std::vector<Moment>{{0, 1.0}}));
    EXPECT_FALSE(owner.undo.canUndo());
    recording.setPlaying(false);
    // Not playing and still no current session: slides are refused here too.
    EXPECT_FALSE(recording.recordSlideEventForSlide(2));
}

TEST_F(StampingTest, SlideStampsGoInTimeOrderEvenWhenTheClockRestarts)
{
    auto session = startRecording(recording);
    clock.advance(5.0);
    ASSERT_TRUE(recording.recordSlideEventForSlide(2));
    // The engine begins writing: the session's time starts again from 0.
    recording.didStartRecordingToOutputFile(QUrl(), 0.0);
    clock.advance(0.5);
    // Slide 3 lands at 0.5 s on the restarted clock, before slide 2 at 5.0 s. Slide 4 at 0.5 + 6.0
    // = 6.5 s comes last, giving the order 3, 2, 4.
    ASSERT_TRUE(recording.recordSlideEventForSlide(3));
    clock.advance(6.0);
    ASSERT_TRUE(recording.recordSlideEventForSlide(4));
    std::vector<uint32_t> slides;
    for (const WrenTimeStampPtr &stamp : recording.events().getEvents())
        slides.push_back(stamp->index());
    EXPECT_EQ(slides, (std::vector<uint32_t>{3, 2, 4}));
    EXPECT_EQ(recording.events().lastSlideEvent()->index(), 4u);
}

TEST_F(StampingTest, SlideWhilePlayingRearmsTheNextStampTimer)
{
    owner.inUndoGroup([&] { addSessionWithMedia(recording, 60.0, false); });
    stampedText({{0, 10.0}, {0, 20.0}});
    // 25% of the 60 s media is 15 s, between the key stamps at 10 and 20 s.
    recording.jumpToPercentage(25.0f);
    // The idle jump highlights the character typed last before 15 s.
    EXPECT_EQ(owner.highlighted, QList<uint32_t>{0});
    owner.highlighted.clear();
    FakePlaySession *player = engines.lastPlaybackEngine;
    ASSERT_NE(player, nullptr);
    player->script.currentTime = 15.0;
    ASSERT_TRUE(recording.startPlayback());

    // Recorded at the player's 15 s, the slide sits between the two key stamps in the time list.
    ASSERT_TRUE(recording.recordSlideEventForSlide(7));
    const auto &events = recording.events().getEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]->type(), WrenTimeStampTypeSlide);
    // The next stamp after 15 s is the key at 20 s, so the timer is armed for 20 - 15 = 5 s.
    EXPECT_EQ(recording.playbackTimers().armedInterval(), 5.0);
    // Firing reaches the key at 20 s, which highlights character 1.
    fireUntil([&] { return !owner.highlighted.isEmpty(); });
    EXPECT_EQ(owner.highlighted, QList<uint32_t>{1});

    // A text change while playing re-arms from the current position too.
    player->script.currentTime = 12.0;
    ASSERT_TRUE(edit(2, 0, QStringLiteral("q")));
    // A key typed while playing is stamped with the player's current time.
    EXPECT_EQ(recording.events().keyEvents()[2]->offset(), 12.0);
    EXPECT_EQ(recording.playbackTimers().armedInterval(), 3.0); // the slide at 15 s
    recording.stopPlayback();
    // Stopping playback disarms the stamp timer and halts the position timer.
    EXPECT_FALSE(recording.playbackTimers().armedInterval());
    EXPECT_FALSE(recording.playbackTimers().positionTimerRuns());
}

TEST_F(StampingTest, LastCharBeforeNow)
{
    auto session = startRecording(recording);
    // With nothing typed yet, the answer is empty.
    EXPECT_FALSE(recording.lastCharBeforeNow());
    type(0, QStringLiteral("ab"));
    clock.advance(1.0);
    // One second after typing "ab", the last character before now is index 1.
    EXPECT_EQ(recording.lastCharBeforeNow(), 1u);
    recording.setCurrentSession(-1);
    // Clearing the current session makes the answer empty again.
    EXPECT_FALSE(recording.lastCharBeforeNow());
}

// Types a paragraph while recording, replaces, deletes, then undoes and redoes every step,
// checking the store after each one.
TEST_F(StampingTest, UndoAndRedoWalkKeepsOneStampPerCharacter)
{
    startRecording(recording);
    // Entry 0 holds the state before any step; entry i holds the state after step i.
    std::vector<QString> texts{text};
    std::vector<std::vector<Moment>> states{moments()};
    // Each step is checked, then its text and stamps are saved for comparison during the walk back
    // and forth.
    const auto step = [&](auto &&change) {
        SCOPED_TRACE(testing::Message() << "step " << states.size());
        change();
        expectConsistent();
        texts.push_back(text);
        states.push_back(moments());
    };
    const QString paragraph =
        QStringLiteral("Notes taken while the lecture runs, every letter stamped.");
    const auto typeSteps = [&](const QString &characters) {
        // Every character is a step of its own, so each one needs its own undo.
        for (const QChar c : characters)
            step([&] { type(uint32_t(text.size()), QString(c)); });
    };
    typeSteps(paragraph);
    step([&] {
        clock.advance(1.0);
        // Replaces "taken" (positions 6 to 10) with "written down".
        ASSERT_TRUE(edit(6, 5, QStringLiteral("written down")));
    });
    step([&] {
        clock.advance(1.0);
        ASSERT_TRUE(edit(20, 9, QStringLiteral("-")));
    });
    step([&] { ASSERT_TRUE(edit(0, 6, QString())); });
    typeSteps(QStringLiteral(" End"));
    // The last step runs idle, so the walk also undoes an idle replacement.
    recording.setRecording(false);
    recording.setCurrentSession(-1);
    step([&] { ASSERT_TRUE(edit(3, 2, QStringLiteral("XYZ"))); });

    // Undoing step i must give back the state saved after step i - 1. The text is set by hand
    // because undo does not reach it.
    for (size_t i = states.size() - 1; i > 0; --i) {
        owner.undo.undo();
        text = texts[i - 1];
        expectConsistent();
        ASSERT_EQ(moments(), states[i - 1]) << "after undoing step " << i;
    }
    // After as many undos as there are steps, nothing is left to undo.
    EXPECT_FALSE(owner.undo.canUndo());
    // Redo replays the steps forward and must reproduce each saved state exactly.
    for (size_t i = 1; i < states.size(); ++i) {
        owner.undo.redo();
        text = texts[i];
        expectConsistent();
        ASSERT_EQ(moments(), states[i]) << "after redoing step " << i;
    }
}

} // namespace
