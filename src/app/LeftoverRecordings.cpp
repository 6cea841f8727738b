/*
 * Sorts the notes' temporary folders that a crash left in the cache folder into notes to give
 * back, recordings to offer, changes that cannot be read back, and folders to remove. find claims
 * each folder, skipping one held by a running copy but noting its package as in use. It settles an
 * interrupted join, reads the journal when there is one, and locates the package its changes apply
 * to. A note with changes, or with media its package lacks, is kept. Any other folder goes to
 * offerMedia, which keeps it when unsavedMedia and readable leave playable media and removes it
 * otherwise. A kept item holds its folder's claim, so the folder stays held until the user
 * decides.
 */
#include "app/LeftoverRecordings.h"

#include "document/MyDocument.h"
#include "document/NoteJournal.h"
#include "engines/LQMediaFileNames.h"
#include "engines/legacy/PartialFileJoin.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/media/FragmentedMovieRepair.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The recorded media of folder that package lacks or holds shorter copies of, oldest first,
// less those that a joined file holds and that could not be removed.
QFileInfoList unsavedMedia(const QString &folder, const QString &package)
{
    // Holds the names of files that a joined file already holds but that could not be removed;
    // they are skipped so that their media is not counted twice.
    const QStringList held = PartialFileJoin::settleInterruptedJoin(folder);
    QFileInfoList found;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        if (!LQMediaFileNames::isMediaFileName(file.fileName()) || held.contains(file.fileName()))
            continue;
        const QFileInfo stored(QDir(package).filePath(file.fileName()));
        // A file counts as saved only when package is set and holds a regular file of the same
        // name that is at least as large: a 5 MB file in the folder beside a 3 MB stored copy is
        // offered, while a 5 MB stored copy skips it.
        if (!package.isEmpty() && stored.isFile() && stored.size() >= file.size())
            continue;
        found.append(file);
    }
    return found;
}

// The media that can be read, each repaired first; the others are logged and left out.
LeftoverRecording readable(const QFileInfoList &media)
{
    LeftoverRecording left;
    for (const QFileInfo &file : media) {
        // Before the repair, which writes the file anew.
        const QDateTime written = file.lastModified();
        lq::Error error;
        std::optional<ImportedMovie> movie;
        // Any outcome but Failed goes on to open the file; after a failed repair, movie stays
        // empty and error says why.
        if (lq::FragmentedMovieRepair::repair(file.filePath(), &error) !=
            lq::FragmentedMovieRepair::Outcome::Failed)
            movie = ImportedMovie::open(file.filePath(), &error);
        // Left out when the movie could not be opened, has neither audio nor video, or has no
        // length.
        if (!movie || !(movie->hasAudio || movie->hasVideo) || movie->length <= 0.0) {
            lq::log(QStringLiteral("%1, left by a crash, holds nothing that can be played. %2\n")
                        .arg(file.filePath(), error.localizedDescription()));
            continue;
        }
        // The start is the last write minus the length: a file last written at 10:05:00 holding
        // 90.5 s began at 10:03:29.5. The earliest start over all files is kept, and their lengths
        // add up.
        const QDateTime began = written.addMSecs(-qint64(movie->length * 1000.0));
        if (!left.began.isValid() || began < left.began)
            left.began = began;
        left.length += movie->length;
        left.media.push_back(*movie);
    }
    return left;
}

// A package of the folder package was stored in that the journal's changes apply to; empty
// when there is none.
QString renamedPackage(JournalRecovery &journal, const QString &package)
{
    const QFileInfo stored(package);
    const QStringList pattern{QStringLiteral("*.") + QLatin1String(MyDocument::kFileExtension)};
    const QFileInfoList packages = stored.dir().entryInfoList(
        pattern, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    // Names are looked at in order, at most kMaxPackagesLookedAt of them, and the stored package
    // itself is passed over.
    for (qsizetype i = 0;
         i < std::min<qsizetype>(packages.size(), LeftoverRecordings::kMaxPackagesLookedAt); ++i) {
        const QString candidate = packages[i].absoluteFilePath();
        if (candidate != stored.absoluteFilePath() && journal.chooseBase(candidate, nullptr))
            return candidate;
    }
    return QString();
}

// Finds what note's changes apply to.
void locateBase(LeftoverNote &note)
{
    // The package as left comes first; on a match, base keeps the AsLeft that find gave it.
    if (note.journal.chooseBase(note.package, nullptr)) {
        note.storedAt = note.package;
        return;
    }
    if (!note.package.isEmpty()) {
        note.storedAt = renamedPackage(note.journal, note.package);
        if (!note.storedAt.isEmpty()) {
            note.base = LeftoverNote::Base::Renamed;
            return;
        }
    }
    // Changed when something still exists at the stored path but the changes do not apply to it;
    // Missing when the note had no package or nothing is there.
    note.base = !note.package.isEmpty() && QFileInfo::exists(note.package)
                    ? LeftoverNote::Base::Changed
                    : LeftoverNote::Base::Missing;
}

} // namespace

void LeftoverRecordings::removeFolder(const QString &folder)
{
    lq::Error error;
    // A failure is only logged; the caller is not told.
    if (!lq::FileOperations::current().remove(folder, &error))
        lq::log(QStringLiteral("Could not remove the temporary folder %1: %2\n")
                    .arg(folder, error.localizedDescription()));
}

LeftoverRecording LeftoverRecordings::unsavedRecording(const QString &folder,
                                                       const QString &package)
{
    return readable(unsavedMedia(folder, package));
}

void LeftoverRecordings::offerMedia(std::unique_ptr<TemporaryFolderClaim> &claim,
                                    const QString &package, const QString &notesLost)
{
    const QString folder = claim->folder();
    LeftoverRecording left = readable(unsavedMedia(folder, package));
    // Without playable media the folder is removed, and lost notes are recorded with their package
    // and reason.
    if (left.media.empty()) {
        if (!notesLost.isEmpty())
            unreadable.push_back({package, notesLost});
        removeFolder(folder);
        return;
    }
    // Moving the claim leaves the caller's pointer null and keeps the folder held by the
    // recording.
    left.claim = std::move(claim);
    left.notesLost = notesLost;
    recordings.push_back(std::move(left));
}

LeftoverRecordings LeftoverRecordings::find(const QString &cacheFolder)
{
    LeftoverRecordings found;
    const QDir cache(cacheFolder);
    for (const QString &name : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!TemporaryFolderClaim::isFolderName(name))
            continue;
        const QString folder = cache.filePath(name);
        bool heldElsewhere = false;
        std::unique_ptr<TemporaryFolderClaim> claim =
            TemporaryFolderClaim::take(folder, &heldElsewhere);
        // A null claim is either held by a running copy, whose package is listed, or failed for
        // some other reason; either way the folder is left alone.
        if (!claim) {
            if (heldElsewhere)
                found.packagesInUse.append(TemporaryFolderClaim::packageOf(folder));
            continue;
        }
        // Before a note's recovery or the offer lists the folder's media.
        PartialFileJoin::settleInterruptedJoin(folder);
        const QString package = TemporaryFolderClaim::packageOf(folder);
        const QString journalPath = QDir(folder).filePath(QLatin1String(NoteJournal::kFileName));
        lq::Error journalError;
        // QFileInfo::exists follows links, so a dangling link fails it; the isSymLink check still
        // sends such a journal to read, so its error is reported.
        if (QFileInfo::exists(journalPath) || QFileInfo(journalPath).isSymLink()) {
            std::optional<JournalRecovery> journal = JournalRecovery::read(folder, &journalError);
            if (journal) {
                LeftoverNote note{std::move(claim),
                                  std::move(*journal),
                                  package,
                                  QFileInfo(journalPath).lastModified(),
                                  LeftoverNote::Base::AsLeft,
                                  QString()};
                locateBase(note);
                // A note that undo brought back to what is stored has no changes to give; without
                // any, what cannot be given back whole is its recording.
                if (note.journal.hasChanges() ||
                    (note.givesBackWhole() && !unsavedMedia(folder, note.storedAt).isEmpty())) {
                    found.notes.push_back(std::move(note));
                    continue;
                }
                // The claim is taken back from the note, which is then dropped, so that offerMedia
                // can keep or remove the folder.
                claim = std::move(note.claim);
                found.offerMedia(claim, note.storedAt, QString());
                continue;
            }
        }
        // Reached with no journal or an unreadable one; when there is no journal file,
        // journalError is left as it was constructed.
        found.offerMedia(claim, package, journalError.localizedDescription());
    }
    return found;
}
