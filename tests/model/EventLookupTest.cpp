// The event store's look-ups against a plain implementation of the scans they stand for, after
// every step of hand-written and random sequences of changes, in chronological lists in time
// order and out of it: takes stored out of order, slide stamps between them, typing and removals
// undone and redone, reopened archives, stamps held twice or by two stores.

#include "WrenEventsTestSupport.h"
#include "model/ModelArchiveClasses.h"
#include "model/WrenEvents.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace {

// The chronological list as straightforward scans keep and read it.
class ScanTimeline
{
public:
    std::vector<WrenTimeStampPtr> stamps;

    void append(const WrenTimeStampPtr &s) { stamps.push_back(s); }

    void insert(const WrenTimeStampPtr &s)
    {
        size_t i = 0;
        while (i < stamps.size() &&
               (stamps[i]->session() < s->session() ||
                (stamps[i]->session() == s->session() && stamps[i]->offset() <= s->offset())))
            ++i;
        stamps.insert(stamps.begin() + static_cast<std::ptrdiff_t>(i), s);
    }

    void removeLast(const WrenTimeStampPtr &s)
    {
        for (size_t i = stamps.size(); i-- > 0;) {
            if (stamps[i] == s) {
                stamps.erase(stamps.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }

    std::optional<size_t> indexOf(const WrenTimeStampPtr &s) const
    {
        for (size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i] == s)
                return i;
        }
        return std::nullopt;
    }

    WrenTimeStampPtr walkBack(size_t from, int32_t type) const
    {
        for (size_t i = from; i-- > 0;) {
            if (type < 0 || stamps[i]->type() == type)
                return stamps[i];
        }
        return nullptr;
    }

    WrenTimeStampPtr lastBeforeOffset(double x, int32_t k, int32_t type) const
    {
        size_t p = 0;
        while (p < stamps.size() && !(stamps[p]->session() > k ||
                                      (stamps[p]->session() == k && stamps[p]->offset() > x)))
            ++p;
        if (type == WrenTimeStampTypeSlide && p < stamps.size() &&
            stamps[p]->type() == WrenTimeStampTypeSlide && stamps[p]->session() == k &&
            x >= stamps[p]->offset() - 0.01)
            return stamps[p];
        return walkBack(p, type);
    }

    WrenTimeStampPtr lastBeforeEvent(const WrenTimeStampPtr &s, int32_t type) const
    {
        const std::optional<size_t> position = indexOf(s);
        return position ? walkBack(*position, type) : nullptr;
    }

    std::optional<size_t> firstLaterThan(int32_t k, double x) const
    {
        for (size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i]->session() > k || (stamps[i]->session() == k && stamps[i]->offset() > x))
                return i;
        }
        return std::nullopt;
    }

    std::optional<size_t> lastEarlierThan(int32_t k, double x) const
    {
        for (size_t i = stamps.size(); i-- > 0;) {
            if (stamps[i]->session() < k || (stamps[i]->session() == k && stamps[i]->offset() < x))
                return i;
        }
        return std::nullopt;
    }

    std::vector<WrenTimeStampPtr> slides() const
    {
        std::vector<WrenTimeStampPtr> found;
        std::copy_if(stamps.begin(), stamps.end(), std::back_inserter(found),
                     [](const WrenTimeStampPtr &s) { return s->type() == WrenTimeStampTypeSlide; });
        return found;
    }

    bool isOrdered() const
    {
        for (size_t i = 1; i < stamps.size(); ++i) {
            const WrenTimeStamp &a = *stamps[i - 1];
            const WrenTimeStamp &b = *stamps[i];
            if (!(a.session() < b.session() ||
                  (a.session() == b.session() && a.offset() <= b.offset())))
                return false;
        }
        return true;
    }
};

const int32_t kTypes[] = {-1, WrenTimeStampTypeKey, WrenTimeStampTypeSlide, 3};
const double kNudges[] = {0.0, -0.005, 0.005, -0.01, -0.02, 0.02};

// The look-ups of store against those of scan: for each probe stamp, the look-ups by it, and by
// moments at and around its own, of every type; and the look-ups of the whole list.
void compareLookUpsAt(const WrenEvents &store, const ScanTimeline &scan,
                      const std::vector<WrenTimeStampPtr> &probes)
{
    const EventTimeline &events = store.getEvents();
    for (const WrenTimeStampPtr &s : probes) {
        ASSERT_EQ(store.indexOfEvent(s), scan.indexOf(s)) << s->description().toStdString();
        for (const int32_t type : kTypes) {
            ASSERT_EQ(store.lastEventBeforeEvent(s, type), scan.lastBeforeEvent(s, type))
                << s->description().toStdString() << " type " << type;
        }
        for (const double nudge : kNudges) {
            const int32_t k = s->session();
            const double x = s->offset() + nudge;
            for (const int32_t type : kTypes) {
                ASSERT_EQ(store.lastEventBeforeOffset(x, k, type),
                          scan.lastBeforeOffset(x, k, type))
                    << "session " << k << " offset " << x << " type " << type;
            }
            ASSERT_EQ(events.firstLaterThan(k, x), scan.firstLaterThan(k, x));
            ASSERT_EQ(events.lastEarlierThan(k, x), scan.lastEarlierThan(k, x));
        }
    }
    const WrenTimeStampPtr lastKey = scan.walkBack(scan.stamps.size(), WrenTimeStampTypeKey);
    ASSERT_EQ(store.lastKeyEvent(), store.keyEvents().empty() ? nullptr : lastKey);
    ASSERT_EQ(store.lastSlideEvent(), scan.walkBack(scan.stamps.size(), WrenTimeStampTypeSlide));
    ASSERT_EQ(events.slideStamps(), scan.slides());
}

// The per-character list is numbered by place, and each of its stamps is in the scan's list.
void checkKeyEvents(const WrenEvents &store, const ScanTimeline &scan)
{
    const WrenEvents::CharacterList &keys = store.keyEvents();
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(keys[i]->index(), i);
        if (!keys[i]->isEmpty()) {
            ASSERT_TRUE(scan.indexOf(keys[i])) << i;
        }
    }
}

class RandomChanges
{
public:
    // An orderly run makes no change that puts the chronological list out of order. The store
    // starts with as many recorded stamps as given, in time order or with their sessions
    // interleaved (as an archive can hold them).
    RandomChanges(unsigned seed, bool orderly, size_t recorded = 0, bool interleaved = false)
        : m_random(seed), m_orderly(orderly)
    {
        std::vector<std::pair<int32_t, double>> moments(recorded);
        for (auto &moment : moments)
            moment = {gridSession(), gridOffset()};
        std::sort(moments.begin(), moments.end(), [interleaved](const auto &a, const auto &b) {
            return interleaved ? std::pair(a.second, a.first) < std::pair(b.second, b.first)
                               : a < b;
        });
        for (const auto &[session, offset] : moments) {
            const WrenTimeStampPtr s =
                makeStamp(static_cast<uint32_t>(m_store.keyEvents().size()), session, offset);
            m_store.addEvent(s, false);
            m_scan.append(s);
        }
    }

    void run(int changes)
    {
        for (int i = 0; i < changes; ++i) {
            change();
            ASSERT_EQ(stateOf(m_store.getEvents()), stateOf(m_scan.stamps)) << "after change " << i;
            checkKeyEvents(m_store, m_scan);
            (m_scan.isOrdered() ? m_orderedChecks : m_unorderedChecks) += 1;
            compareLookUps();
            if (testing::Test::HasFailure())
                return;
        }
    }

    int orderedChecks() const { return m_orderedChecks; }
    int unorderedChecks() const { return m_unorderedChecks; }

private:
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    int32_t gridSession() { return pick(3); }
    double gridOffset() { return 0.5 * pick(11); }

    WrenTimeStampPtr makeStamp(uint32_t characterIndex, int32_t session, double offset)
    {
        return chance(0.3) ? WrenTimeStamp::initWithSlide(1 + pick(4), session, offset)
                           : WrenTimeStamp::initWithKey(characterIndex, session, offset);
    }

    WrenTimeStampPtr randomEvent()
    {
        if (m_scan.stamps.empty())
            return nullptr;
        return m_scan.stamps[static_cast<size_t>(pick(static_cast<int>(m_scan.stamps.size())))];
    }

    uint32_t randomCharacter(int beyond)
    {
        return static_cast<uint32_t>(pick(static_cast<int>(m_store.keyEvents().size()) + beyond));
    }

    void change()
    {
        switch (pick(12)) {
        case 0:
        case 1: { // recording: the latest moment, now and then an earlier one
            int32_t session = m_scan.stamps.empty() ? 0 : m_scan.stamps.back()->session();
            double offset = m_scan.stamps.empty() ? 0.0 : m_scan.stamps.back()->offset();
            if (!m_orderly && chance(0.1)) {
                session = gridSession();
                offset = gridOffset();
            } else if (chance(0.1)) {
                ++session;
                offset = 0.0;
            } else {
                offset += 0.5 * pick(2);
            }
            const WrenTimeStampPtr s = makeStamp(randomCharacter(3), session, offset);
            m_store.addEvent(s, false);
            m_scan.append(s);
            break;
        }
        case 2:
        case 3: { // edits during playback
            const WrenTimeStampPtr s = makeStamp(randomCharacter(3), gridSession(), gridOffset());
            m_store.insertEvent(s, false);
            m_scan.insert(s);
            break;
        }
        case 4: { // typing over a character
            const uint32_t index = randomCharacter(2);
            const WrenTimeStampPtr s =
                WrenTimeStamp::initWithKey(index, gridSession(), gridOffset());
            if (index < m_store.keyEvents().size() && !m_store.keyEvents()[index]->isEmpty())
                m_scan.removeLast(m_store.keyEvents()[index]);
            m_store.insertEvent(s, true);
            m_scan.insert(s);
            break;
        }
        case 5:
            if (const WrenTimeStampPtr s = randomEvent()) {
                m_store.removeEvent(s);
                m_scan.removeLast(s);
            }
            break;
        case 6:
            if (!m_store.keyEvents().empty()) {
                const uint32_t index = randomCharacter(0);
                if (!m_store.keyEvents()[index]->isEmpty())
                    m_scan.removeLast(m_store.keyEvents()[index]);
                m_store.removeEventForCharacter(index);
            }
            break;
        case 7: {
            const uint32_t index = randomCharacter(2);
            const bool replace = chance(0.5);
            if (replace && index < m_store.keyEvents().size() &&
                !m_store.keyEvents()[index]->isEmpty())
                m_scan.removeLast(m_store.keyEvents()[index]);
            m_store.addNullChar(index, replace);
            break;
        }
        case 8: // timing changed behind the store's back
            if (const WrenTimeStampPtr s = randomEvent(); s && !m_orderly) {
                if (chance(0.1))
                    s->setOffset(std::numeric_limits<double>::quiet_NaN());
                else if (chance(0.5))
                    s->setOffset(gridOffset());
                else
                    s->setSession(gridSession());
            }
            break;
        case 9:
            if (chance(0.2))
                m_store.resetEventsToFirstSessionWithSessionLengths(QList<double>(50, 1000.0));
            else
                m_store.insertSession(gridSession(), 6.0);
            break;
        case 10: // replacing a selection, at times long enough to be taken out in one pass
            replaceSelection();
            break;
        case 11:
            if (!m_orderly)
                holdSlideTwice();
            break;
        }
    }

    // A slide stamp appended a second time, or one that another store holds too.
    void holdSlideTwice()
    {
        const std::vector<WrenTimeStampPtr> slides = m_scan.slides();
        if (!slides.empty() && chance(0.3)) {
            m_other.addEvent(slides[size_t(pick(int(slides.size())))], false);
            return;
        }
        WrenTimeStampPtr s;
        if (!slides.empty() && chance(0.5)) {
            s = slides[size_t(pick(int(slides.size())))];
        } else {
            s = WrenTimeStamp::initWithSlide(1, gridSession(), gridOffset());
            m_other.addEvent(s, false);
        }
        m_store.addEvent(s, false);
        m_scan.append(s);
    }

    void replaceSelection()
    {
        const WrenEvents::CharacterList &keys = m_store.keyEvents();
        const uint32_t location = randomCharacter(1);
        const auto oldLength = std::min(static_cast<uint32_t>(pick(24)),
                                        static_cast<uint32_t>(keys.size()) - location);
        WrenEvents::StampList entries;
        for (int i = pick(4); i-- > 0;) {
            const auto index = static_cast<uint32_t>(location + entries.size());
            entries.push_back(chance(0.2)
                                  ? WrenTimeStamp::emptyKey(index)
                                  : WrenTimeStamp::initWithKey(index, gridSession(), gridOffset()));
        }
        for (uint32_t i = location; i < location + oldLength; ++i) {
            if (!keys[i]->isEmpty())
                m_scan.removeLast(keys[i]);
        }
        for (const WrenTimeStampPtr &entry : entries) {
            if (!entry->isEmpty())
                m_scan.insert(entry);
        }
        m_store.replaceCharacters(location, oldLength, entries);
    }

    void compareLookUps()
    {
        std::vector<WrenTimeStampPtr> probes;
        for (int i = 0; i < 3; ++i) {
            if (const WrenTimeStampPtr s = randomEvent())
                probes.push_back(s);
        }
        // A moment that no stamp has, a stamp that no list holds, and one the other store holds.
        probes.push_back(WrenTimeStamp::initWithKey(0, gridSession(), gridOffset()));
        if (const size_t held = m_other.count(); held > 0)
            probes.push_back(m_other.getEvent(size_t(pick(int(held)))));
        compareLookUpsAt(m_store, m_scan, probes);
    }

    std::mt19937 m_random;
    bool m_orderly;
    WrenEvents m_store;
    WrenEvents m_other; // holds some of the store's slide stamps too
    ScanTimeline m_scan;
    int m_orderedChecks = 0;
    int m_unorderedChecks = 0;
};

// One step of a hand-written sequence, as recording, playback and editing make them: each one
// undo step.
struct Step
{
    enum Kind {
        Take,            // count key stamps recorded from offset on, typed from character at on
        Slide,           // a slide change recorded at the moment, in time order
        Type,            // a character typed at character at, stamped at the moment in time order
        RemoveCharacter, // the character at at deleted
        RemoveStamp,     // the stamp at position at of the chronological list removed
        NewSession,      // a session made room for before session
        Undo,
        Redo,
        Reopen, // the store archived and read back
    };
    Kind kind;
    int32_t session = 0;
    double offset = 0.0;
    uint32_t at = 0;
    int count = 1;
    double spacing = 0.1; // between the stamps of a take
};

// What a step did to the chronological list, as the scan repeats it.
struct ListChange
{
    enum Kind { Append, Insert, Remove };
    Kind kind;
    WrenTimeStampPtr stamp;
};
using ListChanges = std::vector<ListChange>;

// What undoing changes does: each taken back in turn, the last first; the store puts a removed
// stamp back at its place in time.
ListChanges undoing(const ListChanges &changes)
{
    ListChanges undone;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        undone.push_back(
            {it->kind == ListChange::Remove ? ListChange::Insert : ListChange::Remove, it->stamp});
    return undone;
}

// Runs steps on a store with an undo manager, the scan repeating what each did to the list, and
// compares every look-up after every step.
class StepRunner
{
public:
    StepRunner()
    {
        m_undo.setGroupsByEvent(false);
        m_store->setUm(&m_undo);
    }

    void run(const std::vector<Step> &steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            if (steps[i].kind == Step::Undo || steps[i].kind == Step::Redo) {
                undoOrRedo(steps[i].kind == Step::Undo);
            } else if (steps[i].kind == Step::Reopen) {
                reopen();
            } else {
                m_undo.beginUndoGrouping();
                const ListChanges changes = change(steps[i]);
                m_undo.endUndoGrouping();
                replay(changes);
                m_done.push_back(changes);
                m_undone.clear();
            }
            compareAll();
            if (testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    ListChanges change(const Step &step)
    {
        WrenEvents &store = *m_store;
        switch (step.kind) {
        case Step::Take: {
            ListChanges changes;
            for (int i = 0; i < step.count; ++i) {
                const WrenTimeStampPtr s = WrenTimeStamp::initWithKey(
                    step.at + uint32_t(i), step.session, step.offset + i * step.spacing);
                store.addEvent(s, false);
                changes.push_back({ListChange::Append, s});
            }
            return changes;
        }
        case Step::Slide: {
            const WrenTimeStampPtr s = WrenTimeStamp::initWithSlide(2, step.session, step.offset);
            store.insertEvent(s, false);
            return {{ListChange::Insert, s}};
        }
        case Step::Type: {
            const WrenTimeStampPtr s =
                WrenTimeStamp::initWithKey(step.at, step.session, step.offset);
            store.insertEvent(s, false);
            return {{ListChange::Insert, s}};
        }
        case Step::RemoveCharacter: {
            const WrenTimeStampPtr s = store.keyEvents()[step.at];
            store.removeEventForCharacter(step.at);
            return s->isEmpty() ? ListChanges() : ListChanges{{ListChange::Remove, s}};
        }
        case Step::RemoveStamp: {
            const WrenTimeStampPtr s = store.getEvent(step.at);
            store.removeEvent(s);
            return {{ListChange::Remove, s}};
        }
        case Step::NewSession:
            store.insertSession(step.session, 5.0);
            return {};
        case Step::Undo:
        case Step::Redo:
        case Step::Reopen:
            break;
        }
        return {};
    }

    void replay(const ListChanges &changes)
    {
        for (const ListChange &c : changes) {
            if (c.kind == ListChange::Append)
                m_scan.append(c.stamp);
            else if (c.kind == ListChange::Insert)
                m_scan.insert(c.stamp);
            else
                m_scan.removeLast(c.stamp);
        }
    }

    void undoOrRedo(bool undo)
    {
        std::vector<ListChanges> &from = undo ? m_done : m_undone;
        ASSERT_FALSE(from.empty());
        const ListChanges changes = undoing(from.back());
        from.pop_back();
        undo ? m_undo.undo() : m_undo.redo();
        replay(changes);
        (undo ? m_undone : m_done).push_back(changes);
    }

    void reopen()
    {
        registerModelArchiveClasses();
        const QByteArray bytes = lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(m_store));
        m_store =
            lq::KeyedUnarchiver::unarchiveObject<WrenEvents>(bytes, registerModelArchiveClasses());
        ASSERT_TRUE(m_store);
        m_store->setUm(&m_undo);
        const std::vector<WrenTimeStampPtr> stored = m_scan.stamps;
        m_scan.stamps = m_store->getEvents().toVector();
        ASSERT_EQ(m_scan.stamps.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            ASSERT_EQ(m_scan.stamps[i]->session(), stored[i]->session()) << i;
            ASSERT_EQ(m_scan.stamps[i]->offset(), stored[i]->offset()) << i;
        }
        m_done.clear();
        m_undone.clear();
    }

    // Every look-up by each of about 40 stamps spread over the list, and by one it does not hold.
    void compareAll()
    {
        ASSERT_EQ(stateOf(m_store->getEvents()), stateOf(m_scan.stamps));
        checkKeyEvents(*m_store, m_scan);
        std::vector<WrenTimeStampPtr> probes;
        const size_t stride = std::max<size_t>(1, m_scan.stamps.size() / 40);
        for (size_t i = 0; i < m_scan.stamps.size(); i += stride)
            probes.push_back(m_scan.stamps[i]);
        if (!m_scan.stamps.empty())
            probes.push_back(m_scan.stamps.back());
        probes.push_back(WrenTimeStamp::initWithKey(0, 1, 0.05));
        compareLookUpsAt(*m_store, m_scan, probes);
    }

    lq::UndoManager m_undo;
    std::shared_ptr<WrenEvents> m_store = std::make_shared<WrenEvents>();
    ScanTimeline m_scan;
    std::vector<ListChanges> m_done;
    std::vector<ListChanges> m_undone;
};

struct Sequence
{
    std::string name;
    std::vector<Step> steps;
};

TEST(EventLookupTest, HandWrittenSequencesAnswerWhatTheScansAnswer)
{
    const Sequence sequences[] = {
        {"a later take stored above the first, reopened, typed into, edited and undone",
         {
             {Step::Take, 1, 0.0, 0, 400},
             {Step::Take, 0, 0.0, 400, 400},
             {Step::Reopen},
             {Step::Type, 2, 0.5, 200},
             {Step::Type, 0, 20.05, 600},
             {Step::Undo},
             {Step::Redo},
             {Step::RemoveCharacter, 0, 0.0, 100},
             {Step::Undo},
             {Step::Slide, 1, 5.0},
             {Step::RemoveStamp, 0, 0.0, 399},
             {Step::Undo},
             {Step::Undo},
             {Step::Reopen},
             {Step::RemoveStamp, 0, 0.0, 0},
         }},
        {"four takes interleaved paragraph by paragraph, slide changes between them",
         {
             {Step::Take, 0, 0.0, 0, 100},
             {Step::Take, 1, 0.0, 100, 100},
             {Step::Take, 2, 0.0, 200, 100},
             {Step::Take, 3, 0.0, 300, 100},
             {Step::Take, 0, 10.0, 400, 100},
             {Step::Take, 1, 10.0, 500, 100},
             {Step::Take, 2, 10.0, 600, 100},
             {Step::Take, 3, 10.0, 700, 100},
             {Step::Slide, 1, 10.0},
             {Step::Slide, 2, 0.0},
             {Step::Slide, 0, 9.995},
             {Step::Type, 3, 2.55, 350},
             {Step::Undo},
             {Step::Type, 1, 12.0, 0},
             {Step::RemoveStamp, 0, 0.0, 500},
             {Step::Undo},
             {Step::NewSession, 2},
             {Step::Undo},
             {Step::Redo},
             {Step::Reopen},
             {Step::RemoveCharacter, 0, 0.0, 450},
             {Step::Type, 4, 0.0, 800},
         }},
        {"takes in time order",
         {
             {Step::Take, 0, 0.0, 0, 300},
             {Step::Take, 1, 0.0, 0, 300},
             {Step::Slide, 0, 15.0},
             {Step::Type, 0, 15.0, 10},
             {Step::Undo},
             {Step::RemoveCharacter, 0, 0.0, 299},
             {Step::Reopen},
             {Step::Type, 2, 1.0, 5},
         }},
        {"typing during playback of the last take, then stamps appended before its last one",
         {
             {Step::Take, 0, 0.0, 0, 300},
             {Step::Type, 0, 25.05, 100},
             {Step::Take, 0, 26.0, 301, 1},
             {Step::Take, 0, 27.5, 302, 1},
             {Step::Undo},
             {Step::RemoveCharacter, 0, 0.0, 150},
             {Step::Take, 0, 1.0, 302, 2},
         }},
        {"long runs of stamps at one moment, out of order",
         {
             {Step::Take, 1, 3.0, 0, 600, 0.0},
             {Step::Take, 0, 3.0, 600, 600, 0.0},
             {Step::Slide, 1, 3.0},
             {Step::Type, 0, 3.0, 300},
             {Step::Type, 1, 3.0, 1000},
             {Step::Undo},
             {Step::RemoveStamp, 0, 0.0, 599},
             {Step::Undo},
             {Step::Reopen},
         }},
    };
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        StepRunner().run(sequence.steps);
        if (HasFatalFailure())
            return;
    }
}

TEST(EventLookupTest, LookUpsAnswerWhatTheScansAnswer)
{
    int ordered = 0;
    int unordered = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RandomChanges changes(seed, seed % 2 == 0);
        changes.run(300);
        if (HasFailure())
            return;
        ordered += changes.orderedChecks();
        unordered += changes.unorderedChecks();
    }
    // Both ways of answering were exercised.
    EXPECT_GT(ordered, 2000);
    EXPECT_GT(unordered, 1000);
}

// Lists of many chunks, with long runs of stamps at one moment across chunk boundaries, recorded
// in time order or stored with their sessions interleaved.
TEST(EventLookupTest, LookUpsInLongListsAnswerWhatTheScansAnswer)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        RandomChanges changes(seed, seed % 3 == 0, 3000, seed % 3 == 2);
        changes.run(150);
        if (HasFailure())
            return;
    }
}

} // namespace
