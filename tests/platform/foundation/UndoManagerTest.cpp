/*
 * Tests lq::UndoManager by driving it through a small list model whose edits register their own
 * inverses, so every undo replays a real edit and fills the opposite stack. The fixture owns one
 * manager and one ListModel bound to it. The edit() helper wraps changes in an explicit named
 * group, and finishEventLoopPass() ends an event-loop pass so that the manager's per-pass group
 * closes. Each test then checks the model contents, the can-undo and can-redo flags, action names,
 * grouping level, signals or captured log text. Several tests are tables of steps or cases run in
 * order against the same manager, so each entry's expectations depend on the entries before it.
 */
#include "platform/foundation/UndoManager.h"

#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using lq::UndoManager;

// A list whose edits register their inverses, as document code does.
class ListModel
{
public:
    explicit ListModel(UndoManager &undo) : m_undo(undo) {}

    // Registers remove(index) as the inverse. When undo runs that remove, it registers insert
    // again, which is how the redo group gets filled. For example, appending "a" to an empty list
    // registers remove(0); undoing takes "a" out and registers insert(0, "a") for redo.
    void insert(qsizetype index, const QString &item)
    {
        items.insert(index, item);
        m_undo.registerUndo(this, [this, index] { remove(index); });
    }

    void remove(qsizetype index)
    {
        // The item is captured by value because takeAt has already taken it out of the list, so
        // the inverse needs its own copy to put back.
        const QString item = items.takeAt(index);
        m_undo.registerUndo(this, [this, index, item] { insert(index, item); });
    }

    // Inserting at the current size makes the inverse remove the last item, whatever the list held
    // before.
    void append(const QString &item) { insert(items.size(), item); }

    QStringList items;

private:
    // Only a reference is held, so the manager must outlive the model; the fixture ensures this by
    // declaring undo before list.
    UndoManager &m_undo;
};

// After this call, the tests expect the group the manager opened for the pass to be closed.
void finishEventLoopPass()
{
    QCoreApplication::processEvents();
}

class UndoManagerTest : public testing::Test
{
protected:
    // One named undo step made of explicit grouping, as a menu command would make it.
    void edit(const QString &name, const std::function<void()> &change)
    {
        // The group is opened before the change so its registrations land inside it. The name is
        // set after the change, while the group is still open, so it names this group.
        undo.beginUndoGrouping();
        change();
        undo.setActionName(name);
        undo.endUndoGrouping();
    }

    UndoManager undo;
    // This is declared after undo because members initialise in declaration order and the model
    // binds to the manager in its constructor.
    ListModel list{undo};
};

TEST_F(UndoManagerTest, UndoRedoWalkKeepsModelAndStacksInStep)
{
    // With grouping by event off, each edit() group is a step of its own and no pass group
    // encloses it, so the level returns to 0 after every step.
    undo.setGroupsByEvent(false);
    struct Step
    {
        const char *what;
        std::function<void()> act;
        QStringList items;
        QString undoName; // empty: nothing to undo
        QString redoName; // empty: nothing to redo
    };
    const QString typeA = QStringLiteral("Typing A");
    const QString typeBC = QStringLiteral("Typing BC");
    const QString deleteA = QStringLiteral("Delete A");
    // The steps run in order on one manager. For example, "undo b c" removes both items in one
    // undo because they were registered in one group. "undo with nothing left" changes nothing and
    // leaves the redo name at typeA. "new edit clears redo" drops typeBC, so the later undos walk
    // back through deleteA and typeA only.
    const Step steps[] = {
        {"type a", [&] { edit(typeA, [&] { list.append("a"); }); }, {"a"}, typeA, {}},
        {"type b c",
         [&] {
             edit(typeBC, [&] {
                 list.append("b");
                 list.append("c");
             });
         },
         {"a", "b", "c"},
         typeBC,
         {}},
        {"undo b c", [&] { undo.undo(); }, {"a"}, typeA, typeBC},
        {"undo a", [&] { undo.undo(); }, {}, {}, typeA},
        {"undo with nothing left", [&] { undo.undo(); }, {}, {}, typeA},
        {"redo a", [&] { undo.redo(); }, {"a"}, typeA, typeBC},
        {"redo b c", [&] { undo.redo(); }, {"a", "b", "c"}, typeBC, {}},
        {"redo with nothing left", [&] { undo.redo(); }, {"a", "b", "c"}, typeBC, {}},
        {"undo b c again", [&] { undo.undo(); }, {"a"}, typeA, typeBC},
        {"new edit clears redo", [&] { edit(deleteA, [&] { list.remove(0); }); }, {}, deleteA, {}},
        {"undo delete", [&] { undo.undo(); }, {"a"}, typeA, deleteA},
        {"undo a again", [&] { undo.undo(); }, {}, {}, typeA},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(list.items, step.items);
        EXPECT_EQ(undo.canUndo(), !step.undoName.isEmpty());
        EXPECT_EQ(undo.canRedo(), !step.redoName.isEmpty());
        EXPECT_EQ(undo.undoActionName(), step.undoName);
        EXPECT_EQ(undo.redoActionName(), step.redoName);
        EXPECT_EQ(undo.groupingLevel(), 0);
    }
}

TEST_F(UndoManagerTest, GroupsByEventCloseAtTheEndOfEachPass)
{
    // The first registration opens the pass's automatic group at level 1, and the second joins it.
    list.append("a");
    list.append("b");
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_TRUE(undo.canUndo()); // undo() would close the open group first
    finishEventLoopPass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    list.append("c");
    finishEventLoopPass();

    // "c" was its own pass, so the first undo removes only it, and the second removes "a" and "b"
    // together.
    undo.undo();
    EXPECT_EQ(list.items, QStringList({"a", "b"}));
    undo.undo();
    EXPECT_TRUE(list.items.isEmpty());
    EXPECT_FALSE(undo.canUndo());

    // undo() in the same pass closes the group itself.
    list.append("x");
    // The group "x" opened is still open at level 1. undo() closes it and undoes it in one call,
    // which leaves it available for redo.
    undo.undo();
    EXPECT_TRUE(list.items.isEmpty());
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.redo();
    EXPECT_EQ(list.items, QStringList({"x"}));
}

TEST_F(UndoManagerTest, NestedGroupsBecomePartOfTheEnclosingGroup)
{
    // The inner group is folded into the outer one, so a single undo removes all three items, and
    // one redo restores them.
    undo.beginUndoGrouping();
    list.append("a");
    undo.beginUndoGrouping();
    list.append("b");
    undo.endUndoGrouping();
    list.append("c");
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_TRUE(list.items.isEmpty());
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(list.items, QStringList({"a", "b", "c"}));

    // An explicit group still open at the end of a pass keeps the auto group open too.
    list.append("d");
    undo.beginUndoGrouping();
    finishEventLoopPass();
    EXPECT_EQ(undo.groupingLevel(), 2);
    EXPECT_FALSE(undo.canUndo());
    list.append("e");
    undo.endUndoGrouping();
    finishEventLoopPass();
    EXPECT_EQ(undo.groupingLevel(), 0);
    // "d" and "e" were in the same outer group, so one undo removes both.
    undo.undo();
    EXPECT_EQ(list.items, QStringList({"a", "b", "c"}));
}

TEST_F(UndoManagerTest, RegistrationsWhileUndoingFormTheRedoGroup)
{
    std::vector<std::pair<bool, bool>> seen; // isUndoing, isRedoing inside the actions
    // The action re-registers itself each time it runs, so undoing it yields a redo entry and
    // redoing it yields an undo entry again. seen records the two flags at each run.
    std::function<void()> flip = [&] {
        seen.emplace_back(undo.isUndoing(), undo.isRedoing());
        undo.registerUndo(this, flip);
    };
    // Outside any pass, this registration opens the pass group; undo() closes it before undoing.
    undo.registerUndo(this, flip);
    undo.setActionName("Flip");
    undo.undo();
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "Flip");
    undo.redo();
    EXPECT_TRUE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), "Flip");
    // One entry per run: only isUndoing is set during undo, and only isRedoing during redo.
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST_F(UndoManagerTest, ActionNamesAndMenuTitles)
{
    // With both stacks empty, the titles are the bare words.
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");

    list.append("a");
    undo.setActionName("Typing");
    finishEventLoopPass();
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Typing");

    // Renaming during undo names the redo group.
    undo.registerUndo(this, [&] {
        undo.registerUndo(this, [] {});
        undo.setActionName("Renamed");
    });
    undo.setActionName("Original");
    finishEventLoopPass();
    undo.undo();
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Renamed");
    // The undo title falls back to the step below, which is still named "Typing".
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Typing");

    // An empty group never becomes an entry, so it cannot take over the name.
    edit("Nothing", [] {});
    EXPECT_EQ(undo.undoActionName(), "Typing");
}

// The names of the steps on the undo stack, newest first, found by undoing them all.
QStringList undoNamesByUndoingAll(UndoManager &undo)
{
    // This empties the undo stack as a side effect, so callers check the model afterwards to
    // confirm every step really ran.
    QStringList names;
    while (undo.canUndo()) {
        names.append(undo.undoActionName());
        undo.undo();
    }
    return names;
}

TEST_F(UndoManagerTest, ANameSetBeforeRegisteringBelongsToTheStepThePassOpens)
{
    struct Case
    {
        const char *what;
        std::function<void()> passes; // each ends with finishEventLoopPass()
        QStringList names;            // newest first
    };
    // In "named in a pass that registers nothing", the "Change Slide" name is not carried to the
    // next pass, so b's step has an empty name. In the last case, "Crop" names only the first
    // explicit group, and b's group stays nameless.
    const Case cases[] = {
        {"named before registering",
         [&] {
             list.append("a");
             undo.setActionName("Typing");
             finishEventLoopPass();
             undo.setActionName("Crop");
             list.append("b");
             finishEventLoopPass();
         },
         {"Crop", "Typing"}},
        {"named in a pass that registers nothing",
         [&] {
             list.append("a");
             undo.setActionName("Typing");
             finishEventLoopPass();
             undo.setActionName("Change Slide");
             finishEventLoopPass();
             list.append("b");
             finishEventLoopPass();
         },
         {"", "Typing"}},
        {"renamed after registering",
         [&] {
             undo.setActionName("First");
             list.append("a");
             undo.setActionName("Second");
             finishEventLoopPass();
         },
         {"Second"}},
        {"named before an explicit group",
         [&] {
             undo.setGroupsByEvent(false);
             undo.setActionName("Crop");
             undo.beginUndoGrouping();
             list.append("a");
             undo.endUndoGrouping();
             finishEventLoopPass();
             undo.beginUndoGrouping();
             list.append("b");
             undo.endUndoGrouping();
         },
         {"", "Crop"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Stacks are cleared and grouping by event is restored between cases. A case may override
        // grouping itself, as the last one does.
        undo.removeAllActions();
        undo.setGroupsByEvent(true);
        c.passes();
        EXPECT_EQ(undoNamesByUndoingAll(undo), c.names);
        EXPECT_TRUE(list.items.isEmpty());
    }
}

TEST_F(UndoManagerTest, DisablingRegistrationNests)
{
    // Disabling is counted, so two disables need two enables; the first enable leaves registration
    // off.
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    list.append("a");
    undo.enableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    list.append("b");
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0); // dropped registrations open no group
    undo.enableUndoRegistration();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());

    lq::test::LogCapture log;
    undo.enableUndoRegistration(); // unmatched: ignored, so one disable still disables
    EXPECT_TRUE(log.contains("enableUndoRegistration"));
    undo.disableUndoRegistration();
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
}

TEST_F(UndoManagerTest, RemoveAllActionsWithTargetKeepsTheOthersAndWithoutClearsAll)
{
    // This second model shares the same manager, so their actions can be mixed within one group.
    ListModel other(undo);
    undo.setGroupsByEvent(false);
    edit("1", [&] { list.append("a"); });
    edit("2", [&] {
        list.append("b");
        other.append("x");
    });
    edit("3", [&] { other.append("y"); });
    edit("4", [&] { other.append("z"); });
    undo.undo(); // "4" goes to redo
    // Actions targeting other are dropped everywhere. Step "3" held only other's action and
    // vanishes, step "2" keeps list's remove of "b", and the redo step "4" goes too. Undoing "2"
    // therefore removes "b" but leaves "x" and "y" in other.
    undo.removeAllActions(&other);
    EXPECT_EQ(undo.undoActionName(), "2");
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(list.items, QStringList({"a"}));
    EXPECT_EQ(other.items, QStringList({"x", "y"}));
    undo.undo();
    EXPECT_TRUE(list.items.isEmpty());
    EXPECT_FALSE(undo.canUndo());

    // Without a target: both stacks and any open group go.
    edit("5", [&] { list.append("c"); });
    edit("6", [&] { list.append("d"); });
    undo.undo();
    undo.beginUndoGrouping();
    list.append("e");
    // Clears the open explicit group along with both stacks, so the level drops from 1 to 0.
    undo.removeAllActions();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, RemovingActionsDuringUndoSkipsThePendingOnesOfTheGroup)
{
    ListModel other(undo);
    // Each removal is registered as an action targeting list, in the same group as other's
    // inverse.
    const std::pair<const char *, std::function<void()>> removals[] = {
        {"the other target's", [&] { undo.removeAllActions(&other); }},
        {"all", [&] { undo.removeAllActions(); }},
    };
    for (const auto &[what, removal] : removals) {
        SCOPED_TRACE(what);
        other.items.clear();
        edit("Both", [&] {
            other.append("x");
            undo.registerUndo(&list, removal);
        });
        undo.undo();
        // other still holds "x", so its inverse, registered before the removal, did not run after
        // the removal cleared it.
        EXPECT_EQ(other.items, QStringList({"x"}));
        EXPECT_FALSE(undo.canUndo());
        EXPECT_FALSE(undo.canRedo());
    }
}

TEST_F(UndoManagerTest, ACommandInOnePassIsOneStep)
{
    struct Case
    {
        const char *what;
        bool groupsByEvent;
        std::function<void()> passes;
        int steps;
    };
    const auto explicitGroup = [&](const QString &item) {
        undo.beginUndoGrouping();
        list.append(item);
        undo.endUndoGrouping();
    };
    // With grouping by event on, explicit groups and loose registrations within one pass nest
    // inside the pass's group and make one step. Without it, or across two passes, each explicit
    // group is a step of its own.
    const Case cases[] = {
        {"explicit group, then a registration", true,
         [&] {
             explicitGroup("a");
             list.append("b");
             finishEventLoopPass();
         },
         1},
        {"two explicit groups", true,
         [&] {
             explicitGroup("a");
             explicitGroup("b");
             finishEventLoopPass();
         },
         1},
        {"explicit groups in two passes", true,
         [&] {
             explicitGroup("a");
             finishEventLoopPass();
             explicitGroup("b");
             finishEventLoopPass();
         },
         2},
        {"explicit groups without grouping by event", false,
         [&] {
             explicitGroup("a");
             explicitGroup("b");
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        undo.removeAllActions();
        undo.setGroupsByEvent(c.groupsByEvent);
        c.passes();
        EXPECT_EQ(undoNamesByUndoingAll(undo).size(), c.steps);
        EXPECT_TRUE(list.items.isEmpty());
    }

    // The pass's own group encloses the explicit one.
    undo.setGroupsByEvent(true);
    // Outside a pass, an explicit begin also opens the pass's group first, which gives level 2.
    undo.beginUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    finishEventLoopPass();
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST_F(UndoManagerTest, RegistrationOffTheMainThreadIsRefused)
{
    lq::test::LogCapture log;
    // The call from another thread is logged and refused, and it opens no group either.
    std::thread([&] { undo.registerUndo(this, [] {}); }).join();
    EXPECT_TRUE(log.contains("Program error"));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.groupingLevel(), 0);
}

TEST_F(UndoManagerTest, MisuseIsLoggedAndIgnored)
{
    lq::test::LogCapture log;
    // An unmatched end is logged and the level stays at 0 rather than going negative.
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);
    EXPECT_TRUE(log.contains("endUndoGrouping"));

    edit("1", [&] { list.append("a"); });
    finishEventLoopPass();
    undo.beginUndoGrouping();
    undo.beginUndoGrouping();
    log.clear();
    // With two explicit levels open, undo() refuses and logs, and the list keeps "a".
    undo.undo(); // two levels open: not an auto group to close
    EXPECT_EQ(list.items, QStringList({"a"}));
    EXPECT_TRUE(log.contains("open undo group"));
    undo.endUndoGrouping();
    undo.endUndoGrouping();

    // An action that ends more groups than it began cannot close the redo group early.
    undo.registerUndo(this, [&] {
        undo.endUndoGrouping();
        undo.undo();
        list.append("b");
    });
    log.clear();
    undo.undo();
    EXPECT_TRUE(log.contains("endUndoGrouping"));
    EXPECT_TRUE(log.contains("while undoing"));
    EXPECT_EQ(undo.groupingLevel(), 0);
    undo.redo(); // removes "b" again
    EXPECT_EQ(list.items, QStringList({"a"}));

    undo.setGroupsByEvent(false);
    log.clear();
    // With grouping by event off and no group open, the registration is logged.
    list.append("c");
    EXPECT_TRUE(log.contains("outside any group"));
}

// Counts changes as a document does, one a signal; saving makes the present count the clean one.
class ChangeCount
{
public:
    explicit ChangeCount(UndoManager &undo)
    {
        // Each signal moves the count by one: a closed or redone step adds one, and an undone step
        // subtracts one.
        QObject::connect(&undo, &UndoManager::stepClosed, [this] { ++m_count; });
        QObject::connect(&undo, &UndoManager::stepUndone, [this] { --m_count; });
        QObject::connect(&undo, &UndoManager::stepRedone, [this] { ++m_count; });
    }

    void save() { m_clean = m_count; }
    // The result goes negative when undo walks back past the saved point.
    int sinceSave() const { return m_count - m_clean; }

private:
    int m_count = 0;
    int m_clean = 0;
};

TEST_F(UndoManagerTest, StepNotificationsKeepADocumentsChangeCount)
{
    ChangeCount changes(undo);
    // A pass of a run, as a typing key makes it.
    const auto runPass = [&](const QString &item) {
        // joinRun asks that this pass's step join the run for list rather than start a new step.
        undo.joinRun(&list);
        list.append(item);
        finishEventLoopPass();
    };
    struct Step
    {
        const char *what;
        std::function<void()> act;
        int sinceSave;
    };
    // The steps share one count. "type c and undo it in one pass" nets zero, since the step closes
    // and is undone. The counts also show that a run moves the count once per pass: two run passes
    // add 2, and undoing the three-pass h, i, j run takes it from 1 to -2. A pass after a redo
    // starts a new step, and after endRun, "l" is a step of its own.
    const Step steps[] = {
        {"type a", [&] { list.append("a"); }, 0}, // the step closes with the pass
        {"end of the pass", [&] { finishEventLoopPass(); }, 1},
        {"save", [&] { changes.save(); }, 0},
        {"type b",
         [&] {
             list.append("b");
             finishEventLoopPass();
         },
         1},
        {"undo b", [&] { undo.undo(); }, 0},
        {"undo a", [&] { undo.undo(); }, -1},
        {"undo with nothing left", [&] { undo.undo(); }, -1},
        {"redo a", [&] { undo.redo(); }, 0},
        {"redo b", [&] { undo.redo(); }, 1},
        {"type c and undo it in one pass",
         [&] {
             list.append("c");
             undo.undo();
             finishEventLoopPass();
         },
         1},
        {"redo c", [&] { undo.redo(); }, 2},
        {"a pass that registers nothing",
         [&] {
             edit("Nothing", [] {});
             finishEventLoopPass();
         },
         2},
        {"a command of two groups and a registration",
         [&] {
             edit("Crop", [&] { list.append("d"); });
             edit("Crop", [&] { list.append("e"); });
             list.append("f");
             finishEventLoopPass();
         },
         3},
        {"an explicit group without grouping by event",
         [&] {
             undo.setGroupsByEvent(false);
             edit("Typing", [&] { list.append("g"); });
             undo.setGroupsByEvent(true);
         },
         4},
        {"undo the explicit group", [&] { undo.undo(); }, 3},
        {"undo the command", [&] { undo.undo(); }, 2},
        // A run's step takes in each of its passes until anything else happens.
        {"a run of two passes", [&] { runPass("h"), runPass("i"); }, 4},
        {"save", [&] { changes.save(); }, 0},
        {"the run goes on", [&] { runPass("j"); }, 1},
        {"undo the run", [&] { undo.undo(); }, -2},
        {"redo the run", [&] { undo.redo(); }, 1},
        {"a redo ends the run", [&] { runPass("k"); }, 2},
        {"undo the new step", [&] { undo.undo(); }, 1},
        {"the run ended", [&] { runPass("k"), undo.endRun(&list), runPass("l"); }, 3},
        {"undo what came after the end", [&] { undo.undo(); }, 2},
        {"revert",
         [&] {
             // The stacks are cleared and the present count becomes the clean one, so the document
             // reads as unchanged.
             undo.removeAllActions();
             changes.save();
         },
         0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(changes.sinceSave(), step.sinceSave);
    }
    EXPECT_EQ(list.items, QStringList({"a", "b", "c", "h", "i", "j", "k"}));
}

TEST_F(UndoManagerTest, StateChangedOnlyWhenSomethingVisibleChanges)
{
    // The spy counts emissions. The first registration and the rename each change what is visible;
    // the second append and the pass end do not, and the whole undo emits once.
    QSignalSpy spy(&undo, &UndoManager::stateChanged);
    list.append("a");
    EXPECT_EQ(spy.count(), 1);
    list.append("b"); // same open group: nothing visible changes
    EXPECT_EQ(spy.count(), 1);
    undo.setActionName("Typing");
    EXPECT_EQ(spy.count(), 2);
    finishEventLoopPass();
    EXPECT_EQ(spy.count(), 2);
    undo.undo(); // the redo group is filled while undoing, but one signal at the end
    EXPECT_EQ(spy.count(), 3);
}

} // namespace
