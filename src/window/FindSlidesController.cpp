/*
 * Builds the find-in-slides window and runs its searches. Each edit goes to findTextChanged, which
 * starts a SlidesSearch on the loaded pages. The search reports back through firstMatchFound,
 * which shows a match at once, and searchFinished, which gives the count and turns on stepping.
 * findNext walks m_matches, showMatch moves and marks the PdfView, and Go passes the page to the
 * note's RecordingController. The searched note is kept as m_currentDoc plus two bare addresses
 * that the notification handlers compare; openDocument must set the note before loadSlides, which
 * reads m_currentDoc.
 */
#include "window/FindSlidesController.h"

#include "document/DocumentWindowController.h"
#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "shared/WindowFitting.h"
#include "window/PdfView.h"
#include "window/RecordingController.h"
#include "window/SlidesPages.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The instance sharedController makes; the destructor clears it, so a deleted window is made
// afresh on the next use.
FindSlidesController *s_shared = nullptr;
// Kept apart from the window so start-up can set it before the window exists; the lambda in
// sharedController reads it on every call, so a later set takes effect.
FindSlidesController::CurrentDocument s_sharedCurrentDocument;

} // namespace

FindSlidesController::FindSlidesController(CurrentDocument currentDocument, QWidget *parent)
    : QWidget(parent, Qt::Window), m_currentDocumentOf(std::move(currentDocument))
{
    setWindowTitle(tr("Find in Slides"));
    findTextField = new QLineEdit(this);
    findTextField->setPlaceholderText(tr("Text to find in the slides"));
    findTextField->setClearButtonEnabled(true);
    foundTextField = new QLabel(this);
    foundTextField->hide();

    slidesView = new PdfView(this);
    noTextView = new QWidget(this);
    noTextView->setBackgroundRole(QPalette::Base);
    noTextView->setAutoFillBackground(true);
    auto *slides = new QWidget(this);
    // The blank view is added first, the slides second; showMatch and showNoMatch switch between
    // them.
    m_slidesStack = new QStackedLayout(slides);
    m_slidesStack->addWidget(noTextView);
    m_slidesStack->addWidget(slidesView);
    slides->setMinimumSize(320, 240);

    prevButton = new QPushButton(tr("Previous"), this);
    nextButton = new QPushButton(tr("Next"), this);
    goButton = new QPushButton(tr("Go"), this);
    goButton->setToolTip(tr("Show this slide in the note's window"));
    // A click leaves the keyboard in the find field.
    for (QPushButton *button : {prevButton, nextButton, goButton})
        button->setFocusPolicy(Qt::TabFocus);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(foundTextField, 1);
    buttons->addWidget(prevButton);
    buttons->addWidget(nextButton);
    buttons->addWidget(goButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(findTextField);
    layout->addWidget(slides, 1);
    layout->addLayout(buttons);
    // Go, Next and Previous stay off until a search reports matches.
    enableButtons(false, false);

    // textEdited fires only on the user's edits, not on setText, so the code that loads slides
    // calls findTextChanged itself.
    connect(findTextField, &QLineEdit::textEdited, this, &FindSlidesController::findTextChanged);
    connect(nextButton, &QPushButton::clicked, this, &FindSlidesController::nextButtonPressed);
    connect(prevButton, &QPushButton::clicked, this, &FindSlidesController::prevButtonPressed);
    connect(goButton, &QPushButton::clicked, this, &FindSlidesController::goButtonPressed);
    // Return goes to the match shown and Escape closes: either way the note has the keyboard.
    connect(findTextField, &QLineEdit::returnPressed, goButton, &QPushButton::click);
    auto *close = new QAction(this);
    close->setShortcut(QKeySequence::Cancel);
    connect(close, &QAction::triggered, this, &FindSlidesController::handBackToNote);
    addAction(close);
    connect(&m_search, &SlidesSearch::firstMatchFound, this,
            &FindSlidesController::firstMatchFound);
    connect(&m_search, &SlidesSearch::finished, this, &FindSlidesController::searchFinished);
    observeNotes();
}

FindSlidesController::~FindSlidesController()
{
    // Drops both observers added in observeNotes, so their handlers no longer reach this window.
    lq::NotificationCenter::defaultCenter().removeObserver(static_cast<const QObject *>(this));
    if (s_shared == this)
        s_shared = nullptr;
}

FindSlidesController &FindSlidesController::sharedController()
{
    if (!s_shared) {
        s_shared = new FindSlidesController(
            [] { return s_sharedCurrentDocument ? s_sharedCurrentDocument() : nullptr; });
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, s_shared, [] { delete s_shared; });
    }
    return *s_shared;
}

void FindSlidesController::setSharedCurrentDocument(CurrentDocument currentDocument)
{
    s_sharedCurrentDocument = std::move(currentDocument);
}

void FindSlidesController::observeNotes()
{
    // Both may come from any thread; the work is done on the main thread, where the searched
    // note is compared by the address the notification gives.
    lq::NotificationCenter &center = lq::NotificationCenter::defaultCenter();
    center.addObserver(static_cast<const QObject *>(this), QStringLiteral("slides_changed"),
                       nullptr, [this](const lq::Notification &notification) {
                           lq::postToMainThread(this, [this, owner = notification.sender] {
                               // The note is also a RecordingOwner, and a cast to another base can
                               // give a different address than its QObject address, so each
                               // notification is compared with the matching stored form.
                               if (owner && owner == m_currentDocAsOwner) {
                                   loadSlides();
                                   findTextChanged();
                               }
                           });
                       });
    center.addObserver(static_cast<const QObject *>(this),
                       QLatin1String(MyDocument::kDocumentClosingNotification), nullptr,
                       [this](const lq::Notification &notification) {
                           lq::postToMainThread(this, [this, document = notification.sender] {
                               if (document && document == m_currentDocAsSender) {
                                   reset();
                                   // With null, openDocument asks for the note now current, so the
                                   // window moves to that note if there is one; findTextChanged
                                   // then runs the typed text again, or disables the buttons when
                                   // nothing loaded.
                                   openDocument(nullptr);
                                   findTextChanged();
                               }
                           });
                       });
}

void FindSlidesController::showWindow(MyDocument *sender)
{
    // Only a different note is loaded; showing again for the same note keeps its search and the
    // match in view.
    const bool load = sender && sender != m_currentDoc;
    // The window is placed beside a note's window only the first time; later shows keep wherever
    // the user moved it.
    if (!m_located) {
        const DocumentWindowController *controller = sender ? sender->windowController() : nullptr;
        fitWindowToDocument(this, controller ? controller->outlets().window : nullptr);
        m_located = true;
    }
    show();
    raise();
    activateWindow();
    // Typing goes into the find field, whichever control had the keyboard when the window was
    // left (Go pressed from the keyboard).
    findTextField->setFocus(Qt::ActiveWindowFocusReason);
    if (load) {
        openDocument(sender);
        findTextChanged();
    }
}

MyDocument *FindSlidesController::currentDoc() const
{
    return m_currentDoc;
}

void FindSlidesController::setCurrentDoc(MyDocument *document)
{
    m_currentDoc = document;
    m_currentDocAsSender = document ? static_cast<const QObject *>(document) : nullptr;
    // Both forms are stored once here, so the handlers only compare pointers and never follow
    // them.
    m_currentDocAsOwner = document ? static_cast<const RecordingOwner *>(document) : nullptr;
}

bool FindSlidesController::openDocument(MyDocument *document)
{
    // Null asks the current-note callback, which may also give null.
    if (!document && m_currentDocumentOf)
        document = m_currentDocumentOf();
    // A closed note is never searched again, whatever answers as current meanwhile.
    if (!document || document->isClosed())
        return false;
    setCurrentDoc(document);
    return loadSlides();
}

bool FindSlidesController::loadSlides()
{
    // The running search is cancelled before the pages change, so no result from the old slides
    // arrives afterwards.
    m_search.cancel();
    const WrenRecording *recording = m_currentDoc ? &m_currentDoc->recordingObject() : nullptr;
    const QString path =
        recording && recording->hasSlides() ? recording->slidesFileName() : QString();
    if (path.isEmpty()) {
        reset();
        return false;
    }
    lq::Error error;
    m_pdfDoc = SlidesPages::open(path, &error);
    // Clearing the last search text makes the next findTextChanged search the new pages, instead
    // of returning early on unchanged text.
    m_findString.clear();
    m_matches.clear();
    m_found = -1;
    // Slides that cannot be read leave the view empty, not showing the ones searched before.
    slidesView->setDocument(m_pdfDoc);
    return m_pdfDoc != nullptr;
}

void FindSlidesController::reset()
{
    m_search.cancel();
    setCurrentDoc(nullptr);
    m_pdfDoc.reset();
    m_matches.clear();
    m_found = -1;
    foundTextField->hide();
    enableButtons(false, false);
    showNoMatch();
}

void FindSlidesController::enableButtons(bool go, bool stepping)
{
    goButton->setEnabled(go);
    nextButton->setEnabled(stepping);
    prevButton->setEnabled(stepping);
}

void FindSlidesController::findTextChanged()
{
    if (!m_pdfDoc) {
        foundTextField->hide();
        enableButtons(false, false);
        return;
    }
    const QString text = findTextField->text();
    // Unchanged non-empty text needs no new search; empty text falls through, so clearing the
    // field always cancels and blanks the view.
    if (text == m_findString && !text.isEmpty())
        return;
    m_findString = text;
    m_matches.clear();
    m_found = -1;
    foundTextField->hide();
    enableButtons(false, false);
    if (text.isEmpty()) {
        m_search.cancel();
        showNoMatch();
        return;
    }
    m_search.start(m_pdfDoc, text);
}

void FindSlidesController::firstMatchFound(const SlidesSearch::Match &match)
{
    // Only the first match is kept until searchFinished brings the full list; Go works now, but
    // stepping waits for the count.
    m_matches = {match};
    m_found = 0;
    goButton->setEnabled(true);
    showMatch(match);
}

void FindSlidesController::searchFinished(const std::vector<SlidesSearch::Match> &matches)
{
    m_matches = matches;
    const auto count = matches.size();
    foundTextField->setText(
        tr("%1 occurrence%2 found").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
    foundTextField->show();
    // One match is enough for Go; Next and Previous need at least two.
    enableButtons(count >= 1, count >= 2);
    if (matches.empty())
        showNoMatch();
}

void FindSlidesController::nextButtonPressed()
{
    findNext(false);
}

void FindSlidesController::prevButtonPressed()
{
    findNext(true);
}

void FindSlidesController::findNext(bool backwards)
{
    if (!m_pdfDoc || m_matches.empty())
        return;
    const int count = static_cast<int>(m_matches.size());
    // Past either end the search wraps round.
    if (m_found < 0)
        m_found = backwards ? count - 1 : 0;
    else
        m_found = (m_found + (backwards ? count - 1 : 1)) % count;
    showMatch(m_matches[static_cast<size_t>(m_found)]);
}

void FindSlidesController::showMatch(const SlidesSearch::Match &match)
{
    // showNoMatch detaches the pages from the view, so they are attached again before a page is
    // shown.
    if (slidesView->document() != m_pdfDoc)
        slidesView->setDocument(m_pdfDoc);
    slidesView->goToPage(match.page);
    slidesView->setHighlight({match.page, match.bounds});
    m_slidesStack->setCurrentWidget(slidesView);
}

void FindSlidesController::showNoMatch()
{
    slidesView->setDocument(nullptr);
    m_slidesStack->setCurrentWidget(noTextView);
}

void FindSlidesController::goButtonPressed()
{
    // The view has no document after showNoMatch, so Go does nothing while the blank view is up.
    if (!m_pdfDoc || !m_currentDoc || !slidesView->document())
        return;
    // Only a RecordingController can choose a slide; under any other controller the window stays
    // open.
    auto *controller = dynamic_cast<RecordingController *>(m_currentDoc->windowController());
    if (!controller)
        return;
    // The view's page is given plus one, so page 0 is passed as slide 1.
    controller->chooseSlide(static_cast<uint32_t>(slidesView->currentPage()) + 1);
    handBackToNote();
}

void FindSlidesController::handBackToNote()
{
    hide();
    const DocumentWindowController *controller =
        m_currentDoc ? m_currentDoc->windowController() : nullptr;
    // The note's window takes focus back only when its controller still has a window.
    if (QMainWindow *window = controller ? controller->outlets().window : nullptr)
        window->activateWindow();
}
