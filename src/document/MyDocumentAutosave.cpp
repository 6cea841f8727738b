// When the note takes part in the periodic autosave, and when it declines; the journal that
// keeps what no save has stored yet.
#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "model/WrenRecording.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"

void MyDocument::autosaveWithImplicitCancellability(bool implicitlyCancellable, AutosaveDone done)
{
    // A save the user aborted (files were missing) keeps refusing until a save succeeds.
    const lq::Error aborted = failedSaveAborted();
    if (!aborted.isNull()) {
        done(false, aborted);
        return;
    }
    if (lq::UserDefaults::standard().boolForKey(QStringLiteral("noAutoRecovery")) ||
        m_recordingObject->merging() || isClosed()) {
        done(false, lq::Error());
        return;
    }
    currentlyAutosaving = true;
    Document::autosaveWithImplicitCancellability(
        implicitlyCancellable, [this, done = std::move(done)](bool saved, const lq::Error &error) {
            currentlyAutosaving = false;
            done(saved, error);
        });
}

void MyDocument::changeCountUpdated()
{
    // Sessions, files and slides change along with the count; the journal lives on the main
    // thread.
    const auto tell = [this] {
        if (m_journal)
            m_journal->noteChanged();
    };
    if (lq::isMainThread())
        tell();
    else
        lq::postToMainThread(this, tell);
}

void MyDocument::keepJournalIn(const QString &folder)
{
    m_journal = std::make_unique<NoteJournal>(folder, m_textStorage);
    connect(m_journal.get(), &NoteJournal::writingChanged, this,
            &MyDocument::journalWritingChanged);
    m_journal->attach(*m_recordingObject);
}
