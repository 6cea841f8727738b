// The event store's look-ups against a plain implementation of the scans they stand for, after
// every step of hand-written and random sequences of changes, in chronological lists in time
// order and out of it: takes stored out of order, slide stamps between them, typing and removals
// undone, reopened archives, stamps held twice or by two stores.

#include "WrenEventsTestSupport.h"
#include "model/ModelArchiveClasses.h"
#include "model/WrenEvents.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// One step of a hand-written sequence, as recording, playback and editing make them.
struct Step
{
    enum Kind {
        Take,            // count key stamps recorded from the moment on, typed from character at on
        Slide,           // a slide change recorded at the moment, in time order
        Type,            // character at typed, stamped at the moment in time order
        RemoveCharacter, // character at deleted
        RemoveStamp,     // the stamp at position at of the chronological list removed
        NewSession,      // a session made room for before session
        Undo,
        Reopen, // the store archived and read back
    };
    Kind kind;
    int32_t session = 0;
    double offset = 0.0;
    uint32_t at = 0;
    int count = 1;
    double spacing = 0.1; // between the stamps of a take
};

// Runs steps on a store with an undo manager, each one undo step, the scan doing to its list what
// each step (and its undo) does; compares every look-up after every step.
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
            perform(steps[i]);
            compareAll();
            if (testing::Test::HasFatalFailure())
                return;
        }
    }

private:
    void perform(const Step &step)
    {
        if (step.kind == Step::Undo) {
            m_undo.undo();
            m_undoneOnScan.back()();
            m_undoneOnScan.pop_back();
            return;
        }
        if (step.kind == Step::Reopen)
            return reopen();
        WrenEvents &store = *m_store;
        std::vector<WrenTimeStampPtr> added;
        WrenTimeStampPtr removed;
        m_undo.beginUndoGrouping();
        if (step.kind == Step::Take) {
            for (int i = 0; i < step.count; ++i) {
                added.push_back(WrenTimeStamp::initWithKey(step.at + uint32_t(i), step.session,
                                                           step.offset + i * step.spacing));
                store.addEvent(added.back(), false);
                m_scan.append(added.back());
            }
        } else if (step.kind == Step::Slide || step.kind == Step::Type) {
            added.push_back(step.kind == Step::Slide
                                ? WrenTimeStamp::initWithSlide(2, step.session, step.offset)
                                : WrenTimeStamp::initWithKey(step.at, step.session, step.offset));
            store.insertEvent(added.back(), false);
            m_scan.insert(added.back());
        } else if (step.kind == Step::RemoveCharacter || step.kind == Step::RemoveStamp) {
            const WrenTimeStampPtr s = step.kind == Step::RemoveStamp ? store.getEvent(step.at)
                                                                      : store.keyEvents()[step.at];
            step.kind == Step::RemoveStamp ? store.removeEvent(s)
                                           : void(store.removeEventForCharacter(step.at));
            if (!s->isEmpty())
                m_scan.removeLast(removed = s);
        } else if (step.kind == Step::NewSession) {
            store.insertSession(step.session, 5.0);
        }
        m_undo.endUndoGrouping();
        // Undoing takes the stamps put in out, and puts a removed one back in time order.
        m_undoneOnScan.push_back([this, added, removed] {
            for (auto s = added.rbegin(); s != added.rend(); ++s)
                m_scan.removeLast(*s);
            if (removed)
                m_scan.insert(removed);
        });
    }

    void reopen()
    {
        registerModelArchiveClasses();
        const QByteArray bytes = lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(m_store));
        m_store =
            lq::KeyedUnarchiver::unarchiveObject<WrenEvents>(bytes, registerModelArchiveClasses());
        ASSERT_TRUE(m_store);
        m_store->setUm(&m_undo);
        const std::vector<WrenTimeStampPtr> stored = std::exchange(m_scan.stamps, {});
        for (const WrenTimeStampPtr &s : m_store->getEvents())
            m_scan.append(s);
        ASSERT_EQ(m_scan.stamps.size(), stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            ASSERT_EQ(std::pair(m_scan.stamps[i]->session(), m_scan.stamps[i]->offset()),
                      std::pair(stored[i]->session(), stored[i]->offset()));
        }
        m_undoneOnScan.clear();
    }

    // Every look-up by each of about 40 stamps spread over the list, and by one it does not hold.
    void compareAll()
    {
        ASSERT_EQ(stateOf(m_store->getEvents()), stateOf(m_scan.stamps));
        checkKeyEvents(*m_store, m_scan);
        std::vector<WrenTimeStampPtr> probes{WrenTimeStamp::initWithKey(0, 1, 0.05)};
        const size_t stride = std::max<size_t>(1, m_scan.stamps.size() / 40);
        for (size_t i = 0; i < m_scan.stamps.size(); i += stride)
            probes.push_back(m_scan.stamps[i]);
        if (!m_scan.stamps.empty())
            probes.push_back(m_scan.stamps.back());
        compareLookUpsAt(*m_store, m_scan, probes);
    }

    lq::UndoManager m_undo;
    std::shared_ptr<WrenEvents> m_store = std::make_shared<WrenEvents>();
    ScanTimeline m_scan;
    std::vector<std::function<void()>> m_undoneOnScan;
};

TEST(EventLookupTest, HandWrittenSequencesAnswerWhatTheScansAnswer)
{
    const std::pair<std::string, std::vector<Step>> sequences[] = {
        {"a later take stored above the first, reopened, typed into and edited",
         {{Step::Take, 1, 0.0, 0, 400},
          {Step::Take, 0, 0.0, 400, 400},
          {Step::Reopen},
          {Step::Type, 2, 0.5, 200},
          {Step::Type, 0, 20.05, 600},
          {Step::Undo},
          {Step::Slide, 1, 5.0},
          {Step::RemoveStamp, 0, 0.0, 399},
          {Step::RemoveCharacter, 0, 0.0, 100},
          {Step::Undo},
          {Step::Undo},
          {Step::Reopen},
          {Step::RemoveStamp}}},
        {"four takes interleaved, slide changes between them, runs of one moment",
         {{Step::Take, 0, 0.0, 0, 300},
          {Step::Take, 1, 0.0, 300, 300, 0.0},
          {Step::Take, 2, 0.0, 600, 300},
          {Step::Take, 3, 0.0, 900, 300},
          {Step::Take, 0, 30.0, 1200, 300},
          {Step::Slide, 1, 0.0},
          {Step::Slide, 2, 0.0},
          {Step::Slide, 0, 29.995},
          {Step::Type, 3, 2.55, 350},
          {Step::Undo},
          {Step::Type, 1, 0.0, 0},
          {Step::NewSession, 2},
          {Step::RemoveStamp, 0, 0.0, 500},
          {Step::Undo},
          {Step::Undo},
          {Step::Reopen},
          {Step::Type, 4, 0.0, 800}}},
        {"typing during playback of the last take, then stamps appended before its last one",
         {{Step::Take, 0, 0.0, 0, 300},
          {Step::Type, 0, 25.05, 100},
          {Step::Take, 0, 26.0, 301, 2},
          {Step::RemoveCharacter, 0, 0.0, 150},
          {Step::Take, 0, 1.0, 302, 2}}},
    };
    for (const auto &[name, steps] : sequences) {
        SCOPED_TRACE(name);
        StepRunner().run(steps);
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
