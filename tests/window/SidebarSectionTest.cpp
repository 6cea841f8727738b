/*
 * Exercises SidebarSection on its own and inside the document window's sidebar: collapsing and
 * expanding, dropping files on the slides targets, and stacking order. ShownSection builds a
 * visible section around a content widget of known size. The collapse test reads the section's
 * state through the content widget's maximum height and visibility. SectionDropTest sends
 * synthetic drag-enter and drop events straight to a widget. It then compares the commands and
 * alerts recorded by the PanesTest fixture against a table of cases.
 */
#include "window/SidebarSection.h"

#include "PanesFixture.h"
#include "window/DragFileView.h"
#include "window/PDFMiniView.h"

#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace Qt::StringLiterals;

// A section with content of a known height, shown at its own size.
struct ShownSection
{
    // Sizes are set before show() so that the first layout already sees content 200 wide and at
    // least 80 high inside a 220 by 120 section.
    ShownSection()
    {
        content->setFixedWidth(200);
        content->setMinimumHeight(80);
        section.resize(220, 120);
        section.show();
    }

    // Members are initialised in declaration order, so content must stay declared above section
    // for the pointer to exist when the section is built from it.
    QWidget *content = new QWidget;
    SidebarSection section{u"Video"_s, content};
};

// Both the instant and the animated path must end in the same states: collapsed means a height cap
// of 0 and hidden content, open means no cap and visible content.
TEST(SidebarSectionTest, CollapsesToNoHeightAndOpensToItsOwnAtOnceOrSliding)
{
    const struct
    {
        const char *name;
        bool instant;
    } cases[] = {{"instant", true}, {"animated", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShownSection shown;
        SidebarSection &section = shown.section;
        section.setExpanded(false, c.instant);
        // Repeating the same collapse request must still end collapsed rather than reversing or
        // restarting into an open state.
        section.setExpanded(false, c.instant);
        if (!c.instant) {
            // Half-way the content is still partly there.
            QTest::qWait(SidebarSection::kAnimationMilliseconds / 4);
            // A cap above 0 after a quarter of the animation shows that the animated path shrinks
            // the cap step by step instead of jumping to 0.
            EXPECT_GT(shown.content->maximumHeight(), 0);
        }
        // The instant case is expected to be done already; the animated one is polled for up to
        // two seconds until the content is hidden.
        EXPECT_TRUE(lq::runEventLoopUntil([&] { return shown.content->isHidden(); },
                                          std::chrono::seconds(2)));
        EXPECT_EQ(shown.content->maximumHeight(), 0);
        EXPECT_FALSE(section.expanded());
        EXPECT_FALSE(section.disclosureButton()->isChecked());

        // QWIDGETSIZE_MAX is Qt's "no limit", so the content is back to its own height rather than
        // a fixed one.
        section.setExpanded(true, c.instant);
        EXPECT_TRUE(
            lq::runEventLoopUntil([&] { return shown.content->maximumHeight() == QWIDGETSIZE_MAX; },
                                  std::chrono::seconds(2)));
        EXPECT_TRUE(shown.content->isVisible());
        EXPECT_TRUE(section.expanded());
        EXPECT_TRUE(section.disclosureButton()->isChecked());
    }
}

class SectionDropTest : public lq::test::PanesTest
{
protected:
    // Sends a drag offering actions with the addresses, then drops it when it was accepted.
    // Answers whether the drag was accepted and whether the drop was.
    std::pair<bool, bool> drop(QWidget *target, const QList<QUrl> &urls, Qt::DropActions actions)
    {
        // The mime data lives on the stack, which is enough because sendEvent delivers both events
        // synchronously before this function returns.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(10, 10);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A refused enter ends the drag here, so no drop is sent and the pair reports both as
        // false.
        if (!enter.isAccepted())
            return {false, false};
        QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        return {true, dropped.isAccepted()};
    }
};

// A drag that is not refused at once (with the no-drop cursor) shows the copy cursor.
TEST_F(SectionDropTest, OneSlidesOrMediaFileIsAddedAndOtherDropsAreNot)
{
    const QString pdf = makeSlides(1);
    const QString shouted = makeSlides(1, u"Lecture.PDF"_s);
    const QString movie = makeFile(u"clip.mp4"_s);
    const QString text = makeFile(u"notes.txt"_s);
    const auto files = [](const QStringList &paths) {
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        return urls;
    };
    // entered and accepted are the answers to the enter and drop events, calls is what the fake
    // commands recorded, and an empty alert means none may appear. A text file or two files pass
    // the enter but fail the drop, and only the two-file case alerts. Move or link only and a
    // non-local URL are refused at the enter.
    const struct
    {
        const char *name;
        QList<QUrl> urls;
        Qt::DropActions actions;
        bool entered;
        bool accepted;
        QStringList calls;
        QString alert;
    } cases[] = {
        {"slides", files({pdf}), Qt::CopyAction, true, true, {u"addSlides:"_s + pdf}, {}},
        {"slides named in capitals",
         files({shouted}),
         Qt::CopyAction,
         true,
         true,
         {u"addSlides:"_s + shouted},
         {}},
        {"media",
         files({movie}),
         Qt::CopyAction | Qt::MoveAction,
         true,
         true,
         {u"importMediaFromFile:"_s + movie},
         {}},
        {"text", files({text}), Qt::CopyAction, true, false, {}, {}},
        {"two files",
         files({pdf, movie}),
         Qt::CopyAction,
         true,
         false,
         {},
         u"Error - Luma Quill can only accept 1 slides or media file, but received 2 files"_s},
        {"move or link only", files({pdf}), Qt::MoveAction | Qt::LinkAction, false, false, {}, {}},
        {"a web link",
         {QUrl(u"https://example.org/talk.pdf"_s)},
         Qt::CopyAction,
         false,
         false,
         {},
         {}},
    };
    // The slides section, the pane behind the slide and the slide shown take drops alike.
    for (QWidget *target : {static_cast<QWidget *>(window().slidesSectionView),
                            static_cast<QWidget *>(window().slidesDropTarget),
                            static_cast<QWidget *>(window().slidesPDFMiniView)}) {
        // Each case clears the recorded calls and notes the alert count so that it is judged only
        // by its own effects on each of the three targets.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(target->metaObject()->className());
            EXPECT_TRUE(target->acceptDrops());
            commands.calls.clear();
            const int alertsBefore = alerts.count();
            const auto [entered, accepted] = drop(target, c.urls, c.actions);
            EXPECT_EQ(entered, c.entered);
            EXPECT_EQ(accepted, c.accepted);
            EXPECT_EQ(commands.calls, c.calls);
            // A case that names an alert must add exactly one; any other case must add none.
            EXPECT_EQ(alerts.count(), alertsBefore + (c.alert.isEmpty() ? 0 : 1));
            if (!c.alert.isEmpty()) {
                EXPECT_EQ(alerts.last().request.messageText, c.alert);
            }
        }
    }
}

TEST_F(SectionDropTest, SectionsStayAtTheTopOfTheSidebarOpenOrShut)
{
    window().show();
    const QList<SidebarSection *> sections{window().audioSectionView, window().videoSectionView,
                                           window().slidesSectionView};
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        for (SidebarSection *section : sections)
            section->setExpanded(expanded);
        // The predicate is never true, so this just runs the event loop for 20 ms to let the
        // layout settle; the result is ignored.
        lq::runEventLoopUntil([] { return false; }, std::chrono::milliseconds(20));
        // Each section starts where the one above it ends; the space left is below them.
        for (qsizetype i = 1; i < sections.size(); ++i)
            EXPECT_EQ(sections[i]->geometry().top(), sections[i - 1]->geometry().bottom() + 1);
        // The bottom of the last section must fit inside the sidebar's inner widget, and the first
        // section must start within 60 pixels of its top.
        const QWidget *inner = window().mediaSideBar->widget();
        EXPECT_LE(sections.last()->geometry().bottom(), inner->height());
        EXPECT_LT(sections.first()->geometry().top(), 60);
    }
}

} // namespace
