// Saving a document: saves run one at a time, each begun on the main thread (where the contents
// are taken) and written and swapped into place on a worker thread.
#include "platform/document/Document.h"
#include "platform/document/SafeSaveLocation.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UndoManager.h"

#include <optional>
#include <utility>

namespace lq {

namespace {

// One year, used as the time limit so that waiting for a save in practice never gives up.
constexpr std::chrono::hours kNoTimeLimit(24 * 365);

} // namespace

void Document::saveToUrl(const QString &path, SaveOperation operation, SaveDone done)
{
    requestSave({path, operation, std::move(done)});
}

bool Document::saveToUrl(const QString &path, SaveOperation operation, Error *error)
{
    // start runs at once, and the event loop turns until the completion stores its answer. *error
    // is set only when the save failed.
    return waitForSave([&](SaveDone done) { saveToUrl(path, operation, std::move(done)); }, error);
}

void Document::save(SaveDone done)
{
    saveToUrl(m_fileUrl, SaveOperation::Save, std::move(done));
}

bool Document::save(Error *error)
{
    return saveToUrl(m_fileUrl, SaveOperation::Save, error);
}

void Document::autosave(bool implicitlyCancellable, SaveDone done)
{
    // beginSave takes the path and operation from the document's file when this request begins. So
    // an autosave queued before a Save As goes to the new file.
    requestSave(
        {QString(), SaveOperation::AutosaveInPlace, std::move(done), true, implicitlyCancellable});
}

bool Document::autosave(bool implicitlyCancellable, Error *error)
{
    return waitForSave([&](SaveDone done) { autosave(implicitlyCancellable, std::move(done)); },
                       error);
}

void Document::autosaveWithImplicitCancellability(bool implicitlyCancellable, AutosaveDone done)
{
    autosave(implicitlyCancellable, std::move(done));
}

bool Document::waitForSave(const std::function<void(SaveDone)> &start, Error *error)
{
    if (m_beginningSave) {
        // Asked from inside the beginning of a save: it could only begin once this returned.
        setError(error, Error(QStringLiteral("saving"), -4,
                              tr("The document cannot be saved while its last save begins.")));
        return false;
    }
    std::optional<std::pair<bool, Error>> result;
    // For a skipped or failed begin, the completion can run before start returns. Otherwise it
    // runs from finishSave on the main thread, while runEventLoopUntil turns.
    start([&result](bool saved, const Error &failure) { result.emplace(saved, failure); });
    runEventLoopUntil([&result] { return result.has_value(); }, kNoTimeLimit);
    if (!result->first)
        setError(error, result->second);
    return result->first;
}

void Document::waitForSaves()
{
    // A save this thread is beginning cannot end before its caller returns.
    if (!isSaving() || m_beginningSave)
        return;
    runEventLoopUntil([this] { return !isSaving(); }, kNoTimeLimit);
}

void Document::requestSave(SaveRequest request)
{
    // Requests are served first in, first out. A request made while another runs or begins only
    // waits in the queue.
    m_saveRequests.push_back(std::move(request));
    startNextSave();
}

void Document::startNextSave()
{
    // m_beginningSave keeps a request made from inside beginWriting waiting until the current
    // begin ends, so saves never nest.
    if (m_runningSave || m_beginningSave || m_saveRequests.empty())
        return;
    SaveRequest request = std::move(m_saveRequests.front());
    m_saveRequests.pop_front();
    beginSave(std::move(request));
}

void Document::beginSave(SaveRequest request)
{
    if (request.isAutosave) {
        // An autosave with nothing new succeeds with a null error and writes nothing. The next
        // waiting request then starts.
        if (!hasUnautosavedChanges()) {
            if (request.done)
                request.done(true, Error());
            startNextSave();
            return;
        }
        request.operation =
            m_fileUrl.isEmpty() ? SaveOperation::AutosaveElsewhere : SaveOperation::AutosaveInPlace;
        request.path = m_fileUrl;
    }
    // AutosaveElsewhere never uses the request's path; autosaveElsewherePath chooses the place.
    const QString path = request.operation == SaveOperation::AutosaveElsewhere
                             ? autosaveElsewherePath()
                             : request.path;
    Error error;
    std::unique_ptr<SaveFolder> target;
    Writing writing;
    // A Save of an untitled document has an empty path and fails here without touching the disk.
    if (path.isEmpty()) {
        error = Error(QStringLiteral("saving"), -4, tr("The document has no file to be saved to."));
    } else {
        m_beginningSave = true;
        // Clearing leftovers, making the hidden folder and beginWriting all run under the file
        // access lock. So no other file access of this document sees the folder half-prepared.
        withFileAccessLock([&] {
            clearLeftovers(path, false);
            // Held until the result took the stored file's place.
            target = SaveFolder::makeFresh(path, &error);
            if (!target)
                return;
            m_currentOperation = request.operation;
            m_currentSavePath = path;
            m_implicitlyCancellable = request.implicitlyCancellable;
            writing = beginWriting(target->path(), request.operation, &error);
            // Reset at once, so autosavingIsImplicitlyCancellable answers true only inside
            // beginWriting.
            m_implicitlyCancellable = false;
        });
        m_beginningSave = false;
    }
    if (!writing) {
        // The hidden folder is removed only if it still exists, so a failed begin leaves nothing
        // beside the file.
        if (target && FileOperations::current().exists(target->path()))
            FileOperations::current().remove(target->path(), nullptr);
        if (request.done)
            request.done(false, error);
        startNextSave();
        return;
    }

    m_runningSave = std::make_unique<RunningSave>();
    RunningSave *save = m_runningSave.get();
    save->request = std::move(request);
    save->path = path;
    // Keys typed from here on make a step of their own: undo comes back to what this holds.
    m_undoManager->endRun();
    // Example: three steps done since the last save give 3 here. With two more typed during the
    // write, the count is 5, recordSave leaves 5 - 3 = 2, and the document stays edited.
    save->changeCount = m_changeCount;
    save->autosaveChangeCount = m_autosaveChangeCount;
    save->worker = std::thread([this, save, target = std::move(target),
                                writing = std::move(writing)]() mutable {
        {
            // m_writing makes the write and the swap exclusive with file access from other
            // threads.
            const std::lock_guard lock(m_writing);
            Error failure;
            // commit runs only after a complete write, so a failed writer never reaches the stored
            // file. On either failure the hidden folder is removed.
            save->saved =
                writing(&failure) && SafeSaveLocation::commit(target->path(), save->path, &failure);
            if (!save->saved) {
                save->error = failure;
                if (FileOperations::current().exists(target->path()))
                    FileOperations::current().remove(target->path(), nullptr);
            }
            // What the save took goes here, off the main thread.
            writing = nullptr;
            target.reset();
        }
        // Posted rather than called, so finishSave, the counts and done all run on the main
        // thread. save stays alive because m_runningSave holds it until finishSave takes it.
        postToMainThread(this, [this] { finishSave(); });
    });
}

void Document::finishSave()
{
    const std::unique_ptr<RunningSave> save = std::move(m_runningSave);
    // join returns without delay, because posting this call was the worker's last act.
    save->worker.join();
    if (save->saved)
        recordSave(*save);
    if (save->request.done)
        save->request.done(save->saved, save->error);
    // The next waiting save begins only after done has run, so done sees the counts this save
    // left.
    startNextSave();
}

void Document::recordSave(const RunningSave &save)
{
    const SaveOperation operation = save.request.operation;
    const bool wasEdited = isDocumentEdited();
    // What was changed while the save ran is not in it.
    if (savesDocumentFile(operation)) {
        // A Save As moves the document to its new file before its counts drop.
        setFileUrl(save.path);
        m_changeCount -= save.changeCount;
        m_autosaveChangeCount -= save.autosaveChangeCount;
    } else if (operation == SaveOperation::AutosaveElsewhere) {
        setAutosavedContentsUrl(save.path);
        m_autosaveChangeCount -= save.autosaveChangeCount;
    }
    // The untitled document's autosaved copy is no longer needed.
    if (savesDocumentFile(operation))
        discardAutosavedContents();
    // Gets the edited state from before the counts changed, so a change between edited and clean
    // can be told.
    changeCountChanged(wasEdited);
    didSave(save.path, operation);
}

void Document::forgetCountsOfRunningSave()
{
    if (!m_runningSave)
        return;
    // With zero counts, recordSave subtracts nothing, so a count cleared while the save ran is not
    // driven below zero.
    m_runningSave->changeCount = 0;
    m_runningSave->autosaveChangeCount = 0;
}

} // namespace lq
