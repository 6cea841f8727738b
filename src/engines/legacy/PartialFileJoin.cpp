/*
 * Joins all but the newest partial file into the first one, on a worker thread. start() takes the
 * list's read lock and hands the parts to run(). run() writes the copy to a temporary file through
 * CancellableFile, then upgrades to the write lock and either discards the copy on a cancel or
 * commits it. commit() writes the join record before the replace, then sums the joined lengths,
 * deletes the other parts and shrinks the list. settleInterruptedJoin() reads that record at the
 * next start to finish or undo a join that a kill cut off.
 */
#include "engines/legacy/PartialFileJoin.h"

#include "engines/LQRecSession.h"
#include "engines/legacy/PartialFileJoinRecord.h"
#include "engines/legacy/PartialFiles.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/media/MovieCutter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace {

// A file whose writes fail once the join is cancelled, so that a long copy stops soon.
class CancellableFile final : public QFile
{
public:
    CancellableFile(const QString &path, const LQRecSession &engine) : QFile(path), m_engine(engine)
    {}

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        // This is checked on every write, so a cancel set from another thread fails the copy at
        // its next chunk; returning -1 is how QIODevice's writeData reports a failed write.
        if (m_engine.cancelMerging()) {
            setErrorString(QStringLiteral("The join was cancelled"));
            return -1;
        }
        return QFile::writeData(data, size);
    }

private:
    const LQRecSession &m_engine;
};

// Whether each file the record names, and the join's output, is a regular file or absent.
bool namesOnlyPlainFiles(const PartialFileJoinRecord &record, const QString &folder)
{
    const QDir dir(folder);
    // The join's temporary output is checked together with every part, since the settle may remove
    // it. A path that does not exist passes.
    QStringList paths{PartialFileJoin::temporaryPath(dir.filePath(record.parts.first()))};
    for (const QString &name : record.parts)
        paths.append(dir.filePath(name));
    return std::all_of(paths.begin(), paths.end(), [](const QString &path) {
        const QFileInfo file(path);
        // A symlink is refused even when it points to a regular file, because isFile follows
        // links.
        return !file.isSymLink() && (file.isFile() || !file.exists());
    });
}

} // namespace

PartialFileJoin::PartialFileJoin(PartialFiles &files, LQRecSession &engine)
    : m_files(files), m_engine(engine)
{}

PartialFileJoin::~PartialFileJoin()
{
    // Setting the cancel first makes a running write fail soon and makes run() discard its output,
    // so the wait below does not sit through a whole copy.
    m_engine.setCancelMerging(true);
    wait();
}

void PartialFileJoin::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool PartialFileJoin::start()
{
    // merging stays true until run() ends, so two joins never overlap. The wait then joins a
    // finished thread before m_thread is reassigned; assigning to a still joinable std::thread
    // terminates the program.
    if (m_engine.merging())
        return false;
    wait();
    m_engine.setCancelMerging(false);
    // run() releases this read lock on the worker thread, or it is released just below when the
    // list is too short. Holding it keeps the list from changing under the join.
    m_files.lock().acquireReader();
    const QStringList paths = m_files.pathsLocked();
    if (paths.size() < kThreshold) {
        m_files.lock().releaseReader();
        return false;
    }
    m_engine.setMerging(true);
    // The last path is the file still being recorded, so it is left out: with 13 paths, paths 0 to
    // 11 are joined. The list is copied into the lambda because the thread outlives this call.
    m_thread = std::thread([this, parts = paths.mid(0, paths.size() - 1)] { run(parts); });
    return true;
}

void PartialFileJoin::run(const QStringList &parts)
{
    const QString temporary = temporaryPath(parts.first());
    if (write(parts, temporary)) {
        // commit() deletes parts and rewrites the list through the Locked calls, which need the
        // write lock.
        m_files.lock().upgradeToWriter();
        // A save that came after the write has taken the list as it was: it stays.
        if (m_engine.cancelMerging())
            QFile::remove(temporary);
        else
            commit(parts, temporary);
        m_files.lock().downgradeToReader();
    }
    // merging is cleared before the read lock goes. A start() that comes in between joins this
    // thread through its own wait().
    m_engine.setMerging(false);
    m_files.lock().releaseReader();
}

bool PartialFileJoin::write(const QStringList &parts, const QString &temporary)
{
    CancellableFile output(temporary, m_engine);
    // A cancel that arrived before the open returns before any file is created.
    if (m_engine.cancelMerging() || !output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    lq::Error error;
    lq::MovieCutter::Movie movie;
    const lq::MovieCutter::Outcome outcome =
        lq::MovieCutter::write(parts, std::numeric_limits<double>::max(), output,
                               QFileInfo(parts.first()).fileName(), &movie, &error);
    // A Written outcome counts only once flush has put the buffered bytes into the file; a cancel
    // during the flush fails it as well, through writeData.
    const bool written = outcome == lq::MovieCutter::Outcome::Written && output.flush();
    output.close();
    if (written && !m_engine.cancelMerging())
        return true;
    // A cancelled join is not logged as a failure. In every failing case the partial output is
    // removed.
    if (!m_engine.cancelMerging()) {
        lq::log(QStringLiteral("Failed to write merged file, error = %1\n")
                    .arg(outcome == lq::MovieCutter::Outcome::NotJoinable
                             ? QStringLiteral("the files cannot be joined by copying")
                             : error.localizedDescription()));
    }
    QFile::remove(temporary);
    return false;
}

void PartialFileJoin::commit(const QStringList &parts, const QString &temporary)
{
    lq::FileOperations &files = lq::FileOperations::current();
    const QString folder = QFileInfo(parts.first()).path();
    // The temporary file's identity is taken before the replace moves it, so the record names what
    // the first file becomes; isInPlace later compares the first file's identity with it.
    PartialFileJoinRecord record{{}, lq::FileIdentity::of(temporary)};
    for (const QString &path : parts)
        record.parts.append(QFileInfo(path).fileName());
    lq::Error error;
    // The replace runs only once the record is written, so a joined file never stands in place
    // without a record that can settle it after a kill.
    if (record.write(folder, &error))
        files.replace(temporary, parts.first(), &error);
    // A replace whose last sync failed has put the joined file in place all the same.
    if (!record.isInPlace(folder)) {
        // This is also reached when the record could not be written; then no replace was tried.
        // The parts are untouched, so removing the temporary file and the record undoes the join.
        lq::log(QStringLiteral("Failed to move the merged file over %1, the partial files stay: "
                               "%2\n")
                    .arg(parts.first(), error.localizedDescription()));
        files.remove(temporary, nullptr);
        files.remove(PartialFileJoinRecord::path(folder), nullptr);
        return;
    }
    // The sum stops at the known lengths: with 12 parts and only 11 lengths, 11 entries count.
    const QList<double> lengths = m_files.lengthsLocked();
    double total = 0.0;
    for (qsizetype i = 0; i < parts.size() && i < lengths.size(); ++i)
        total += lengths[i];
    // Parts that cannot be removed stay on disk, and the record stays for settleInterruptedJoin.
    // The list is shrunk all the same, because the first file now holds them.
    record.removeJoinedFiles(folder);
    m_files.replaceByFirstLocked(parts.size(), total);
}

QStringList PartialFileJoin::settleInterruptedJoin(const QString &folder)
{
    lq::FileOperations &files = lq::FileOperations::current();
    const QString recordPath = PartialFileJoinRecord::path(folder);
    if (!files.exists(recordPath))
        return {};
    lq::Error error;
    const std::optional<PartialFileJoinRecord> record = PartialFileJoinRecord::read(folder, &error);
    // A damaged record, or one naming a link or a folder, goes to the else branch and is only
    // removed; no file it names is touched.
    if (record && namesOnlyPlainFiles(*record, folder)) {
        // The first file already holds the joined copy, so only the leftover parts and the record
        // remain. Names that failed to go are answered, and the record is kept.
        if (record->isInPlace(folder))
            return record->removeJoinedFiles(folder);
        // Otherwise the replace never happened, so every part is intact and only the half-written
        // temporary output is removed.
        const QString unfinished = temporaryPath(QDir(folder).filePath(record->parts.first()));
        if (files.exists(unfinished))
            files.remove(unfinished, nullptr);
    } else {
        lq::log(QStringLiteral("The record of a join in %1 is damaged or names a link or a "
                               "folder: it is removed. %2\n")
                    .arg(folder, error.localizedDescription()));
    }
    files.remove(recordPath, nullptr);
    return {};
}
