/*
 * Offers at start-up what an earlier run left behind: autosaved untitled notes, journals of
 * unsaved changes, unsaved recordings, and changes that cannot be read. offerWhatWasLeft finds the
 * leftovers in the cache folder. It first reopens the autosaved notes no leftover reads, then
 * groups leftover notes by package into offers and asks about each. On Open, at most one leftover
 * per offer is reopened as the note itself, and every other gives its text back in a new untitled
 * note. A leftover's folder goes only once what it gives back has been kept, so a failure leaves
 * it to be offered again.
 */
#include "app/CrashRecovery.h"

#include "app/LeftoverRecordings.h"
#include "app/LumaDocumentController.h"
#include "document/BMProgressController.h"
#include "document/InformationBar.h"
#include "document/JournalText.h"
#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertPresenter.h"
#include "shared/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace crash_recovery {

namespace {

// Indexes of the alerts' buttons, in the order they are listed: Open, then Discard.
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
    // An empty path is never an autosaved copy; otherwise the package's parent folder must be the
    // autosave folder.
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
    // Packages are tried in name order. A failure with code 3072 is passed over silently; any
    // other is told, naming the folder where the package stays.
    const QDir folder(lq::Document::autosaveFolder());
    const QStringList pattern{QStringLiteral("*.") + QLatin1String(MyDocument::kFileExtension)};
    for (const QFileInfo &package :
         folder.entryInfoList(pattern, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = package.absoluteFilePath();
        // Absolute paths are compared, so relative and absolute forms of one package match.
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

// What a leftover that is not reopened as its note gives back, in a new untitled note.
struct TextGivenBack
{
    JournalText typed;
    LeftoverRecording recording;
};

// The text of package as stored now, for a journal to apply its changes to.
std::optional<JournalText::Stored> storedText(const QString &package)
{
    const std::optional<journal::PackageIdentity> identity = journal::PackageIdentity::of(package);
    // No note is made, and nullopt is answered, when the package's identity cannot be found. The
    // reader is closed whether or not the read worked.
    const std::unique_ptr<MyDocument> reader = identity ? MyDocument::create() : nullptr;
    if (!reader)
        return std::nullopt;
    // Read as a file (never as an untitled note's copy, which closing would remove).
    lq::Error error;
    std::optional<JournalText::Stored> stored;
    if (reader->readStoredVersion(package, false, &error))
        stored = JournalText::Stored{*identity, reader->textStorage().attributedString()};
    reader->close();
    return stored;
}

TextGivenBack textOf(const LeftoverNote &note)
{
    const QString folder = note.claim->folder();
    // Stored text is read only when the leftover was stored somewhere. A journal that cannot be
    // read still gives back an empty text, with damaged holding the reason.
    const std::optional<JournalText::Stored> stored =
        note.storedAt.isEmpty() ? std::nullopt : storedText(note.storedAt);
    TextGivenBack back;
    lq::Error error;
    if (std::optional<JournalText> typed = JournalText::read(folder, stored, &error))
        back.typed = std::move(*typed);
    else
        back.typed.damaged = error.localizedDescription();
    // The unsaved recording is gathered separately from the text, so either can be given back
    // without the other.
    back.recording = LeftoverRecordings::unsavedRecording(folder, note.storedAt);
    return back;
}

// The leftovers of one note, offered together, the oldest first: the latest that can be reopened
// as the note is (whole); every other gives back its text.
struct Offer
{
    std::vector<LeftoverNote *> notes;
    LeftoverNote *whole = nullptr;
    std::map<const LeftoverNote *, TextGivenBack> texts;
};

// Leftovers without a package each get an offer of their own. Those with one are grouped by
// absolute path, in first-seen order. Leftovers A at p, B without, C at p give two offers: [A, C]
// and [B].
std::vector<Offer> offersOf(std::vector<LeftoverNote> &notes,
                            const LumaDocumentController &documents)
{
    std::vector<Offer> offers;
    std::map<QString, size_t> byPackage;
    for (LeftoverNote &note : notes) {
        if (note.package.isEmpty()) {
            offers.emplace_back().notes.push_back(&note);
            continue;
        }
        const auto [found, added] =
            byPackage.emplace(QFileInfo(note.package).absoluteFilePath(), offers.size());
        if (added)
            offers.emplace_back();
        offers[found->second].notes.push_back(&note);
    }
    for (Offer &offer : offers) {
        // The stable sort keeps discovery order for equal times, putting the oldest first.
        std::stable_sort(offer.notes.begin(), offer.notes.end(),
                         [](const LeftoverNote *a, const LeftoverNote *b) {
                             return a->lastChanged < b->lastChanged;
                         });
        // A note open already is never opened twice.
        const auto whole =
            std::find_if(offer.notes.rbegin(), offer.notes.rend(), [&](const LeftoverNote *note) {
                return note->givesBackWhole() &&
                       (note->storedAt.isEmpty() || !documents.documentForUrl(note->storedAt));
            });
        offer.whole = whole == offer.notes.rend() ? nullptr : *whole;
        for (const LeftoverNote *note : offer.notes) {
            if (note != offer.whole)
                offer.texts.emplace(note, textOf(*note));
        }
    }
    return offers;
}

// What was found where the note was stored, in a sentence; empty when it is as it was left.
QString whatWasFound(const LeftoverNote &note, bool reopened, bool untitled)
{
    // A leftover that gives back whole but was not picked can only have been passed over because
    // its stored note is open already.
    if (note.givesBackWhole() && !reopened)
        return text("“%1” is open already, so they cannot be put back into it.")
            .arg(nameOf(note.storedAt));
    switch (note.base) {
    case LeftoverNote::Base::AsLeft:
        return QString();
    case LeftoverNote::Base::Renamed:
        return text("The note is now named “%1”.").arg(nameOf(note.storedAt));
    case LeftoverNote::Base::Missing:
        return untitled ? text("The copy of it that Luma Quill kept is gone.")
                        : text("“%1” is no longer in “%2”: it was moved, renamed or deleted.")
                              .arg(nameOf(note.package),
                                   QDir::toNativeSeparators(QFileInfo(note.package).path()));
    case LeftoverNote::Base::Changed:
        return untitled ? text("The copy of it that Luma Quill kept was changed since.")
                        : text("“%1” was changed since, by another save or another program, so "
                               "they cannot be put back into it.")
                              .arg(nameOf(note.package));
    }
    return QString();
}

// What Open and Discard do with what is given back as text.
QString whatOpenGivesBack(const TextGivenBack &back, bool untitled, const QString &name)
{
    // Three cases: the whole text of the time; what was typed after the autosaved copy; or what
    // was typed since the last save.
    QString open = back.typed.complete ? text("Open puts its text as it was then into a new "
                                              "untitled note")
                   : untitled ? text("Open puts what was typed after that copy was made into a "
                                     "new untitled note, marked as not complete")
                              : text("Open puts what was typed since it was last saved into a "
                                     "new untitled note, marked as not complete");
    if (!back.recording.media.empty())
        open += text(", with the recording that was not saved");
    if (!untitled)
        open += text("; “%1” stays as it is").arg(name);
    return open + text(". Discard deletes them for good.");
}

bool askToOpen(const Offer &offer)
{
    // The subject is the leftover to be reopened when there is one, else the newest. The date is
    // always the newest one's.
    const LeftoverNote &latest = *offer.notes.back();
    const LeftoverNote &subject = offer.whole ? *offer.whole : latest;
    const bool untitled = isUntitled(subject.package);
    const QLocale locale;
    QStringList informative{
        text("It was last changed on %1 at %2.")
            .arg(information_bar::longDate(latest.lastChanged.date(), locale),
                 locale.toString(latest.lastChanged.time(), QLocale::ShortFormat)),
        whatWasFound(subject, offer.whole != nullptr, untitled)};
    if (offer.whole && untitled)
        informative << text("Open reopens it as it was then; Discard deletes it for good.");
    else if (offer.whole)
        informative << text("Open reopens the note with them, as it was then; Discard leaves the "
                            "note as it was last saved.");
    else
        informative << whatOpenGivesBack(offer.texts.at(&subject), untitled,
                                         nameOf(subject.package));
    if (offer.notes.size() > 1)
        informative << text("It was changed in %1 windows that were cut off: Open gives back the "
                            "text of each that is not reopened in a new untitled note of its own.")
                           .arg(offer.notes.size());
    // Empty sentences, such as whatWasFound for a note as it was left, are dropped before the
    // texts are joined with spaces.
    informative.removeAll(QString());

    lq::AlertRequest question;
    question.messageText = untitled ? text("Luma Quill found an untitled note that was not saved.")
                                    : text("Luma Quill found changes to “%1” that were not saved.")
                                          .arg(nameOf(subject.package));
    question.informativeText = informative.join(QLatin1Char(' '));
    question.buttons = {text("Open"), text("Discard")};
    // Only Open answers true; any other answer makes the caller discard every leftover of the
    // offer.
    return lq::AlertPresenter::current().runModal(question).buttonIndex == kOpen;
}

void tellNotAllReadBack(const QString &name, const QString &why)
{
    tell(text("Not all the changes to “%1” could be read back.").arg(name),
         text("%1 The note holds every change made before that.").arg(why));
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
    // With no stored path the journal alone rebuilds the note. A stored path is read as an
    // autosaved copy only when it lies in the autosave folder.
    const bool read =
        note.storedAt.isEmpty() ||
        opened->readStoredVersion(note.storedAt, isAutosavedCopy(note.storedAt), error);
    if (!read || !opened->recoverFrom(note.journal, note.claim, error)) {
        opened->close(); // its own temporary folder goes
        return false;
    }
    MyDocument *shown = documents.addNote(std::move(opened), true);
    // Damage is reported after the note is added, so the alert can use its display name.
    if (!note.journal.damaged().isEmpty())
        tellNotAllReadBack(shown->displayName(), note.journal.damaged());
    return true;
}

// Imports each medium as a session of note; false, after an alert, when one fails.
bool importRecording(MyDocument &note, const LeftoverRecording &left, const QString &folder)
{
    // Media are appended in order after the existing sessions. The first failure stops the import;
    // media inserted before it stay in the note.
    if (left.media.empty())
        return true;
    const std::unique_ptr<BMProgressController> progress = BMProgressController::create(
        text("Opening the recording"), text("Opening the recording that was not saved..."));
    progress->show();
    WrenRecording &recording = note.recordingObject();
    for (const ImportedMovie &movie : left.media) {
        lq::Error error;
        if (!recording.insertMedia(movie, recording.sessionCount(), false, &error)) {
            progress->hide();
            tell(text("Luma Quill could not open all of the recording that was not saved."),
                 text("%1 The recording stays in “%2” and is offered again at the next start.")
                     .arg(error.localizedDescription(), folder));
            return false;
        }
    }
    return true;
}

QString notCompleteLine(const LeftoverNote &note)
{
    // The line is prepended to an incomplete text, explaining the gap mark each missing part is
    // shown by.
    const QString gap = QString::fromUtf16(JournalText::kGapMark);
    return (isUntitled(note.package)
                ? text("Not complete: only what was typed after Luma Quill last kept a copy of "
                       "this note is here; each “%1” stands for a part of it that is not.")
                      .arg(gap)
                : text("Not complete: only what was typed in “%1” after it was last saved is "
                       "here; each “%2” stands for a part of the note that is not.")
                      .arg(nameOf(note.package), gap)) +
           QLatin1Char('\n');
}

// A new untitled note with what the leftover gives back, kept as an untitled note's copy is:
// only then does the leftover go. False when it stays, to be offered again.
bool openGivenBack(LumaDocumentController &documents, const LeftoverNote &note,
                   const TextGivenBack &back)
{
    // The order is text, damage notice, recording, then the autosave. The leftover's folder is
    // removed only after the autosave succeeds. On an earlier failure the untitled note stays open
    // with what it got, and the folder is kept.
    MyDocument *untitled = documents.openUntitledDocumentAndDisplay(true);
    if (!untitled)
        return false; // the note has told the user why
    lq::AttributedString typed = back.typed.text;
    if (!back.typed.complete)
        typed.replace({0, 0}, lq::AttributedString(notCompleteLine(note)));
    untitled->giveBackText(typed);
    if (!back.typed.damaged.isEmpty())
        tellNotAllReadBack(untitled->displayName(), back.typed.damaged);
    const QString folder = note.claim->folder();
    if (!importRecording(*untitled, back.recording, folder))
        return false;
    lq::Error error;
    if (!untitled->saveToUrl(QString(), lq::SaveOperation::AutosaveElsewhere, &error)) {
        tell(text("Luma Quill could not keep a copy of the note it gave back."),
             text("%1 What it was given back from stays in “%2” and is offered again at the next "
                  "start.")
                 .arg(error.localizedDescription(), folder));
        return false;
    }
    LeftoverRecordings::removeFolder(folder);
    return true;
}

void giveBack(LumaDocumentController &documents, Offer &offer)
{
    // The leftover to be reopened whole skips the text path only when openNote succeeds. After a
    // failure its text is read now and given back like any other. openGivenBack's answer is not
    // needed here: a leftover it fails on keeps its folder.
    for (LeftoverNote *note : offer.notes) {
        if (note == offer.whole) {
            lq::Error error;
            if (openNote(documents, *note, &error))
                continue;
            tell(text("Luma Quill cannot reopen “%1” with the changes that were not saved.")
                     .arg(nameOf(note->storedAt)),
                 text("%1 What was typed is given back in a new untitled note.")
                     .arg(error.localizedDescription()));
            offer.texts.emplace(note, textOf(*note));
        }
        openGivenBack(documents, *note, offer.texts.at(note));
    }
}

void discard(const LeftoverNote &note)
{
    LeftoverRecordings::removeFolder(note.claim->folder());
    // An untitled note discarded goes for good, its autosaved copy too.
    lq::Error error;
    lq::FileOperations &files = lq::FileOperations::current();
    // The autosaved copy is removed only when the leftover found it as it was left. A copy that
    // was changed, renamed or is missing is not touched, and a failed removal is only logged.
    if (note.base == LeftoverNote::Base::AsLeft && isAutosavedCopy(note.package) &&
        files.exists(note.package) && !files.remove(note.package, &error))
        lq::log(QStringLiteral("Could not remove the autosaved note %1: %2\n")
                    .arg(note.package, error.localizedDescription()));
}

void tellLost(const UnreadableChanges &lost)
{
    tell(isUntitled(lost.package)
             ? text("Luma Quill found changes to an untitled note that it cannot read back.")
             : text("Luma Quill found changes to “%1” that it cannot read back.")
                   .arg(nameOf(lost.package)),
         lost.reason);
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
    // The lost-notes reason is added after the standard text, separated by a space.
    if (!left.notesLost.isEmpty())
        question.informativeText +=
            QLatin1Char(' ') +
            text("The notes typed with it cannot be given back: %1").arg(left.notesLost);
    question.buttons = {text("Open"), text("Discard")};
    return lq::AlertPresenter::current().runModal(question).buttonIndex == kOpen;
}

// Imports each medium as a session of a new untitled note; false when one fails.
bool openInNewNote(LumaDocumentController &documents, const LeftoverRecording &left)
{
    MyDocument *note = documents.openUntitledDocumentAndDisplay(true);
    if (!note)
        return false; // the note has told the user why
    return importRecording(*note, left, left.claim->folder());
}

} // namespace

void offerWhatWasLeft(LumaDocumentController &documents)
{
    const std::optional<QString> cache = appCachePath();
    // Without a cache path there is nothing to offer.
    LeftoverRecordings leftovers = cache ? LeftoverRecordings::find(*cache) : LeftoverRecordings();
    // An autosaved copy that a leftover note reads is given back with it.
    QStringList inUse = leftovers.packagesInUse;
    for (const LeftoverNote &note : leftovers.notes) {
        if (note.givesBackWhole() && !note.package.isEmpty())
            inUse << note.package << note.storedAt;
    }
    // This runs before the offers are built, so notes it opens count as open when offersOf picks
    // which leftover to reopen whole.
    reopenAutosavedNotes(documents, inUse);
    for (Offer &offer : offersOf(leftovers.notes, documents)) {
        if (askToOpen(offer)) {
            giveBack(documents, offer);
            continue;
        }
        for (const LeftoverNote *note : offer.notes)
            discard(*note);
    }
    for (LeftoverRecording &left : leftovers.recordings) {
        // A recording whose import failed keeps its folder to be offered again; a discarded or
        // imported one has its folder removed.
        if (askToOpen(left) && !openInNewNote(documents, left))
            continue;
        LeftoverRecordings::removeFolder(left.claim->folder());
    }
    for (const UnreadableChanges &lost : leftovers.unreadable)
        tellLost(lost);
}

} // namespace crash_recovery
