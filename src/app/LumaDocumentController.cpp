/*
 * Owns the program's open documents in insertion order and handles how they open, get windows and
 * close. openDocument finds an already open file by its canonical path, or else checks that the
 * file exists and makes a note or an import proxy according to documentTypeForContentsOfUrl. A
 * note is added through addNote, and giveWindow gives it a window whose Close events this
 * controller filters. A close either lets the document ask (the event loop turns until it answers)
 * or autosaves via closeUnasked, then takes the document out of the list and destroys it. The
 * first document added is remembered as the initial one; the next addition that has a file closes
 * it when it is still untitled, unedited and not recording.
 */
#include "app/LumaDocumentController.h"

#include "app/DocumentTypes.h"
#include "app/ImportProxy.h"
#include "document/DocumentWindowController.h"
#include "document/MyDocument.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/MainMenu.h"
#include "shared/WindowFitting.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Set by each constructor and cleared only by the destructor of the controller it still points to,
// so the controller built last wins.
LumaDocumentController *g_shared = nullptr;

// Both are in seconds.
constexpr int kDefaultAutosavingDelay = 900;
constexpr int kShortestAutosavingDelay = 60;

// Only numeric variant types count: a string such as "120" is not a number, so the 900-second
// default applies.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// canonicalFilePath is empty for a path that does not exist; such a path is compared by its
// absolute form instead.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

// Null for import proxies and for notes that have no window controller.
QMainWindow *windowOf(const lq::Document *document)
{
    const auto *note = qobject_cast<const MyDocument *>(document);
    if (!note || !note->windowController())
        return nullptr;
    return note->windowController()->outlets().window;
}

} // namespace

LumaDocumentController::LumaDocumentController(WindowMaker makeWindow, QObject *parent)
    : QObject(parent), m_makeWindow(std::move(makeWindow))
{
    // The setter is static, so the delay applies to every document.
    lq::Document::setAutosaveDelay(autosavingDelayFromDefaults());
    // Folders the user sees as files: notes and exported rich text with images.
    lq::FilePanel::setPackageExtensions(
        {QLatin1String(MyDocument::kFileExtension), QStringLiteral("rtfd")});
    g_shared = this;
}

LumaDocumentController::~LumaDocumentController()
{
    if (g_shared == this)
        g_shared = nullptr;
    // Windows go before the documents that fill them.
    while (!m_documents.empty())
        m_documents.pop_back();
}

LumaDocumentController *LumaDocumentController::shared()
{
    return g_shared;
}

int LumaDocumentController::autosavingDelayFromDefaults()
{
    const QVariant value = lq::UserDefaults::standard().object(QLatin1String(kAutosavingDelayKey));
    if (!isNumber(value))
        return kDefaultAutosavingDelay;
    const double seconds = value.toDouble();
    // Worked through: 30 gives 60, and 60 also gives 60 because it is not greater; 120.7 is cut to
    // 120, and 1e12 is capped at 1e9 before the cast so it fits an int.
    return seconds > kShortestAutosavingDelay ? static_cast<int>(std::min(seconds, 1e9))
                                              : kShortestAutosavingDelay;
}

std::vector<lq::Document *> LumaDocumentController::documents() const
{
    std::vector<lq::Document *> all;
    for (const auto &document : m_documents)
        all.push_back(document.get());
    return all;
}

std::vector<MyDocument *> LumaDocumentController::notes() const
{
    std::vector<MyDocument *> all;
    for (const auto &document : m_documents) {
        if (auto *note = qobject_cast<MyDocument *>(document.get()))
            all.push_back(note);
    }
    return all;
}

lq::Document *LumaDocumentController::documentForUrl(const QString &path) const
{
    // Untitled documents never match; a path that is a symlink to an open file finds that file's
    // document.
    const QString wanted = canonical(path);
    for (const auto &document : m_documents) {
        if (!document->fileUrl().isEmpty() && canonical(document->fileUrl()) == wanted)
            return document.get();
    }
    return nullptr;
}

MyDocument *LumaDocumentController::noteForWindow(const QWidget *window) const
{
    if (!window)
        return nullptr;
    // window() gives the top-level widget, so a child widget finds its note too.
    const QWidget *topLevel = window->window();
    for (MyDocument *note : notes()) {
        if (windowOf(note) && windowOf(note) == topLevel)
            return note;
    }
    return nullptr;
}

MyDocument *LumaDocumentController::currentNote() const
{
    return noteForWindow(QApplication::activeWindow());
}

void LumaDocumentController::addDocument(std::unique_ptr<lq::Document> document)
{
    // Only the first document ever added becomes the initial one; m_initialOpened stays true, so
    // no later document replaces it.
    if (!m_initialOpened) {
        m_initialOpened = true;
        m_initialDoc = document.get();
    } else if (m_initialDoc) {
        // Runs before the push, so the new document is not yet in the list that
        // replaceInitialDocument walks.
        replaceInitialDocument(*document);
    }
    m_documents.push_back(std::move(document));
}

void LumaDocumentController::replaceInitialDocument(const lq::Document &added)
{
    const lq::Document *initial = m_initialDoc;
    // Cleared before any check: the first later addition decides once. A second untitled note, for
    // example, leaves the initial note open for good.
    m_initialDoc = nullptr;
    if (added.fileUrl().isEmpty())
        return;
    // documents() is a copy, so closeDocument may erase from m_documents while this loop runs.
    for (lq::Document *document : documents()) {
        const auto *note = qobject_cast<const MyDocument *>(document);
        // A note that records has not necessarily been marked edited yet.
        if (document == initial && !document->isDocumentEdited() && document->fileUrl().isEmpty() &&
            !(note && note->recording.load()))
            closeDocument(document);
    }
}

std::unique_ptr<lq::Document> LumaDocumentController::takeDocument(lq::Document *document)
{
    const auto found =
        std::find_if(m_documents.begin(), m_documents.end(),
                     [document](const auto &owned) { return owned.get() == document; });
    if (found == m_documents.end())
        return nullptr;
    std::unique_ptr<lq::Document> taken = std::move(*found);
    m_documents.erase(found);
    // Cleared so that a removed document is never compared or closed as the initial one.
    if (m_initialDoc == document)
        m_initialDoc = nullptr;
    return taken;
}

void LumaDocumentController::showRecordingRefusal()
{
    lq::AlertRequest alert;
    alert.messageText =
        tr("I'm sorry, but you cannot close a Luma Quill document while it is recording.");
    alert.informativeText =
        tr("If you want to close this document, you need to stop recording first.");
    lq::AlertPresenter::current().runModal(alert);
}

bool LumaDocumentController::closeDocument(lq::Document *document, Asking asking)
{
    if (asking == Asking::Nobody) {
        if (!closeUnasked(document))
            return false;
    } else {
        // A question shown as a sheet answers later: the event loop turns meanwhile.
        const auto answer = std::make_shared<std::optional<bool>>();
        // The answer lives in a shared_ptr so that a callback that runs after this call returns
        // still writes to live memory. No answer within 24 hours counts as the document being
        // kept.
        document->closeWhenAllowed([answer](bool closed) { *answer = closed; });
        lq::runEventLoopUntil([answer] { return answer->has_value(); }, std::chrono::hours(24));
        if (!answer->value_or(false))
            return false;
    }
    if (QMainWindow *window = windowOf(document))
        window->removeEventFilter(this);
    // taken goes out of scope on return, and that destroys the document.
    std::unique_ptr<lq::Document> taken = takeDocument(document);
    return true;
}

bool LumaDocumentController::closeUnasked(lq::Document *document)
{
    auto *note = qobject_cast<MyDocument *>(document);
    if (note && note->recording.load()) {
        showRecordingRefusal();
        return false;
    }
    lq::Error error;
    // Keys typed while an autosave runs are not in it: autosaved again until none is left.
    while (document->hasUnautosavedChanges()) {
        if (document->autosave(false, &error))
            continue;
        lq::AlertRequest alert;
        alert.style = lq::AlertRequest::Style::Critical;
        alert.messageText =
            tr("The note “%1” cannot be closed because its changes could not be saved.")
                .arg(document->displayName());
        alert.informativeText = error.descriptionWithCause();
        lq::AlertPresenter::current().runModal(alert);
        return false;
    }
    document->close();
    return true;
}

bool LumaDocumentController::closeAllDocuments(Asking asking)
{
    // Checked before anything closes, so that a refusal never leaves only some documents closed.
    for (MyDocument *note : notes()) {
        if (note->recording.load()) {
            showRecordingRefusal();
            return false;
        }
    }
    // Loops over a copy; documents closed before the one that stays remain closed.
    for (lq::Document *document : documents()) {
        if (!closeDocument(document, asking))
            return false;
    }
    return true;
}

void LumaDocumentController::closeDocumentLater(lq::Document *document)
{
    // QPointer turns null when the document is destroyed, and the timer's context object drops the
    // call if this controller goes first.
    QPointer<lq::Document> guarded(document);
    QTimer::singleShot(0, this, [this, guarded] {
        if (guarded)
            closeDocument(guarded.data());
    });
}

bool LumaDocumentController::performClose(lq::Document *document)
{
    // Read before closing, because closeDocument destroys the document.
    const bool wasNote = qobject_cast<MyDocument *>(document) != nullptr;
    if (!closeDocument(document))
        return false;
    // Only notes count: a closed proxy does not emit, and neither does a note closed while proxies
    // remain, unless no note is left.
    if (wasNote && notes().empty())
        Q_EMIT lastNoteClosed();
    return true;
}

void LumaDocumentController::giveWindow(MyDocument &note)
{
    // When the maker gives no window controller, windowOf is null, and the note gets no cascade,
    // menu, filter or title.
    m_makeWindow(note);
    QMainWindow *window = windowOf(&note);
    if (!window)
        return;
    // The new window cascades from the last visible window of a note added before it.
    const QWidget *previous = lastShownWindowBefore(&note);
    if (previous && note.shouldCascadeWindows())
        cascadeWindow(window, previous);
    if (lq::MainMenu *menu = lq::MainMenu::current())
        menu->attachTo(window->menuBar());
    window->installEventFilter(this);
    // The title names the note and marks unsaved changes.
    const auto showTitle = [window, &note] {
        // "[*]" is where Qt shows the modified mark that setWindowModified switches on.
        window->setWindowTitle(note.displayName() + QStringLiteral("[*]"));
        window->setWindowModified(note.isDocumentEdited());
    };
    showTitle();
    // window is the connection's context, so the title updates stop when the window is destroyed.
    connect(&note, &lq::Document::fileUrlChanged, window, showTitle);
    connect(&note, &lq::Document::editedChanged, window, showTitle);
}

void LumaDocumentController::showDocument(lq::Document *document)
{
    if (auto *proxy = qobject_cast<ImportProxy *>(document)) {
        proxy->showWindow();
        return;
    }
    if (QMainWindow *window = windowOf(document)) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

const QWidget *LumaDocumentController::lastShownWindowBefore(const lq::Document *document) const
{
    const QWidget *shown = nullptr;
    // Stops at document itself; when document is not a note, the last visible window of all notes
    // is returned.
    for (const MyDocument *note : notes()) {
        if (note == document)
            break;
        if (const QWidget *window = windowOf(note); window && window->isVisible())
            shown = window;
    }
    return shown;
}

bool LumaDocumentController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close)
        return false;
    MyDocument *note = noteForWindow(qobject_cast<QWidget *>(watched));
    if (!note)
        return false;
    // The window goes with its note, after this event.
    event->ignore();
    QPointer<MyDocument> guarded(note);
    QTimer::singleShot(0, this, [this, guarded] {
        if (guarded)
            performClose(guarded.data());
    });
    return true;
}

MyDocument *LumaDocumentController::addNote(std::unique_ptr<MyDocument> note, bool display)
{
    MyDocument *added = note.get();
    addDocument(std::move(note));
    giveWindow(*added);
    if (display)
        showDocument(added);
    return added;
}

MyDocument *LumaDocumentController::openUntitledDocumentAndDisplay(bool display)
{
    std::unique_ptr<MyDocument> created = MyDocument::create();
    if (!created)
        return nullptr; // the note has told the user why
    return addNote(std::move(created), display);
}

MyDocument *LumaDocumentController::reopenAutosavedNote(const QString &path, lq::Error *error)
{
    std::unique_ptr<MyDocument> note = MyDocument::create();
    if (!note) {
        lq::setError(error, lq::Error(QStringLiteral("status"), 3072,
                                      tr("The note has no temporary folder.")));
        return nullptr;
    }
    if (!note->reopenAutosavedContents(path, error)) {
        note->close(); // its temporary folder goes
        return nullptr;
    }
    return addNote(std::move(note), true);
}

void LumaDocumentController::openDocument(const QString &path, bool display,
                                          const Completion &completion, const QString &searchText)
{
    // The completion runs first, and then, for a note and a non-empty searchText, the search.
    const auto finish = [&](lq::Document *document, bool alreadyOpen, const lq::Error &error) {
        if (completion)
            completion(document, alreadyOpen, error);
        auto *note = qobject_cast<MyDocument *>(document);
        if (note && !searchText.isEmpty())
            note->searchForPhrase(searchText);
    };
    // Already open: shown only when display is set, reported with alreadyOpen true and an empty
    // error.
    if (lq::Document *open = documentForUrl(path)) {
        if (display)
            showDocument(open);
        finish(open, true, {});
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The error names the absolute path with the platform's separators.
    if (!lq::FileOperations::current().exists(absolute)) {
        finish(nullptr, false,
               lq::Error(QStringLiteral("status"), -4,
                         tr("“%1” cannot be opened because it does not exist.")
                             .arg(QDir::toNativeSeparators(absolute))));
        return;
    }
    lq::Error error;
    switch (documentTypeForContentsOfUrl(absolute)) {
    case DocumentType::Note: {
        std::unique_ptr<MyDocument> note = MyDocument::create();
        if (!note) {
            // openFiles raises no alert for code 3072; the failed create has already told the user
            // why.
            finish(nullptr, false, lq::Error(QStringLiteral("status"), 3072, QString()));
            return;
        }
        // The file is read before addNote, so the note has its file when addDocument weighs
        // replacing the initial note.
        if (!note->openUrl(absolute, &error)) {
            note->close(); // its temporary folder goes
            finish(nullptr, false, error);
            return;
        }
        finish(addNote(std::move(note), display), false, {});
        return;
    }
    case DocumentType::Import: {
        auto proxy = std::make_unique<ImportProxy>(*this);
        proxy->readFromUrl(absolute, nullptr);
        // The file is set before addDocument so that the proxy can replace the untouched initial
        // note. The proxy gets no window from giveWindow; showDocument shows its own.
        proxy->setFileUrl(absolute);
        ImportProxy *opened = proxy.get();
        addDocument(std::move(proxy));
        if (display)
            showDocument(opened);
        finish(opened, false, {});
        return;
    }
    case DocumentType::Unsupported:
        // This message names only the file, not its full path.
        finish(nullptr, false,
               lq::Error(QStringLiteral("status"), -4,
                         tr("“%1” cannot be opened because Luma Quill does not open files of "
                            "this kind.")
                             .arg(QFileInfo(path).fileName())));
        return;
    }
}

void LumaDocumentController::openFiles(const QStringList &paths, const QString &searchText)
{
    for (const QString &path : paths) {
        // Each path opens and shows in turn; a failure's alert is modal, so the next path opens
        // only after the user dismisses it.
        openDocument(
            path, true,
            [](lq::Document *, bool, const lq::Error &error) {
                // A cancelled opening (3072) has told the user already.
                if (error.isNull() || error.code() == 3072)
                    return;
                lq::AlertRequest alert;
                alert.style = lq::AlertRequest::Style::Critical;
                alert.messageText = error.localizedDescription();
                lq::AlertPresenter::current().runModal(alert);
            },
            searchText);
    }
}
