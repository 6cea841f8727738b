/*
 * Saves a note as a package folder and reads one back. A save first takes a Snapshot on the
 * calling thread: it stops a closing note's recording, prepares the recording, and copies the
 * text, layout, media list and held files. It then returns a closure that runs writePackage on the
 * save's thread. That closure writes the text, portable text, settings, images and media, and
 * writes "recording" last; it hands SavedMedia to didSave through m_savedMedia, and didSave may
 * then delete temporary movies. Reading goes through readStoredNote into a StoredNote, and only
 * adoptStoredNote changes the note, so a failed read leaves the note unchanged.
 */
#include "document/MyDocument.h"

#include "document/BMAttributedString.h"
#include "document/DocumentWindowController.h"
#include "document/ExportProgressWindow.h"
#include "document/MediaSidebar.h"
#include "document/NoteJournal.h"
#include "document/PackageMember.h"
#include "document/PackageMeta.h"
#include "document/TemporaryFolderClaim.h"
#include "document/UndoableTextChanges.h"
#include "document/VersionGate.h"
#include "model/ModelArchiveClasses.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimerService.h"
#include "platform/text/TextArchive.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/WindowFrameString.h"
#include "shared/FileKinds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Both waitUntil off the main thread and the answer loop in askToContinueWithout sleep this long
// between looks.
constexpr auto kPollInterval = 50ms;

// Member names inside the package folder; isCompleteFile treats the folder as finished only once
// the recording member exists.
const QString kTextMember = QStringLiteral("text");
const QString kPortableTextMember = QStringLiteral("bmtext");
const QString kMetaMember = QStringLiteral("meta");
const QString kRecordingMember = QStringLiteral("recording");

// Codes used here: -4 for an unexpected failure or a file that cannot be opened, 3072 for a
// put-off autosave or a refused revert.
lq::Error statusError(int code, const QString &message)
{
    return lq::Error(QLatin1String(MyDocument::kStatusErrorDomain), code, message);
}

// A failed save that produced no error of its own.
lq::Error unexpectedSaveError()
{
    lq::log(QStringLiteral("an unexpected error occurred while saving\n"));
    return statusError(-4, QCoreApplication::translate("MyDocument",
                                                       "The note could not be saved because of an "
                                                       "unexpected error."));
}

// Waits until done holds or limit passes: the main thread keeps its event loop turning, another
// thread looks again every poll interval.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    // With a 120 ms limit off the main thread, done is checked at about 0, 50, 100 and 150 ms, and
    // the last check returns false. With a zero limit, done is checked once.
    if (lq::isMainThread())
        return lq::runEventLoopUntil(done, limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(static_cast<unsigned long>(kPollInterval.count()));
    }
    return true;
}

// An empty text has no runs, so it reports false; readStoredNote uses this to decide whether the
// portable copy must be read.
bool holdsPictures(const lq::AttributedString &text)
{
    const auto &runs = text.runs();
    return std::any_of(runs.begin(), runs.end(),
                       [](const auto &run) { return run.attributes.attachment.has_value(); });
}

} // namespace

// What a save takes of the live note on the main thread, before the user may edit again.
struct MyDocument::Snapshot
{
    // The whole text storage, copied so the save thread never reads the live storage.
    lq::TextCopy text;
    PackageMeta meta;
    lq::ArchivablePtr recording;
    // Slides path (listed first when present) and the recording files the writer brings into the
    // package.
    PackageWriter::MediaFiles media;
    // Files the writer took hold of at snapshot time; their identities later decide which
    // temporary movies didSave may delete.
    PackageWriter::HeldFiles held;
    // The stored package's path; the portable text takes picture files from it.
    QString storedPackage;
    int64_t imageNumber = 0;
    // These three are copied into SavedMedia and gate didSave's cleanup.
    bool hadFile = false;
    bool recordingOrPlaying = false;
    QString tempFolder;
    // A copy (saved to another place) changes nothing of the note.
    bool copy = false;
    // Where the package goes, and how much of the journal it holds.
    QString destination;
    // Stays zero unless a journal exists and the save is not a copy.
    uint64_t journalMark = 0;
};

// The lambda asks for the temporary folder of whichever recording is wired when it runs, so a
// later wireRecording needs no rewiring here.
MyDocument::MyDocument(QObject *parent)
    : lq::Document(parent)
    , m_mediaConversion([this] { return m_recordingObject->tempDir(); })
    , m_applicationVersion(lq::Bundle::shortVersion())
{
    registerModelArchiveClasses();
    // From here m_recordingObject is never null; the destructor and the media lambda dereference
    // it without a check.
    wireRecording(std::make_shared<WrenRecording>());
    // Both signals rename the claim, so it names the file, or the autosave location while the note
    // has no file.
    connect(this, &Document::fileUrlChanged, this, &MyDocument::nameStoredPackageInClaim);
    connect(this, &Document::autosavedContentsUrlChanged, this,
            &MyDocument::nameStoredPackageInClaim);
    // After the document's own count has followed the step: back to what is stored (no "*" in
    // the title), a crash offers nothing of the journal, as a close would not ask.
    for (const auto step : {&lq::UndoManager::stepUndone, &lq::UndoManager::stepRedone}) {
        connect(undoManager(), step, this, [this] {
            if (!isDocumentEdited() && m_journal)
                m_journal->cameBackAsStored();
        });
    }
    // Low-level user errors posted as notifications go to lowLevelErrorOccurred.
    lq::NotificationCenter::defaultCenter().addObserver(
        this, QLatin1String(kLowLevelUserErrorNotification), nullptr,
        [this](const lq::Notification &notification) { lowLevelErrorOccurred(notification); });
}

MyDocument::~MyDocument()
{
    // A save's thread may still use the note.
    waitForSaves();
    m_infoBarTimer.reset();
    // The window goes first, so that its views never call a half-destroyed document.
    setTextView(nullptr);
    m_windowController.reset();
    // The recording is a shared object and may outlive the document, so its link back is cut.
    m_recordingObject->setOwner(nullptr);
}

// An empty path leaves the recording's URL as it was, but the base class still takes it.
void MyDocument::setFileUrl(const QString &path)
{
    if (!path.isEmpty())
        m_recordingObject->setURL(QUrl::fromLocalFile(path));
    Document::setFileUrl(path);
}

// Callbacks not listed get false.
bool MyDocument::answers(Callback callback) const
{
    return callback == Callback::HighlightChar || callback == Callback::PlaybackStopped ||
           callback == Callback::SetFinishedRecordingToFile || callback == Callback::UndoManager ||
           callback == Callback::UpdateChangeCount || callback == Callback::SynchronousFileAccess;
}

// Numeric change codes: 0 Done, 1 Undone, 2 Cleared, 5 Redone; 3, 4 and any other value change
// nothing, so 5 becomes a Redone step.
void MyDocument::updateChangeCount(int32_t changeType)
{
    switch (changeType) {
    case 0:
        updateChangeCount(ChangeKind::Done);
        break;
    case 1:
        updateChangeCount(ChangeKind::Undone);
        break;
    case 2:
        updateChangeCount(ChangeKind::Cleared);
        break;
    case 5:
        updateChangeCount(ChangeKind::Redone);
        break;
    default:
        break;
    }
}

// The previous recording is closed and unowned before the new one takes its place.
void MyDocument::wireRecording(const std::shared_ptr<WrenRecording> &recording)
{
    if (m_recordingObject) {
        m_recordingObject->close();
        m_recordingObject->setOwner(nullptr);
    }
    // Decoded on another thread, it lives (and makes its engines) on the main thread.
    if (QCoreApplication::instance() &&
        recording->thread() != QCoreApplication::instance()->thread())
        recording->moveToThread(QCoreApplication::instance()->thread());
    m_recordingObject = recording;
    m_recordingObject->setMediaPlayabilityCheck(&m_mediaPlayability);
    m_recordingObject->setOldMediaConversion(&m_mediaConversion);
    initRecording();
    // A journal follows the new recording instead of the old one.
    if (m_journal)
        m_journal->attach(*m_recordingObject);
}

void MyDocument::nameStoredPackageInClaim()
{
    if (m_tempFolderClaim)
        m_tempFolderClaim->setPackage(fileUrl().isEmpty() ? autosavedContentsUrl() : fileUrl());
}

// Saving

lq::Document::Writing MyDocument::beginWriting(const QString &target, lq::SaveOperation operation,
                                               lq::Error *error)
{
    // An empty or relative target fails with saving error 13 before anything is written.
    if (target.isEmpty() || !QDir::isAbsolutePath(target)) {
        lq::setError(error, PackageWriter::savingError(
                                13, QStringLiteral("Error saving: %1 is not a file").arg(target)));
        return {};
    }
    // QFileInfo equality catches the stored file even when spelled differently.
    if (!fileUrl().isEmpty() && QFileInfo(target) == QFileInfo(fileUrl())) {
        // Saves write a fresh package beside the stored one; a failure must never reach it.
        lq::log(
            QStringLiteral("Program error, asked to write over the stored note %1.\n").arg(target));
        lq::setError(error, unexpectedSaveError());
        return {};
    }
    // Only an implicitly cancellable autosave with an error pointer is put off; with a null error
    // the save goes ahead during spin-up.
    if (recording && m_recordingObject->recordingSpinningUp() &&
        autosavingIsImplicitlyCancellable() && error) {
        *error = statusError(3072, tr("The autosave was put off while the recording starts."));
        return {};
    }
    lq::Error failure;
    std::shared_ptr<Snapshot> snapshot = takeSnapshot(target, operation, &failure);
    if (!snapshot) {
        // A null failure means takeSnapshot gave no reason, so the generic unexpected error stands
        // in.
        lq::setError(error, failure.isNull() ? unexpectedSaveError() : failure);
        return {};
    }
    // The rest runs on the save's own thread, on what the snapshot holds.
    return [this, snapshot, target](lq::Error *error) {
        lq::Error failure;
        if (writePackage(*snapshot, target, &failure))
            return true;
        lq::setError(error, failure.isNull() ? unexpectedSaveError() : failure);
        return false;
    };
}

bool MyDocument::finishRecording(const std::function<bool()> &stop)
{
    // Cleared before stop runs, so a report from an earlier stop cannot satisfy the wait.
    finishedRecordingToFile = false;
    // Returns false only when stop itself fails; a wait that runs out is logged and still counts
    // as finished.
    if (!lq::runOnMainThread(stop))
        return false;
    // An engine that never reports must not hold the note for ever.
    if (!waitUntil([this] { return finishedRecordingToFile.load(); }, m_stopTimeLimit))
        lq::log(QStringLiteral("Program error: the stopped recording's movie was not final "
                               "after %1 seconds; the note goes on with what is there.\n")
                    .arg(std::chrono::duration<double>(m_stopTimeLimit).count()));
    return true;
}

std::shared_ptr<MyDocument::Snapshot>
MyDocument::takeSnapshot(const QString &target, lq::SaveOperation operation, lq::Error *error)
{
    // Only a note that is closing while recording stops here; a live save keeps recording.
    if (recording && isClosing && !finishRecording([this] { return stopRecording(); })) {
        *error = PackageWriter::savingError(
            1, QStringLiteral("Failed to stop recording when saving while closing."));
        return nullptr;
    }
    PackageWriter writer(target);
    // The package folder exists before the recording prepares, so a failure here leaves the
    // recording untouched.
    if (!writer.makePackageFolder(error))
        return nullptr;
    // First, as the recording's engine may keep the event loop turning while it gets ready; from
    // here on nothing the user does can come between the parts of the snapshot.
    if (!m_recordingObject->prepareToSave()) {
        *error = PackageWriter::savingError(
            15, QStringLiteral("Failed to save, recording has been corrupted."));
        return nullptr;
    }
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->text = m_textStorage.copyOf({0, m_textStorage.length()});
    PackageMeta &meta = snapshot->meta;
    meta.playbackMode = playbackMode;
    if (m_windowController) {
        // The layout as the window shows it now.
        const DocumentWindowOutlets &outlets = m_windowController->outlets();
        // In full screen, the frame the window comes back to.
        meta.winFrame =
            m_isFullScreen && savedFrame ? *savedFrame : lq::windowFrameString(outlets.window);
        meta.recControllerState = m_windowController->currentState();
        meta.dividerPosition = outlets.docView->width();
    } else {
        // Without a window, the values read when the note opened are written back unchanged.
        meta.winFrame = savedFrame;
        meta.recControllerState = recordingControllerState;
        meta.dividerPosition = dividerPosition.value_or(0.0);
    }
    // Left false here; writePackage sets it once the portable text shows whether any image files
    // exist.
    meta.setNeedsImages(false);
    // A copy leaves the note's own count as it is.
    meta.serialNumber =
        operation == lq::SaveOperation::SaveTo ? m_serialNumber + 1 : ++m_serialNumber;
    meta.autorecovery = currentlyAutosaving || lq::isAutosave(operation);
    meta.nameNewSave();

    PackageWriter::MediaFiles &media = snapshot->media;
    const QString slides = m_recordingObject->slidesFileName();
    // Slides count only when the recording has them and names a file.
    if (m_recordingObject->hasSlides() && !slides.isEmpty()) {
        media.slidesPath = slides;
        media.paths.append(slides);
    }
    media.paths += m_recordingObject->allRecordingFiles();
    media.currentRecordingFile = m_recordingObject->currentRecordingFile();
    // The save thread archives this copy, not the live recording.
    snapshot->recording = m_recordingObject->archiveCopy();
    writer.holdFiles(media, &snapshot->held);
    snapshot->storedPackage = fileUrl();
    snapshot->imageNumber = m_imageNumber;
    snapshot->hadFile = !fileUrl().isEmpty();
    snapshot->recordingOrPlaying = recording || playing;
    snapshot->tempFolder = tempRecordingDir;
    snapshot->copy = operation == lq::SaveOperation::SaveTo;
    // The journal records the destination, which can differ from the temporary target being
    // written.
    snapshot->destination = currentSavePath();
    if (m_journal && !snapshot->copy)
        snapshot->journalMark = m_journal->markSave();
    return snapshot;
}

bool MyDocument::writePackage(const Snapshot &snapshot, const QString &target, lq::Error *error)
{
    // The folder was made during the snapshot; this writer only fills it.
    PackageWriter writer(target);
    PackageMeta meta = snapshot.meta;
    const lq::AttributedString text = snapshot.text.attributedString();
    // Picture files are looked up in the stored package, numbered on from the snapshot's image
    // number.
    const std::shared_ptr<BMAttributedString> portable =
        BMAttributedString::BMAttributedStringWithMacAttributedString(text, snapshot.storedPackage,
                                                                      snapshot.imageNumber);
    meta.setNeedsImages(!portable->imageFiles().isEmpty());
    // Each member has its own error code (6, 14, 7); the first failure stops the rest, so no
    // recording member is written and isCompleteFile stays false.
    if (!writer.writeMember(kTextMember, lq::archivedText(text), 6, error) ||
        !writer.writeMember(kPortableTextMember, portable->archivedData(), 14, error) ||
        !writer.writeMember(kMetaMember, meta.archivedData(), 7, error) ||
        !writer.writeImages(portable->imageFiles(), snapshot.storedPackage, error))
        return false;

    // Taken once, so both callbacks use the same recording even if m_recordingObject is replaced
    // meanwhile.
    const std::shared_ptr<WrenRecording> recordingObject = m_recordingObject;
    bool complete = false;
    if (!writer.bringInFiles(
            snapshot.held, snapshot.media,
            [this](const QString &, bool isSlides) { return askToContinueWithout(isSlides); },
            [&recordingObject, &snapshot](const QString &path) {
                // A copy leaves the recording's file list as it is.
                if (!snapshot.copy)
                    recordingObject->forgetRecordingFile(path);
            },
            &complete, error)) {
        // Remembered only for the note's own saves; the next successful non-copy save clears it
        // again.
        if (error->code() == 8 && !snapshot.copy)
            setFailedSaveAborted(*error);
        return false;
    }
    const QByteArray recordingArchive =
        lq::KeyedArchiver::archivedData(lq::ArchiveValue::object(snapshot.recording));
    if (!writer.writeMember(kRecordingMember, recordingArchive, 5, error))
        return false;
    // The journal learns of the save only after its last member is written.
    if (m_journal && !snapshot.copy)
        m_journal->saveWritten(snapshot.destination, target, snapshot.journalMark);

    SavedMedia saved{
        {}, snapshot.tempFolder, complete, snapshot.hadFile, snapshot.recordingOrPlaying};
    // Files without a valid identity cannot be checked later, so didSave never deletes them.
    for (const PackageWriter::HeldFile &file : snapshot.held.files) {
        if (file.identity.valid)
            saved.files.emplace_back(file.path, file.identity);
    }
    // Set on the save thread; didSave reads and clears it.
    m_savedMedia.set(saved);
    if (!snapshot.copy)
        setFailedSaveAborted(lq::Error());
    return true;
}

// True means Continue Saving, button index 0.
bool MyDocument::askToContinueWithout(bool isSlides)
{
    lq::AlertRequest question;
    question.messageText =
        isSlides ? QStringLiteral("Error saving: The slides file is missing, though I don't know "
                                  "why. Would you like to continue saving what can be saved, or "
                                  "abort saving?")
                 : QStringLiteral("Error saving: One of the recording files is missing. This "
                                  "likely meant that something went wrong during recording at "
                                  "some point. Would you like to continue saving what can be "
                                  "saved, or abort saving?");
    question.buttons = {QStringLiteral("Continue Saving"), QStringLiteral("Abort Saving")};
    if (lq::isMainThread())
        return lq::AlertPresenter::current().runModal(question).buttonIndex == 0;
    // Asked on the main thread; this thread looks for the answer every poll interval.
    const auto answer = std::make_shared<std::atomic<int>>(-1);
    continueAsynchronousWorkOnMainThread([answer, question] {
        // Adding 1000 keeps any returned index away from the -1 that means no answer yet: index 0
        // stores 1000 and continues, index 1 stores 1001 and aborts. The wait has no time limit.
        answer->store(1000 + lq::AlertPresenter::current().runModal(question).buttonIndex);
    });
    while (answer->load() == -1)
        QThread::msleep(static_cast<unsigned long>(kPollInterval.count()));
    return answer->load() == 1000;
}

void MyDocument::didSave(const QString &path, lq::SaveOperation operation)
{
    // Cleared at once, so a later didSave with no new write finds complete false and deletes
    // nothing.
    const SavedMedia saved = m_savedMedia.get();
    m_savedMedia.set({});
    if (m_journal && operation != lq::SaveOperation::SaveTo)
        m_journal->saveStored(path);
    // Only a note still recording merges its recordings here.
    if (recording)
        m_recordingObject->mergeRecordings();
    // Only once the package holding them is stored, and only when it is the note's own file:
    // the temporary copies of the media it holds can go.
    if (operation != lq::SaveOperation::Save && operation != lq::SaveOperation::SaveAs)
        return;
    // Any save that skipped a file, replaced no earlier file, or ran while recording or playing
    // keeps every temporary movie.
    if (!saved.complete || !saved.hadFile || saved.recordingOrPlaying || recording || playing)
        return;
    const QDir folder(saved.tempFolder);
    // Only ".mov" files lying directly in the temporary folder, and unchanged since the snapshot,
    // are removed.
    for (const auto &[path, identity] : saved.files) {
        // A file replaced since the save took it (by a crop, say) is not the one saved.
        if (saved.tempFolder.isEmpty() || QFileInfo(path).dir() != folder ||
            !path.endsWith(QLatin1String(".mov")) || lq::FileIdentity::of(path) != identity)
            continue;
        lq::Error error;
        // A failed removal is logged and the loop goes on.
        if (!lq::FileOperations::current().remove(path, &error))
            lq::log(QStringLiteral("Failed to delete temporary file %1: %2\n")
                        .arg(path, error.localizedDescription()));
    }
    // Sessions reset even when some removals failed.
    m_recordingObject->resetExistingSessions();
}

bool MyDocument::isCompleteFile(const QString &path) const
{
    // "recording" is written last.
    return QFileInfo(path + QLatin1Char('/') + kRecordingMember).isFile();
}

// Reading

// A package as read, before anything of the note changes.
struct MyDocument::StoredNote
{
    // When set, the other fields are empty and adoptStoredNote only records this path.
    QString importingFile; // a plain media or slides file: nothing else is read
    PackageMeta meta;
    lq::AttributedString text;
    // The portable copy's image count, or the note's current count when that copy was not used.
    int64_t imageNumber = 0;
    std::shared_ptr<WrenRecording> recording;
};

// The note changes only after the whole package has been read.
bool MyDocument::readFromUrl(const QString &path, lq::Error *error)
{
    std::optional<StoredNote> stored = readStoredNote(path, error);
    if (!stored)
        return false;
    adoptStoredNote(std::move(*stored), path);
    return true;
}

bool MyDocument::revertToContentsOfUrl(const QString &path, lq::Error *error)
{
    std::optional<StoredNote> stored;
    // The package is read under the document's synchronous file access.
    performSynchronousFileAccess([&] { stored = readStoredNote(path, error); });
    if (!stored)
        return false;
    // Every step that can fail comes before prepareForClose, so a refused revert leaves the open
    // note as it was.
    std::optional<TemporaryFolder> folder = makeTemporaryFolder();
    if (!folder) {
        lq::setError(error,
                     statusError(3072, tr("The note was not reverted, as it has no temporary "
                                          "folder.")));
        return false;
    }
    if (!stopPlaybackAndRecording()) {
        // The folder made for the revert is removed again when the recording cannot be stopped.
        QDir(folder->path).removeRecursively();
        lq::setError(error, statusError(3072, tr("The note was not reverted, as its recording "
                                                 "could not be stopped.")));
        return false;
    }
    prepareForClose();
    startOver(std::move(*folder));
    adoptStoredNote(std::move(*stored), path);
    finishRevert(path);
    // Reloads the window's state from the adopted note, only when a window exists.
    if (m_windowController)
        windowControllerDidLoadNib();
    return true;
}

std::optional<MyDocument::StoredNote> MyDocument::readStoredNote(const QString &path,
                                                                 lq::Error *error)
{
    // A slides or movie file is no package: it comes back as a file to import, not as an error.
    const auto notANote = [&]() -> std::optional<StoredNote> {
        if (isSlidesFile(path) || isQTFile(path))
            return StoredNote{path, {}, {}, 0, nullptr};
        lq::setError(error, statusError(-4, tr("“%1” is not a note that Luma Quill can open.")
                                                .arg(QFileInfo(path).fileName())));
        return std::nullopt;
    };
    // The error names the damaged part and keeps the reader's error as its underlying cause.
    const auto damaged = [&](const QString &what,
                             const lq::Error &cause) -> std::optional<StoredNote> {
        lq::log(QStringLiteral("Cannot open %1: %2 %3\n")
                    .arg(path, what, cause.localizedDescription()));
        lq::setError(error, statusError(-4, tr("The note “%1” cannot be opened because %2.")
                                                .arg(QFileInfo(path).fileName(), what))
                                .withUnderlyingError(cause));
        return std::nullopt;
    };

    // Settings come first: a missing member means not a note, unreadable bytes mean damaged.
    const PackageMember metaMember(path, kMetaMember, PackageMember::kMeta);
    if (!metaMember.exists())
        return notANote();
    if (!metaMember.bytes())
        return damaged(tr("its settings are damaged"), metaMember.error());
    lq::Error cause;
    std::optional<PackageMeta> meta = PackageMeta::unarchived(*metaMember.bytes(), &cause);
    if (!meta)
        return damaged(tr("its settings are damaged"), cause);
    // The version check applies only when the settings name a minimum and the application knows
    // its own version.
    if (meta->minVersionCanRead && !m_applicationVersion.isEmpty() &&
        !VersionGate::accepts(*meta->minVersionCanRead, m_applicationVersion)) {
        lq::setError(error, VersionGate::refusal(*meta->minVersionCanRead, m_applicationVersion));
        return std::nullopt;
    }

    const bool hasText = lq::FileOperations::current().exists(path + u'/' + kTextMember);
    const bool hasPortableText =
        lq::FileOperations::current().exists(path + u'/' + kPortableTextMember);
    // A package needs at least one of the two text members.
    if (!hasText && !hasPortableText)
        return notANote();
    std::optional<lq::AttributedString> text;
    int64_t imageNumber = m_imageNumber;
    if (hasText) {
        // Its bytes are gone before the portable copy's are read.
        const PackageMember textMember(path, kTextMember, PackageMember::text(path));
        // Seeded with the member's error, so a read that never starts still has a reason to
        // report.
        cause = textMember.error();
        if (textMember.bytes())
            text = lq::unarchivedText(*textMember.bytes(), &cause);
        if (!text)
            lq::log(QStringLiteral("The text of %1 cannot be read (%2); its portable copy is "
                                   "read instead.\n")
                        .arg(path, cause.localizedDescription()));
    }
    // Only the portable copy names the pictures' files and counts them.
    if (hasPortableText && (!text || holdsPictures(*text))) {
        const PackageMember portableMember(path, kPortableTextMember, PackageMember::kPortableText);
        std::shared_ptr<BMAttributedString> portable;
        if (portableMember.bytes())
            portable = BMAttributedString::unarchived(*portableMember.bytes(), &cause);
        else
            cause = portableMember.error();
        if (portable) {
            // With a readable text, the portable copy only restores its pictures from the package;
            // otherwise it supplies the whole text.
            if (text)
                portable->fixUpMacAttributedStringFrom(*text, path);
            else
                text = portable->macAttributedStringWithImageDir(path);
            imageNumber = portable->imageNumber();
        }
    }
    // Cause holds the last failure, from the portable copy when it was tried.
    if (!text)
        return damaged(tr("its text is damaged"), cause);

    const PackageMember recordingMember(path, kRecordingMember, PackageMember::kRecording);
    // A package without a recording is also not a note; a slides or movie path still comes back as
    // an import.
    if (!recordingMember.exists())
        return notANote();
    if (!recordingMember.bytes())
        return damaged(tr("its recording is damaged"), recordingMember.error());
    std::shared_ptr<WrenRecording> recordingObject =
        lq::KeyedUnarchiver::unarchiveObject<WrenRecording>(
            *recordingMember.bytes(), registerModelArchiveClasses(), &cause,
            WrenEvents::decodingContext(text->length()));
    if (!recordingObject)
        return damaged(tr("its recording is damaged"), cause);
    return StoredNote{QString(), std::move(*meta), std::move(*text), imageNumber,
                      std::move(recordingObject)};
}

void MyDocument::adoptStoredNote(StoredNote &&stored, const QString &path)
{
    if (!stored.importingFile.isEmpty()) {
        m_openImportingFile = stored.importingFile;
        return;
    }
    const PackageMeta &meta = stored.meta;
    // A missing serial number keeps the note's current count.
    if (meta.serialNumber)
        m_serialNumber = *meta.serialNumber;
    savedFrame = meta.winFrame;
    dividerPosition = meta.dividerPosition;
    // Only an unlocked note stays unlocked: any other stored mode would be a lock that no click
    // could change.
    if (meta.playbackMode)
        playbackMode = *meta.playbackMode == kUnlockedMode ? kUnlockedMode : kLockedMode;
    recordingControllerState = meta.recControllerState;
    m_openedFromRecoveryFile = meta.autorecovery;
    {
        // The note's own change of the text its view may show (a revert).
        const lq::DeliberateTextChange change;
        m_textStorage.setAttributedString(stored.text);
    }
    // Later pictures are numbered from here.
    m_imageNumber = stored.imageNumber;
    const std::shared_ptr<WrenRecording> recordingObject = std::move(stored.recording);
    // Closes the recording that was wired before.
    wireRecording(recordingObject);
    recordingObject->setURL(QUrl::fromLocalFile(path));
    // Cut-off movies are repaired before the files are checked.
    repairCutOffRecordings(recordingObject->allRecordingFiles());
    // A note in viewing mode skips the recording file check.
    if (!isInViewingMode())
        recordingObject->checkRecordingFiles();
    // What follows changes what the package holds.
    if (m_journal)
        m_journal->restart(path);
}

// Does nothing unless a repair function is set and m_repairsPackage is true.
void MyDocument::repairCutOffRecordings(const QStringList &paths)
{
    if (!m_movieRepair || !m_repairsPackage)
        return;
    for (const QString &path : paths) {
        // A link (a file imported by reference) names a file outside the package: never
        // rewritten from the package's say-so.
        const QFileInfo info(path);
        // Missing paths and folders are skipped as well.
        if (info.isSymLink() || !info.isFile())
            continue;
        lq::Error error;
        // Each outcome is logged except NotNeeded, and a failure does not stop the remaining
        // files.
        switch (m_movieRepair(path, &error)) {
        case RepairOutcome::Repaired:
            lq::log(QStringLiteral("Repaired %1, which was cut off while it was recorded.\n")
                        .arg(path));
            break;
        case RepairOutcome::Failed:
            lq::log(QStringLiteral("Could not repair %1: %2\n")
                        .arg(path, error.localizedDescription()));
            break;
        case RepairOutcome::NotNeeded:
            break;
        }
    }
}
