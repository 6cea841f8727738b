/*
 * Keeps the note's stamps in two lists that must agree: the chronological timeline m_events and
 * the per-character list m_keyEvents, where a non-empty key stamp sits in both and an empty one
 * only in the second. Each change edits both lists, registers its inverse through registerUndo and
 * tells the observer. An inverse is a call to one of the same methods, so running it registers
 * that method's own inverse in turn. Session operations rewrite stamps' session numbers and
 * offsets together with the session-length table. Archiving copies stamp fields into an
 * EventsArchiveCopy for later encoding, and decoding rebuilds the per-character list from the
 * decoded timeline under a character limit.
 */
#include "model/WrenEvents.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

namespace {

// The archive keys of the stamp array and the session-length table; encoding and both decode steps
// use this same pair.
const QString kEventsKey = QStringLiteral("events");
const QString kSessionsKey = QStringLiteral("sessions");

// Session numbers come from archives too: the last one stays where it is instead of overflowing.
int32_t nextSession(int32_t session)
{
    return session == std::numeric_limits<int32_t>::max() ? session : session + 1;
}

// Lengths are kept in single precision; a value beyond its range is held at its end.
float toLength(double seconds)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    // The clamp has to come before the cast, because converting a double outside float's range is
    // undefined behaviour in C++.
    return static_cast<float>(std::clamp(seconds, -kLargest, kLargest));
}

} // namespace

WrenEvents::~WrenEvents()
{
    // Registered undo closures capture this, so they are all dropped before the store goes away.
    if (m_um)
        m_um->removeAllActions(this);
}

void WrenEvents::setUm(lq::UndoManager *um)
{
    // Actions left with a manager the store no longer uses could outlive the store.
    if (m_um && m_um != um)
        m_um->removeAllActions(this);
    // m_um is a QPointer, so it turns null if the manager is destroyed; registration then stops
    // quietly.
    m_um = um;
}

void WrenEvents::registerUndo(std::function<void()> action)
{
    // With no manager the action is simply discarded, which makes the change permanent.
    if (m_um)
        m_um->registerUndo(this, std::move(action));
}

void WrenEvents::changed() const
{
    if (m_observer)
        m_observer->eventsChanged();
}

void WrenEvents::lengthsChanged() const
{
    if (m_observer)
        m_observer->sessionLengthsChanged();
}

// Per-character list

void WrenEvents::fillKeyEventsTo(uint32_t index)
{
    // Appends empty stamps for each missing position so that index becomes the list's end. For
    // example, size 3 and index 6 add empties for 3, 4 and 5. Nothing happens when index is at or
    // below the size. This padding is never registered for undo.
    StampList empties;
    for (size_t position = m_keyEvents.size(); position < index; ++position)
        empties.push_back(WrenTimeStamp::emptyKey(static_cast<uint32_t>(position)));
    m_keyEvents.insert(m_keyEvents.size(), empties.begin(), empties.end());
}

void WrenEvents::replaceKeyEntry(uint32_t index, const WrenTimeStampPtr &stamp)
{
    // The new stamp only enters the character list here; callers put it into the timeline. An old
    // non-empty entry also leaves the timeline, and undo puts it back by replacing again.
    WrenTimeStampPtr old = m_keyEvents.replace(index, stamp);
    if (!old->isEmpty())
        m_events.removeLast(old.get());
    registerUndo([this, old] { insertEvent(old, true); });
}

void WrenEvents::placeKeyStamp(const WrenTimeStampPtr &stamp, bool replaceChar)
{
    const uint32_t index = stamp->index();
    // Padding first means that an index past the end becomes an append rather than a gap.
    fillKeyEventsTo(index);
    // A character past the end of the list has no entry to replace: it gets a new one.
    if (replaceChar && index < m_keyEvents.size()) {
        replaceKeyEntry(index, stamp);
        return;
    }
    // Inserting shifts every later entry up by one, and undo removes the stamp again.
    m_keyEvents.insert(index, stamp);
    registerUndo([this, stamp] { removeEvent(stamp); });
}

void WrenEvents::placeStamp(const WrenTimeStampPtr &stamp, bool replaceChar)
{
    // Only key and slide stamps register an undo. A slide stamp has no character entry, so its
    // undo step is its whole placement here.
    if (stamp->type() == WrenTimeStampTypeKey)
        placeKeyStamp(stamp, replaceChar);
    else if (stamp->type() == WrenTimeStampTypeSlide)
        registerUndo([this, stamp] { removeEvent(stamp); });
}

void WrenEvents::rebuildKeyEvents(uint32_t characterLimit)
{
    // Builds the list from the timeline in its order. A later stamp with the same index overwrites
    // an earlier one, so the last in time wins. For example, indexes 2, 0, 2 (stamps A, B, C) give
    // [B, empty, C]. The list ends just after the highest placed index, not at the limit.
    StampList keys;
    size_t implausible = 0;
    uint32_t firstImplausibleIndex = 0;
    for (const WrenTimeStampPtr &stamp : m_events) {
        if (stamp->type() != WrenTimeStampTypeKey)
            continue;
        const uint32_t index = stamp->index();
        if (index >= characterLimit) {
            // Counts every rejected stamp but remembers only the index of the first one, for the
            // single log line.
            if (implausible++ == 0)
                firstImplausibleIndex = index;
            continue;
        }
        while (keys.size() < index)
            keys.push_back(WrenTimeStamp::emptyKey(static_cast<uint32_t>(keys.size())));
        if (index == keys.size())
            keys.push_back(stamp);
        else
            keys[index] = stamp;
    }
    // Replaces the whole list, with no undo step and no observer call.
    m_keyEvents.assign(std::move(keys));
    if (implausible > 0) {
        lq::log(QString::asprintf("Program error, %zu key stamps have a character index beyond the "
                                  "text (the first %u); they stay out of the character list.\n",
                                  implausible, firstImplausibleIndex));
    }
}

// Changes

void WrenEvents::addEvent(const WrenTimeStampPtr &stamp, bool replaceChar)
{
    // Placement comes before the append, and an empty stamp reaches only the character list. The
    // observer hears a general change, not eventInserted.
    placeStamp(stamp, replaceChar);
    if (!stamp->isEmpty())
        m_events.append(stamp);
    changed();
}

void WrenEvents::insertEvent(const WrenTimeStampPtr &stamp, bool replaceChar)
{
    // eventInserted carries replaceChar, so an observer can repeat exactly this call.
    placeStamp(stamp, replaceChar);
    if (!stamp->isEmpty())
        m_events.insertInOrder(stamp);
    if (m_observer)
        m_observer->eventInserted(*stamp, replaceChar);
}

void WrenEvents::removeEvent(const WrenTimeStampPtr &stamp)
{
    // The observer is told before anything is removed, because eventRemoved takes the stamp's
    // position from before it left. A stamp that is not in the timeline, such as an empty one, is
    // reported as a general change.
    if (m_observer) {
        if (const std::optional<size_t> position = m_events.indexOf(stamp.get()))
            m_observer->eventRemoved(*position);
        else
            m_observer->eventsChanged();
    }
    // A stamp in the per-character list is at its index there.
    const uint32_t index = stamp->index();
    // The identity test keeps the entry at this index from being erased when it holds a different
    // stamp, for instance one that won the index during a rebuild. Erasing shifts later characters
    // down.
    if (stamp->type() == WrenTimeStampTypeKey && index < m_keyEvents.size() &&
        m_keyEvents[index] == stamp)
        m_keyEvents.erase(index);
    m_events.removeLast(stamp.get());
    // Undo inserts again with replaceChar false, restoring the character as a new entry.
    registerUndo([this, stamp] { insertEvent(stamp, false); });
}

bool WrenEvents::removeEventForCharacter(uint32_t index)
{
    // An index out of range changes nothing and registers nothing.
    if (index >= m_keyEvents.size())
        return false;
    const WrenTimeStampPtr entry = m_keyEvents[index];
    if (!entry->isEmpty())
        m_events.removeLast(entry.get());
    // Removes the character whether its stamp was empty or not, so the characters after it move
    // down by one.
    m_keyEvents.erase(index);
    registerUndo([this, entry] { insertEvent(entry, false); });
    if (m_observer)
        m_observer->characterRemoved(index);
    return true;
}

bool WrenEvents::addNullChar(uint32_t index, bool replaceChar)
{
    // This always returns true. When it replaces an entry, replaceKeyEntry registers restoring the
    // old one; when it inserts, undo removes the character at index.
    const WrenTimeStampPtr empty = WrenTimeStamp::emptyKey(index);
    fillKeyEventsTo(index);
    if (replaceChar && index < m_keyEvents.size()) {
        replaceKeyEntry(index, empty);
    } else {
        m_keyEvents.insert(index, empty);
        registerUndo([this, index] { removeEventForCharacter(index); });
    }
    if (m_observer)
        m_observer->nullCharacterAdded(index, replaceChar);
    return true;
}

void WrenEvents::placeEntry(const WrenTimeStampPtr &entry, bool replaceChar)
{
    // Empty entries have no place in the timeline, so they take the null-character path, and all
    // other entries take insertEvent.
    if (entry->isEmpty())
        addNullChar(entry->index(), replaceChar);
    else
        insertEvent(entry, replaceChar);
}

void WrenEvents::removeFromEvents(const std::vector<const WrenTimeStamp *> &stamps)
{
    // Each removal scans and shifts the list: past a few, one filtering pass is cheaper.
    constexpr size_t kSingleRemovals = 8;
    // Up to 8 stamps are removed one by one; more than that are removed together in a single
    // removeAll call.
    if (stamps.size() <= kSingleRemovals) {
        for (const WrenTimeStamp *stamp : stamps)
            m_events.removeLast(stamp);
        return;
    }
    m_events.removeAll({stamps.begin(), stamps.end()});
}

void WrenEvents::replaceCharacters(uint32_t location, uint32_t oldLength, const StampList &entries)
{
    const size_t newLength = entries.size();
    // The fast path needs the whole old range inside the list. Otherwise each entry is placed in
    // turn, replacing only while i < oldLength.
    if (size_t(location) + oldLength > m_keyEvents.size()) {
        // Characters beyond the list: the single operations fill the gap as they go.
        for (size_t i = 0; i < newLength; ++i)
            placeEntry(entries[i], i < oldLength);
        // Surplus old characters go from the highest index down, so removing one never shifts one
        // still to be removed. For example, location 10, oldLength 3 and one entry remove 12, then
        // 11.
        for (uint32_t p = location + oldLength; p-- > location + newLength;)
            removeEventForCharacter(p);
        return;
    }
    const size_t replaced = std::min<size_t>(oldLength, newLength);
    StampList old;
    old.reserve(oldLength);
    std::vector<const WrenTimeStamp *> leaving;
    // Collects the outgoing entries, and separately the non-empty ones that must also leave the
    // timeline.
    for (auto it = m_keyEvents.iteratorAt(location); old.size() < oldLength; ++it) {
        old.push_back(*it);
        if (!(*it)->isEmpty())
            leaving.push_back(it->get());
    }
    // These undo steps follow the order the per-entry path would register them: reinsert each
    // replaced entry with replacing, undo each added entry, then reinsert the surplus old entries
    // without replacing.
    for (size_t i = 0; i < replaced; ++i)
        registerUndo([this, entry = old[i]] { insertEvent(entry, true); });
    for (size_t i = replaced; i < newLength; ++i) {
        const WrenTimeStampPtr entry = entries[i];
        const auto index = static_cast<uint32_t>(location + i);
        // These are the same inverses that addNullChar and insertEvent register for an inserted
        // entry.
        if (entry->isEmpty())
            registerUndo([this, index] { removeEventForCharacter(index); });
        else
            registerUndo([this, entry] { removeEvent(entry); });
    }
    // Counts down from oldLength - 1 to newLength. For example, 5 old and 2 new give 4, 3, 2, the
    // same highest-first order as removeEventForCharacter.
    for (size_t i = oldLength; i-- > newLength;)
        registerUndo([this, entry = old[i]] { insertEvent(entry, false); });
    // Old stamps leave the timeline before the new ones arrive, so a stamp present in both sets is
    // inserted once.
    removeFromEvents(leaving);

    // A single erase and a single insert for the whole range, rather than one per character.
    m_keyEvents.erase(location, oldLength);
    m_keyEvents.insert(location, entries.begin(), entries.end());
    for (const WrenTimeStampPtr &entry : entries) {
        if (!entry->isEmpty())
            m_events.insertInOrder(entry);
    }
    if (m_observer)
        m_observer->charactersReplaced(location, oldLength, entries);
}

void WrenEvents::extendCharactersTo(uint32_t count)
{
    // The count is capped at kMaxCharacterCount. The observer is told even when nothing was added.
    fillKeyEventsTo(std::min(count, kMaxCharacterCount));
    changed();
}

void WrenEvents::assignStamps(StampList chronological, uint32_t characterCount)
{
    const uint32_t characters = std::min(characterCount, kMaxCharacterCount);
    // The order matters: the rebuild reads the new timeline, and filling afterwards extends the
    // list from the last stamped character to characters.
    m_events.assign(std::move(chronological));
    rebuildKeyEvents(characters);
    fillKeyEventsTo(characters);
    changed();
}

void WrenEvents::adoptSessionLengthsOf(const WrenEvents &other)
{
    // The flag is copied together with the lengths, so hasSessionLengths() matches the other
    // store.
    m_sessionLengths = other.m_sessionLengths;
    m_hasSessionLengths = other.m_hasSessionLengths;
    lengthsChanged();
}

void WrenEvents::removeAllSlidesEvents()
{
    // A copy is taken first because removeEvent changes m_events during the loop. Each removal
    // registers its own undo step.
    const std::vector<WrenTimeStampPtr> slides = m_events.slideStamps();
    for (const WrenTimeStampPtr &slide : slides)
        removeEvent(slide);
    // The action is named only when something was removed and a manager exists.
    if (!slides.empty() && m_um)
        m_um->setActionName(QStringLiteral("Forget All Slide Changes"));
}

// Sessions

void WrenEvents::insertSession(int32_t session, double length)
{
    SessionChanges moved;
    for (const WrenTimeStampPtr &stamp : m_events) {
        // Each stamp in session or later moves up by one, and its old number is kept so undo can
        // put it back.
        if (stamp->session() >= session) {
            moved.emplace_back(stamp, stamp->session());
            stamp->setSession(nextSession(stamp->session()));
        }
    }
    if (!moved.empty())
        registerUndo([this, moved = std::move(moved)] { restoreSessions(moved); });
    changed();

    SessionLengths shifted;
    // Lengths shift the same way before the new one goes in. For example, {0:10, 1:20} with
    // insertSession(1, 5) gives {0:10, 1:5, 2:20}.
    for (auto it = m_sessionLengths.cbegin(); it != m_sessionLengths.cend(); ++it)
        shifted.insert(it.key() >= session ? nextSession(it.key()) : it.key(), it.value());
    shifted.insert(session, toLength(length));
    // Goes through restoreSessionLengths so that the lengths get their own undo step, separate
    // from the stamps' step.
    restoreSessionLengths(shifted);
}

void WrenEvents::restoreSessions(const SessionChanges &changes)
{
    SessionChanges current;
    current.reserve(changes.size());
    for (const auto &[stamp, session] : changes) {
        // Records the current numbers before overwriting them, so the registered undo is the same
        // call with the values swapped back.
        current.emplace_back(stamp, stamp->session());
        stamp->setSession(session);
    }
    registerUndo([this, current = std::move(current)] { restoreSessions(current); });
    changed();
}

void WrenEvents::restoreSessionLengths(const SessionLengths &lengths)
{
    // The old map is captured before the assignment; the lambda holds it by value.
    registerUndo([this, previous = m_sessionLengths] { restoreSessionLengths(previous); });
    m_sessionLengths = lengths;
    lengthsChanged();
}

void WrenEvents::addSessionLength(float length, int32_t session)
{
    // This is not undoable, and an existing length for the session is overwritten.
    m_sessionLengths.insert(session, length);
    m_hasSessionLengths = true;
    lengthsChanged();
}

void WrenEvents::resetSessionLengthTo(double length)
{
    // Leaves a single length, for session 0, as an undoable step. m_hasSessionLengths is left as
    // it was.
    restoreSessionLengths(SessionLengths{{0, toLength(length)}});
}

void WrenEvents::resetEventsToFirstSessionWithSessionLengths(const QList<double> &lengths)
{
    // Saves the character list, each stamp's session and offset, and the lengths given, so the
    // undo can restore the stamps and then offer this reset again.
    auto saved = std::make_shared<SavedEventArrays>();
    saved->oldKeyEvents = StampList(m_keyEvents.begin(), m_keyEvents.end());
    std::vector<SavedEventArrays::Timing> timings;
    timings.reserve(m_events.size());
    for (const WrenTimeStampPtr &stamp : m_events)
        timings.push_back({stamp, stamp->session(), stamp->offset()});
    saved->oldEvents = std::move(timings);
    saved->lengths = lengths;

    // lengthsBefore[n]: the sessions before session n together, for n up to the known sessions.
    std::vector<double> lengthsBefore(size_t(lengths.size()) + 1, 0.0);
    // A prefix sum: lengths [10, 20] give lengthsBefore [0, 10, 30].
    for (qsizetype i = 0; i < lengths.size(); ++i)
        lengthsBefore[size_t(i) + 1] = lengthsBefore[size_t(i)] + lengths[i];
    for (const WrenTimeStampPtr &stamp : m_events) {
        // A session below 0 adds 0, and one at or beyond lengths.size() adds the whole sum. For
        // example, session 1 at offset 5 becomes offset 15 in session 0.
        const auto before =
            static_cast<size_t>(std::clamp<int64_t>(stamp->session(), 0, lengths.size()));
        stamp->setOffset(stamp->offset() + lengthsBefore[before]);
        stamp->setSession(0);
    }
    registerUndo([this, saved] { restoreEventArrays(*saved); });
    changed();
}

void WrenEvents::restoreEventArrays(const SavedEventArrays &saved)
{
    // Nothing is done unless both lists were saved.
    if (!saved.oldKeyEvents || !saved.oldEvents)
        return;
    StampList events;
    events.reserve(saved.oldEvents->size());
    // Resets each stamp's timing in place and rebuilds the timeline in the saved order. The
    // session-length table is left as it is.
    for (const SavedEventArrays::Timing &timing : *saved.oldEvents) {
        timing.stamp->setSession(timing.session);
        timing.stamp->setOffset(timing.offset);
        events.push_back(timing.stamp);
    }
    m_events.assign(std::move(events));
    m_keyEvents.assign(*saved.oldKeyEvents);
    // The reset is offered again only when the lengths it needs were saved.
    if (saved.lengths) {
        registerUndo([this, lengths = *saved.lengths] {
            resetEventsToFirstSessionWithSessionLengths(lengths);
        });
    }
    changed();
}

// Queries

WrenTimeStampPtr WrenEvents::getEvent(size_t i) const
{
    // An out-of-range position gives null rather than an exception.
    return i < m_events.size() ? m_events[i] : nullptr;
}

std::optional<size_t> WrenEvents::indexOfEvent(const WrenTimeStampPtr &stamp) const
{
    return stamp ? m_events.indexOf(stamp.get()) : std::nullopt;
}

WrenTimeStampPtr WrenEvents::getEventForCharacter(uint32_t index, bool includeEmpties) const
{
    size_t position = index;
    // Index == size moves to the last entry. For example, size 5 and index 5 give entry 4, index 6
    // gives null, and an empty list gives null.
    if (position == m_keyEvents.size() && !m_keyEvents.empty())
        --position;
    if (position >= m_keyEvents.size())
        return nullptr;
    const WrenTimeStampPtr &entry = m_keyEvents[position];
    return entry->isEmpty() && !includeEmpties ? nullptr : entry;
}

WrenTimeStampPtr WrenEvents::lastKeyEvent() const
{
    // Answers null whenever the character list is empty, even if the timeline still holds key
    // stamps.
    return m_keyEvents.empty() ? nullptr : m_events.last(WrenTimeStampTypeKey);
}

WrenTimeStampPtr WrenEvents::lastSlideEvent() const
{
    return m_events.last(WrenTimeStampTypeSlide);
}

WrenTimeStampPtr WrenEvents::lastEventBeforeOffset(double offset, int32_t session,
                                                   int32_t type) const
{
    // The timeline is searched at or before (session, offset), so a stamp at exactly that time
    // counts.
    return m_events.lastAtOrBefore(session, offset, type);
}

WrenTimeStampPtr WrenEvents::lastEventBeforeEvent(const WrenTimeStampPtr &stamp, int32_t type) const
{
    return stamp ? m_events.lastBefore(stamp.get(), type) : nullptr;
}

double WrenEvents::durationOfSlideShowing(const WrenTimeStamp &slide,
                                          const WrenTimeStamp *next) const
{
    if (next) {
        // Adds up the lengths of sessions from the slide's up to the one before next's; sessions
        // missing from the table add 0. For example, a slide at session 1 offset 8, a next at
        // session 3 offset 2, and lengths {1:10, 2:15} give 2 - 8 + 25 = 19.
        double between = 0.0;
        for (auto it = m_sessionLengths.lowerBound(slide.session());
             it != m_sessionLengths.cend() && it.key() < next->session(); ++it)
            between += it.value();
        return next->offset() - slide.offset() + between;
    }
    // The last slide change lasts to the end of the recording.
    double toEnd = m_sessionLengths.value(slide.session(), 0.0f);
    // Only consecutive sessions that have a length count, so a gap ends the sum. For example,
    // session 0 at offset 4 with {0:10, 1:5, 3:7} gives 15 - 4 = 11. The bound check keeps session
    // + 1 from overflowing.
    for (int32_t session = slide.session();
         session < std::numeric_limits<int32_t>::max() && m_sessionLengths.contains(session + 1);
         ++session)
        toEnd += m_sessionLengths.value(session + 1);
    return toEnd - slide.offset();
}

WrenTimeStampPtr WrenEvents::getEventForSlide(uint32_t slide) const
{
    const std::vector<WrenTimeStampPtr> slides = m_events.slideStamps();
    WrenTimeStampPtr longest;
    double longestDuration = -1.0;
    for (size_t i = 0; i < slides.size(); ++i) {
        if (slides[i]->index() != slide)
            continue;
        // The showing ends at the next slide change of any slide, not only at the next change of
        // this one.
        const WrenTimeStamp *next = i + 1 < slides.size() ? slides[i + 1].get() : nullptr;
        const double duration = durationOfSlideShowing(*slides[i], next);
        // The strict > keeps the earliest of equal showings; a slide never shown gives null.
        if (duration > longestDuration) {
            longest = slides[i];
            longestDuration = duration;
        }
    }
    return longest;
}

double WrenEvents::recordedLengthsBelow(int64_t session) const
{
    // Counts sessions only up to the number of recorded lengths; a missing one counts 0.
    const int64_t end = std::min<int64_t>(session, m_sessionLengths.size());
    double sum = 0.0;
    for (int32_t j = 0; j < end; ++j)
        sum += m_sessionLengths.value(j, 0.0f);
    return sum;
}

std::unique_ptr<WrenEvents> WrenEvents::eventsWithMergedSessions() const
{
    auto merged = std::make_unique<WrenEvents>();
    int32_t lastSession = 0;
    double shift = 0.0;
    for (const WrenTimeStampPtr &stamp : m_events) {
        // The shift is recomputed only when a later session begins, so each session's stamps share
        // one sum.
        if (stamp->session() > lastSession) {
            shift = recordedLengthsBelow(stamp->session());
            lastSession = stamp->session();
        }
        const double offset = stamp->offset() + shift;
        // New stamps are made, so the originals keep their sessions and offsets. They are appended
        // directly, with no undo and no observer.
        if (stamp->type() == WrenTimeStampTypeKey)
            merged->m_events.append(WrenTimeStamp::initWithKey(stamp->index(), 0, offset));
        else if (stamp->type() == WrenTimeStampTypeSlide)
            merged->m_events.append(WrenTimeStamp::initWithSlide(stamp->index(), 0, offset));
        else
            lq::log(QStringLiteral("Program error, trying to add an unknown event type.\n"));
    }
    // The copy's only length is the sum over the recorded sessions.
    merged->addSessionLength(toLength(recordedLengthsBelow(m_sessionLengths.size())), 0);
    // Key stamps that this store keeps out of its character list stay out of the copy's too.
    merged->rebuildKeyEvents(static_cast<uint32_t>(m_keyEvents.size()));
    return merged;
}

void WrenEvents::printEvents() const
{
    printEventsWithString(nullptr);
}

void WrenEvents::printEventsWithString(const QString *text) const
{
    const QString characters =
        text ? QStringLiteral(" and %1 characters").arg(text->size()) : QString();
    lq::log(QStringLiteral("There are %1 events%2\n").arg(QString::number(count()), characters));
    for (const WrenTimeStampPtr &stamp : m_events) {
        const char *typeWord = stamp->type() == WrenTimeStampTypeKey     ? "Key"
                               : stamp->type() == WrenTimeStampTypeSlide ? "Slide"
                                                                         : "None";
        QString line =
            QString::asprintf("Session = %d, offset = %f, type = %s, index = %u", stamp->session(),
                              stamp->offset(), typeWord, stamp->index());
        // A character is shown only when the stamp's index falls inside the text.
        if (text && stamp->index() < text->size())
            line += QStringLiteral(", char = ") + text->at(stamp->index());
        lq::log(line + QLatin1Char('\n'));
    }
}

// Archive

namespace {

const QStringList &eventsClassNames()
{
    // Built once on first use: the store's own class name first, then NSObject.
    static const QStringList names{QLatin1String(WrenEvents::kArchiveClassName),
                                   QStringLiteral("NSObject")};
    return names;
}

// A stamp's fields, archived as the stamp.
class StampArchiveCopy final : public lq::Archivable
{
public:
    // Holds the stamp's fields by value, so encoding never touches the live stamp.
    explicit StampArchiveCopy(const WrenTimeStamp::Fields &fields) : m_fields(fields) {}
    QStringList archiveClassNames() const override
    {
        static const QStringList names{QLatin1String(WrenTimeStamp::kArchiveClassName),
                                       QStringLiteral("NSObject")};
        return names;
    }
    void encodeWithCoder(lq::KeyedArchiver &coder) const override
    {
        WrenTimeStamp::encodeFields(coder, m_fields);
    }

private:
    WrenTimeStamp::Fields m_fields;
};

// The stamps' fields and the sessions' lengths at one moment. The fields are taken as plain
// values, the stamps' archivable copies made only when encoded (on a save's own thread).
class EventsArchiveCopy final : public lq::Archivable
{
public:
    // The fields are moved in. Copying the QMap keeps the lengths as they are now, because Qt's
    // implicit sharing detaches the store's map when it is next written.
    EventsArchiveCopy(std::vector<WrenTimeStamp::Fields> fields,
                      const WrenEvents::SessionLengths &lengths)
        : m_fields(std::move(fields)), m_lengths(lengths)
    {}
    QStringList archiveClassNames() const override { return eventsClassNames(); }
    void encodeWithCoder(lq::KeyedArchiver &coder) const override
    {
        // The stamps live in one block: each is handed out under the block's ownership.
        auto copies =
            std::make_shared<std::vector<StampArchiveCopy>>(m_fields.begin(), m_fields.end());
        lq::ArchiveArray stamps;
        stamps.reserve(qsizetype(copies->size()));
        for (StampArchiveCopy &stamp : *copies)
            stamps.append(lq::ArchiveValue::object(lq::ArchivablePtr(copies, &stamp)));
        lq::ArchiveDictionary lengths;
        // Each session becomes an integer key paired with a real length.
        for (auto it = m_lengths.cbegin(); it != m_lengths.cend(); ++it)
            lengths.append(
                {lq::ArchiveValue::integer(it.key()), lq::ArchiveValue::real(it.value())});
        coder.encodeObject(kEventsKey, lq::ArchiveValue::array(std::move(stamps)));
        coder.encodeObject(kSessionsKey, lq::ArchiveValue::dictionary(std::move(lengths)));
    }

private:
    std::vector<WrenTimeStamp::Fields> m_fields;
    WrenEvents::SessionLengths m_lengths;
};

} // namespace

QStringList WrenEvents::archiveClassNames() const
{
    return eventsClassNames();
}

lq::ArchivablePtr WrenEvents::archiveCopy() const
{
    // The stamp fields are gathered now, on the calling thread; only their encoding happens later.
    return std::make_shared<EventsArchiveCopy>(stampFields(), m_sessionLengths);
}

lq::ArchivablePtr WrenEvents::archiveCopyWithoutStamps() const
{
    return std::make_shared<EventsArchiveCopy>(std::vector<WrenTimeStamp::Fields>(),
                                               m_sessionLengths);
}

std::vector<WrenTimeStamp::Fields> WrenEvents::stampFields() const
{
    // The chunk starts are computed once for the whole pass and handed to every stamp, instead of
    // being worked out per stamp.
    const ChunkStarts starts = m_keyEvents.chunkStarts();
    std::vector<WrenTimeStamp::Fields> fields;
    fields.reserve(m_events.size());
    for (const WrenTimeStampPtr &stamp : m_events)
        fields.push_back(stamp->fields(starts));
    return fields;
}

void WrenEvents::encodeWithCoder(lq::KeyedArchiver &coder) const
{
    // Encoding through the copy means a direct save and a threaded save produce the same archive.
    archiveCopy()->encodeWithCoder(coder);
}

lq::ArchiveContext WrenEvents::decodingContext(qsizetype textLength)
{
    // A single entry: the text's length under kTextLengthContext.
    return {{QLatin1String(kTextLengthContext), static_cast<int64_t>(textLength)}};
}

lq::ArchivablePtr WrenEvents::initWithCoder(lq::KeyedUnarchiver &coder)
{
    auto events = std::make_shared<WrenEvents>();
    // The events are decoded first; if they fail, the lengths are not read. Any failure discards
    // the whole new store.
    if (!events->decodeEvents(coder) || !events->decodeSessionLengths(coder))
        return nullptr;
    return events;
}

bool WrenEvents::decodeEvents(lq::KeyedUnarchiver &coder)
{
    const lq::ArchiveValue value = coder.decodeObject(kEventsKey);
    // A decoder that has already failed stops here before the value is looked at.
    if (coder.hasFailed())
        return false;
    // A missing stamp array leaves the store without stamps and still succeeds.
    if (value.isNull())
        return true;
    if (value.kind() != lq::ArchiveValue::Kind::Array) {
        coder.failWithReason(QStringLiteral("The events of a recording are not a list."));
        return false;
    }
    StampList stamps;
    stamps.reserve(size_t(value.toArray().size()));
    for (const lq::ArchiveValue &item : value.toArray()) {
        // Each item must decode as a WrenTimeStamp. A single bad item fails the whole list.
        WrenTimeStampPtr stamp = item.objectAs<WrenTimeStamp>();
        if (!stamp) {
            coder.failWithReason(QStringLiteral("An event of a recording is not a time stamp."));
            return false;
        }
        stamps.push_back(std::move(stamp));
    }
    m_events.assign(std::move(stamps));
    // Without the text's length, the archive's own size bounds the list: no stamp it holds
    // costs less than a byte.
    const int64_t limit = coder.contextValue(QLatin1String(kTextLengthContext))
                              .value_or(static_cast<int64_t>(coder.archiveSize()));
    // The limit is clamped to [0, kMaxCharacterCount]. For example, a text length of 100 keeps key
    // stamps with index 99 or below.
    rebuildKeyEvents(static_cast<uint32_t>(std::clamp<int64_t>(limit, 0, kMaxCharacterCount)));
    return true;
}

bool WrenEvents::decodeSessionLengths(lq::KeyedUnarchiver &coder)
{
    const lq::ArchiveValue value = coder.decodeObject(kSessionsKey);
    if (coder.hasFailed())
        return false;
    if (!value.isNull() && value.kind() != lq::ArchiveValue::Kind::Dictionary) {
        coder.failWithReason(QStringLiteral("The session lengths of a recording are not a table."));
        return false;
    }
    for (const auto &[session, length] : value.toDictionary()) {
        // The session must be an integer within int32's range, and the length may be any number.
        const bool sessionFits = session.kind() == lq::ArchiveValue::Kind::Integer &&
                                 session.toInteger() >= std::numeric_limits<int32_t>::min() &&
                                 session.toInteger() <= std::numeric_limits<int32_t>::max();
        if (!sessionFits || !length.isNumber()) {
            coder.failWithReason(
                QStringLiteral("A session length of a recording is not a number of seconds."));
            // Lengths inserted before the failure stay in the map, but initWithCoder then drops
            // the whole store.
            return false;
        }
        m_sessionLengths.insert(static_cast<int32_t>(session.toInteger()),
                                toLength(length.toReal()));
    }
    // The flag is set only when at least one length was decoded.
    m_hasSessionLengths = !m_sessionLengths.isEmpty();
    return true;
}
