// A note given back after a crash, from the journal and media in its temporary folder.
#include "document/JournalRecovery.h"
#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "document/TemporaryFolderClaim.h"
#include "document/UndoableTextChanges.h"
#include "engines/legacy/PartialFileJoin.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <map>

bool MyDocument::recoverFrom(JournalRecovery &journal, std::unique_ptr<TemporaryFolderClaim> &claim,
                             lq::Error *error)
{
    const QString package = fileUrl().isEmpty() ? autosavedContentsUrl() : fileUrl();
    if (!journal.chooseBase(package, error))
        return false;
    // The note's own new folder goes: the one the crash left is the note's from now on.
    m_journal.reset();
    if (!QDir(tempRecordingDir).removeRecursively())
        lq::log(
            QStringLiteral("Could not remove the temporary folder %1.\n").arg(tempRecordingDir));
    tempRecordingDir = claim->folder();
    m_tempFolderClaim = std::move(claim);
    nameStoredPackageInClaim();
    m_recordingObject->setTempDir(tempRecordingDir);

    std::shared_ptr<WrenRecording> recordingObject = m_recordingObject;
    journal::RecordingState placement;
    // From here the note is given back: a journal that can no longer be read leaves it as stored,
    // with its recording, and journal.damaged() tells why.
    lq::Error unread;
    journal.apply(m_textStorage, recordingObject, &placement, &unread);
    if (recordingObject != m_recordingObject) {
        wireRecording(recordingObject);
        if (!package.isEmpty())
            recordingObject->setURL(QUrl::fromLocalFile(package));
        recordingObject->restorePlaces(placement.sessionsSaved, placement.slidesSaved);
    }
    if (placement.recordingSession >= 0)
        m_recordingObject->finishCutOffSession(placement.recordingSession,
                                               cutOffMedia(placement.recordingSession));
    // Sessions that began too shortly before the end for the journal to tell of them.
    while (m_recordingObject->finishCutOffSession(m_recordingObject->sessionCount(),
                                                  cutOffMedia(m_recordingObject->sessionCount())))
        ;
    keepJournalIn(tempRecordingDir);
    m_journal->restartWithSnapshot(package);
    updateChangeCount(ChangeKind::Done);
    return true;
}

bool MyDocument::readStoredVersion(const QString &package, bool autosaved, lq::Error *error)
{
    m_repairsPackage = false;
    const bool read = autosaved ? reopenAutosavedContents(package, error) : openUrl(package, error);
    m_repairsPackage = true;
    return read;
}

void MyDocument::giveBackText(const lq::AttributedString &text)
{
    {
        const lq::DeliberateTextChange change;
        m_textStorage.setAttributedString(text);
    }
    updateChangeCount(ChangeKind::Done);
}

std::vector<ImportedMovie> MyDocument::cutOffMedia(int32_t index)
{
    // "recording-<session>.<file number>.mov", as the engines name what they record.
    const QRegularExpression pattern(
        QStringLiteral("^recording-%1\\.(\\d{1,9})\\.mov$").arg(index));
    // Files a joined one holds and that could not be removed are not counted again.
    const QStringList held = PartialFileJoin::settleInterruptedJoin(tempRecordingDir);
    std::map<int, QString> files;
    const QDir folder(tempRecordingDir);
    for (const QString &name : folder.entryList(QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && !held.contains(name))
            files.emplace(match.captured(1).toInt(), folder.filePath(name));
    }
    std::vector<ImportedMovie> media;
    for (const auto &[number, path] : files) {
        lq::Error error;
        std::optional<ImportedMovie> movie;
        if (!m_movieRepair || m_movieRepair(path, &error) != RepairOutcome::Failed)
            movie = ImportedMovie::open(path, &error);
        if (movie && (movie->hasAudio || movie->hasVideo) && movie->length > 0.0)
            media.push_back(*movie);
        else
            lq::log(QStringLiteral("%1, left by a crash, holds nothing that can be played. %2\n")
                        .arg(path, error.localizedDescription()));
    }
    return media;
}
