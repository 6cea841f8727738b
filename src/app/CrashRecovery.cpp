#include "app/CrashRecovery.h"

#include "app/LeftoverRecordings.h"
#include "app/LumaDocumentController.h"
#include "document/BMProgressController.h"
#include "document/InformationBar.h"
#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertPresenter.h"
#include "shared/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace crash_recovery {

namespace {

enum RecordingAnswer { kOpen = 0, kDiscard = 1 };

QString text(const char *sourceText)
{
    return QCoreApplication::translate("CrashRecovery", sourceText);
}

void tell(const QString &message, const QString &informative)
{
    lq::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = informative;
    lq::AlertPresenter::current().runModal(alert);
}

bool isAutosavedCopy(const QString &package)
{
    return !package.isEmpty() && QFileInfo(package).absolutePath() ==
                                     QFileInfo(lq::Document::autosaveFolder()).absoluteFilePath();
}

// Whether a leftover's package is an untitled note's: none, or its autosaved copy.
bool isUntitled(const QString &package)
{
    return package.isEmpty() || isAutosavedCopy(package);
}

QString nameOf(const QString &package)
{
    return QFileInfo(package).completeBaseName();
}

void reopenAutosavedNotes(LumaDocumentController &documents, const QStringList &inUse)
{
    const QDir folder(lq::Document::autosaveFolder());
    const QStringList pattern{QStringLiteral("*.") + QLatin1String(MyDocument::kFileExtension)};
    for (const QFileInfo &package :
         folder.entryInfoList(pattern, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = package.absoluteFilePath();
        const bool heldByANote = std::any_of(inUse.begin(), inUse.end(), [&](const auto &used) {
            return QFileInfo(used).absoluteFilePath() == path;
        });
        if (heldByANote)
            continue;
        lq::Error error;
        if (documents.reopenAutosavedNote(path, &error) || error.code() == 3072)
            continue;
        tell(text("The note “%1” that Luma Quill kept when it last ended cannot be opened.")
                 .arg(package.completeBaseName()),
             text("%1 It stays in “%2”.").arg(error.localizedDescription(), folder.path()));
    }
}

bool askToOpen(const LeftoverNote &note)
{
    const QLocale locale;
    const QString when = text("It was last changed on %1 at %2.")
                             .arg(information_bar::longDate(note.lastChanged.date(), locale),
                                  locale.toString(note.lastChanged.time(), QLocale::ShortFormat));
    lq::AlertRequest question;
    if (isUntitled(note.package)) {
        question.messageText = text("Luma Quill found an untitled note that was not saved.");
        question.informativeText =
            text("%1 Open reopens it as it was then; Discard deletes it for good.").arg(when);
    } else {
        question.messageText =
            text("Luma Quill found changes to “%1” that were not saved.").arg(nameOf(note.package));
        question.informativeText =
            text("%1 Open reopens the note with them, as it was then; Discard leaves the note as "
                 "it was last saved.")
                .arg(when);
    }
    question.buttons = {text("Open"), text("Discard")};
    return lq::AlertPresenter::current().runModal(question).buttonIndex == kOpen;
}

// Opens the note as the journal says it was; false, with the error, when it cannot be given back
// (its folder is then still the leftover's).
bool openNote(LumaDocumentController &documents, LeftoverNote &note, lq::Error *error)
{
    std::unique_ptr<MyDocument> opened = MyDocument::create();
    if (!opened) {
        lq::setError(error, lq::Error(QStringLiteral("status"), 3072,
                                      text("The note has no temporary folder.")));
        return false;
    }
    const bool read = note.package.isEmpty() ||
                      opened->readStoredVersion(note.package, isAutosavedCopy(note.package), error);
    if (!read || !opened->recoverFrom(note.journal, note.claim, error)) {
        opened->close(); // its own temporary folder goes
        return false;
    }
    MyDocument *shown = documents.addNote(std::move(opened), true);
    if (!note.journal.damaged().isEmpty())
        tell(text("Not all the changes to “%1” could be read back.").arg(shown->displayName()),
             text("%1 The note holds every change made before that.").arg(note.journal.damaged()));
    return true;
}

void tellLost(const UnreadableChanges &lost)
{
    tell(isUntitled(lost.package)
             ? text("Luma Quill found changes to an untitled note that it cannot read back.")
             : text("Luma Quill found changes to “%1” that it cannot read back.")
                   .arg(nameOf(lost.package)),
         lost.reason);
}

void discard(const LeftoverNote &note)
{
    const QString folder = note.claim->folder();
    if (!QDir(folder).removeRecursively())
        lq::log(QStringLiteral("Could not remove the temporary folder %1.\n").arg(folder));
    // An untitled note discarded goes for good, its autosaved copy too.
    if (isAutosavedCopy(note.package) && !QDir(note.package).removeRecursively())
        lq::log(QStringLiteral("Could not remove the autosaved note %1.\n").arg(note.package));
}

bool askToOpen(const LeftoverRecording &left)
{
    const QLocale locale;
    lq::AlertRequest question;
    question.messageText = text("Luma Quill found a recording that was not saved.");
    question.informativeText =
        text("It was recorded on %1 at %2 and lasts %3. Open puts it into a new note; Discard "
             "deletes it for good.")
            .arg(information_bar::longDate(left.began.date(), locale),
                 locale.toString(left.began.time(), QLocale::ShortFormat),
                 information_bar::duration(left.length));
    if (!left.notesLost.isEmpty())
        question.informativeText +=
            QLatin1Char(' ') +
            text("The notes typed with it cannot be given back: %1").arg(left.notesLost);
    question.buttons = {text("Open"), text("Discard")};
    return lq::AlertPresenter::current().runModal(question).buttonIndex == kOpen;
}

// Imports each medium as a session of a new untitled note; false, after an alert, when one fails.
bool openInNewNote(LumaDocumentController &documents, const LeftoverRecording &left)
{
    MyDocument *note = documents.openUntitledDocumentAndDisplay(true);
    if (!note)
        return false; // the note has told the user why
    const std::unique_ptr<BMProgressController> progress = BMProgressController::create(
        text("Opening the recording"), text("Opening the recording that was not saved..."));
    progress->show();
    WrenRecording &recording = note->recordingObject();
    for (const ImportedMovie &movie : left.media) {
        lq::Error error;
        if (!recording.insertMedia(movie, recording.sessionCount(), false, &error)) {
            progress->hide();
            tell(text("Luma Quill could not open all of the recording that was not saved."),
                 text("%1 The recording stays in “%2” and is offered again at the next start.")
                     .arg(error.localizedDescription(), left.claim->folder()));
            return false;
        }
    }
    return true;
}

} // namespace

void offerWhatWasLeft(LumaDocumentController &documents)
{
    const std::optional<QString> cache = appCachePath();
    LeftoverRecordings leftovers = cache ? LeftoverRecordings::find(*cache) : LeftoverRecordings();
    // An autosaved copy that a leftover note read is given back with it.
    QStringList inUse = leftovers.packagesInUse;
    for (const LeftoverNote &note : leftovers.notes)
        inUse.append(note.package);
    reopenAutosavedNotes(documents, inUse);
    for (LeftoverNote &note : leftovers.notes) {
        if (!askToOpen(note)) {
            discard(note);
            continue;
        }
        lq::Error error;
        if (openNote(documents, note, &error))
            continue;
        // What cannot be given back as the note is offered as its recording.
        leftovers.offerMedia(note.claim, note.package, error.localizedDescription());
    }
    for (LeftoverRecording &left : leftovers.recordings) {
        if (askToOpen(left) && !openInNewNote(documents, left))
            continue;
        const QString folder = left.claim->folder();
        if (!QDir(folder).removeRecursively())
            lq::log(QStringLiteral("Could not remove the temporary folder %1.\n").arg(folder));
    }
    for (const UnreadableChanges &lost : leftovers.unreadable)
        tellLost(lost);
}

} // namespace crash_recovery
