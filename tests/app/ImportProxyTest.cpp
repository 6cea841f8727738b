/*
 * Tests the document that opening a PDF creates. The fixture writes a one-page PDF, opens it
 * through the controller and expects an ImportProxy. With no note open, a new note takes the file
 * at once. Otherwise a dialog asks whether the file goes to a new note or to a chosen open note,
 * and stores that choice in the defaults. Imports show as "addPath:" entries recorded by the fake
 * note windows. Each test waits until the controller holds no ImportProxy, which happens on a
 * later pass of the event loop.
 */
#include "app/ImportProxy.h"

#include "AppTestSupport.h"
#include "platform/foundation/MainThread.h"
#include "platform/pdf/PdfTestFiles.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class ImportProxyTest : public DocumentControllerTest
{
protected:
    void SetUp() override
    {
        slides = folder.filePath(QStringLiteral("slides.pdf"));
        // The PDF has one page of 200×100 points.
        ASSERT_TRUE(writePdf(slides, {QSize(200, 100)}));
    }

    ImportProxy *openSlides()
    {
        // The cast gives null when opening made some other kind of document; EXPECT rather than
        // ASSERT, so callers check the result themselves.
        auto *proxy = qobject_cast<ImportProxy *>(open(slides));
        EXPECT_NE(proxy, nullptr);
        return proxy;
    }

    bool proxyGone() const
    {
        const std::vector<Document *> documents = controller->documents();
        // True once no document of the controller is an ImportProxy.
        return std::none_of(documents.begin(), documents.end(), [](Document *document) {
            return qobject_cast<ImportProxy *>(document) != nullptr;
        });
    }

    void waitUntilProxyGone() const
    {
        // Waits up to 2 s.
        runEventLoopUntil([this] { return proxyGone(); }, 2000ms);
        EXPECT_TRUE(proxyGone());
    }

    QStringList importsOf(const MyDocument &note) const
    {
        // Keeps only the recorded calls that contain "addPath:".
        return fakeWindow(note).calls.filter(QStringLiteral("addPath:"));
    }

public:
    // Public because the case lambdas reach it through an ImportProxyTest reference, where
    // protected access from the test class is not allowed.
    void closeAllNotes()
    {
        for (MyDocument *note : controller->notes())
            controller->closeDocument(note);
    }

    QString slides;
};

TEST_F(ImportProxyTest, WithNoNoteOpenANewNoteTakesTheFileAndNoQuestionIsShown)
{
    ImportProxy *proxy = openSlides();
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->importWindow() == nullptr || !proxy->importWindow()->isVisible());
    ASSERT_EQ(controller->notes().size(), 1u);
    EXPECT_EQ(importsOf(*controller->notes().front()),
              QStringList{QStringLiteral("addPath:") + slides});
    EXPECT_FALSE(proxyGone()) << "closed on the next pass, not at once";
    waitUntilProxyGone();
}

TEST_F(ImportProxyTest, TheQuestionListsTheNotesAndRemembersTheChoice)
{
    const QString saved = savedNote(QStringLiteral("Lecture.lumaquill"));
    MyDocument *lecture = qobject_cast<MyDocument *>(open(saved));
    controller->openUntitledDocumentAndDisplay(true);
    ASSERT_EQ(controller->notes().size(), 2u);

    ImportProxy *first = openSlides();
    ASSERT_TRUE(first->importWindow()->isVisible());
    EXPECT_EQ(first->importWindow()->windowTitle(), QStringLiteral("Importing slides.pdf"));
    EXPECT_TRUE(first->questionTextField()->text().endsWith(QStringLiteral("slides.pdf?")));
    QStringList names;
    for (int i = 0; i < first->documentButton()->count(); ++i)
        names.append(first->documentButton()->itemText(i));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Lecture"), QStringLiteral("Untitled")}));
    // Without a stored choice the dialog offers an open note, and nothing is written to the
    // defaults yet.
    EXPECT_EQ(first->choice()->checkedId(), ImportProxy::kOpenNote);
    EXPECT_FALSE(defaults->contains(QLatin1String(ImportProxy::kImportTypeKey)));

    // Clicking stores the choice at once, with 0 for a new note, and disables the list of notes.
    first->choice()->button(ImportProxy::kNewNote)->click();
    EXPECT_FALSE(first->documentButton()->isEnabled());
    EXPECT_EQ(defaults->object(QLatin1String(ImportProxy::kImportTypeKey)), QVariant(0));
    first->okClicked();
    ASSERT_EQ(controller->notes().size(), 3u);
    EXPECT_EQ(importsOf(*controller->notes().back()).size(), 1);
    EXPECT_TRUE(importsOf(*lecture).isEmpty());
    waitUntilProxyGone();

    // The next question starts with the remembered choice.
    ImportProxy *second = openSlides();
    EXPECT_EQ(second->choice()->checkedId(), ImportProxy::kNewNote);
    EXPECT_FALSE(second->documentButton()->isEnabled());
    second->choice()->button(ImportProxy::kOpenNote)->click();
    second->documentButton()->setCurrentText(QStringLiteral("Lecture"));
    second->okClicked();
    // Choosing an open note stores 1.
    EXPECT_EQ(defaults->object(QLatin1String(ImportProxy::kImportTypeKey)), QVariant(1));
    EXPECT_EQ(importsOf(*lecture), QStringList{QStringLiteral("addPath:") + slides});
    waitUntilProxyGone();
}

// The title bar shows the whole title, in a bold font with room for the window's own buttons, as
// far as the screen is wide.
TEST_F(ImportProxyTest, TheQuestionIsWideEnoughForItsTitle)
{
    // The second stays: only the first, untouched, would give way to the file.
    for (int notes = 0; notes < 2; ++notes)
        controller->openUntitledDocumentAndDisplay(true);
    // The last is wider than the screen, in words the question can wrap.
    for (const QString &name : {u"w"_s, QString(60, u'w'), u"ww "_s.repeated(80)}) {
        SCOPED_TRACE(name.toStdString());
        const QString named = folder.filePath(name + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::copy(slides, named));
        auto *proxy = qobject_cast<ImportProxy *>(open(named));
        ASSERT_NE(proxy, nullptr);
        QDialog *window = proxy->importWindow();
        ASSERT_TRUE(window->isVisible());
        QFont bold = window->font();
        bold.setBold(true);
        const QFontMetrics title(bold);
        const int screen = window->screen()->availableGeometry().width();
        // Expected width: the bold title's width plus four line heights, capped at the screen
        // width; a 300-pixel title at 15 pixels a line needs at least 360.
        EXPECT_GE(window->width(), std::min(screen, title.horizontalAdvance(window->windowTitle()) +
                                                        4 * title.height()));
        EXPECT_LE(window->width(), screen);
        // Rejected so that the proxy goes before the next name is opened.
        proxy->importWindow()->reject();
        waitUntilProxyGone();
    }
}

TEST_F(ImportProxyTest, TheAnswerDecidesWhoGetsTheFile)
{
    const struct
    {
        const char *name;
        std::function<void(ImportProxyTest &, ImportProxy &)> answer;
        QList<int> importsPerNote; // the two untitled notes
        int alerts;
    } cases[] = {
        {"two notes of one name: the first",
         [](auto &, ImportProxy &proxy) { proxy.okClicked(); },
         {1, 0},
         0},
        {"two notes of one name: the second",
         [](auto &, ImportProxy &proxy) {
             proxy.documentButton()->setCurrentIndex(1);
             proxy.okClicked();
         },
         {0, 1},
         0},
        {"cancel", [](auto &, ImportProxy &proxy) { proxy.cancelClicked(); }, {0, 0}, 0},
        {"window closed",
         [](auto &, ImportProxy &proxy) { proxy.importWindow()->reject(); },
         {0, 0},
         0},
        {"chosen note closed meanwhile",
         [](ImportProxyTest &test, ImportProxy &proxy) {
             test.closeAllNotes();
             proxy.okClicked();
         },
         {},
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so notes from earlier cases do not count; its note
        // windows are fakes that record calls.
        controller = std::make_unique<LumaDocumentController>([](MyDocument &note) {
            note.addWindowController(std::make_unique<FakeDocumentWindow>(note.textStorage()));
        });
        // Both notes are named Untitled, so only the list index tells them apart.
        controller->openUntitledDocumentAndDisplay(true);
        controller->openUntitledDocumentAndDisplay(true);
        // Alerts pile up across cases, so only the ones added by this case are checked.
        const int alertsBefore = alerts.count();
        ImportProxy *proxy = openSlides();
        ASSERT_TRUE(proxy->importWindow()->isVisible());
        c.answer(*this, *proxy);
        waitUntilProxyGone();
        QList<int> imports;
        for (MyDocument *note : controller->notes())
            imports.append(importsOf(*note).size());
        // For the closed-note case, no note is left, so the list is empty.
        EXPECT_EQ(imports, c.importsPerNote);
        ASSERT_EQ(alerts.count(), alertsBefore + c.alerts);
        if (c.alerts) {
            EXPECT_EQ(alerts.last().request.messageText, QStringLiteral("Error"));
            EXPECT_EQ(alerts.last().request.informativeText,
                      QStringLiteral("The document Untitled is no longer open"));
        }
    }
}

} // namespace
} // namespace lq::test
