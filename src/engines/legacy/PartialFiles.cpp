/*
 * Keeps a recording's partial file paths and their lengths under one reader-writer lock. The
 * public calls take the lock themselves through the ReadLock and WriteLock guards, while the
 * Locked calls expect the caller to hold it, as the join does. begin() resets the list for a new
 * stem, and nextFile() names and appends each new file. Lengths arrive either provisionally, to be
 * settled later, or per finished file by path. The length calls change nothing while m_lengths
 * holds no list.
 */
#include "engines/legacy/PartialFiles.h"

#include "engines/LQMediaFileNames.h"
#include "platform/foundation/Log.h"

#include <QFileInfo>

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

class ReadLock
{
public:
    explicit ReadLock(RWLock &lock) : m_lock(lock) { m_lock.acquireReader(); }
    ~ReadLock() { m_lock.releaseReader(); }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;

private:
    RWLock &m_lock;
};

class WriteLock
{
public:
    explicit WriteLock(RWLock &lock) : m_lock(lock) { m_lock.acquireWriter(); }
    ~WriteLock() { m_lock.releaseWriter(); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    RWLock &m_lock;
};

constexpr auto kMissingFilePoll = 100ms;

} // namespace

void PartialFiles::begin(const QString &stem)
{
    // Assigning an empty list, instead of resetting the optional, makes m_lengths hold a list, so
    // the length calls start to record. m_number is left as it is.
    WriteLock lock(m_lock);
    m_stem = stem;
    m_paths.clear();
    m_lengths = QList<double>();
    m_provisional = -1;
}

QString PartialFiles::nextFile()
{
    WriteLock lock(m_lock);
    // Without a stem there is no name to build, so an empty path is answered and nothing is
    // appended.
    if (m_stem.isEmpty()) {
        lq::log(QStringLiteral("Program error creating nextFile, partialFiles = %1, file = %2\n")
                    .arg(m_paths.join(QStringLiteral(", ")), m_stem));
        return {};
    }
    const QString path = LQMediaFileNames::fileName(m_stem, int(m_number++));
    m_paths.append(path);
    return path;
}

QStringList PartialFiles::paths() const
{
    ReadLock lock(m_lock);
    return m_paths;
}

QStringList PartialFiles::names(bool checkMissing) const
{
    ReadLock lock(m_lock);
    QStringList names;
    // One deadline serves the whole walk, so all missing files together wait at most
    // m_missingWait, not that long each.
    const auto deadline = std::chrono::steady_clock::now() + m_missingWait;
    // The walk goes from the last path back, and prepending keeps the list's order. A file still
    // missing at the deadline is left out of the answer.
    for (qsizetype i = m_paths.size() - 1; i >= 0; --i) {
        const QString &path = m_paths[i];
        bool present = !checkMissing || QFileInfo::exists(path);
        if (!present) {
            lq::log(QStringLiteral("File %1 is missing while writingFile=0, waiting to see if it "
                                   "shows up\n")
                        .arg(path));
            const auto since = std::chrono::steady_clock::now();
            while (!present && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(kMissingFilePoll);
                present = QFileInfo::exists(path);
            }
            if (present) {
                const std::chrono::duration<double> waited =
                    std::chrono::steady_clock::now() - since;
                lq::log(QStringLiteral("Found file after %1 seconds\n").arg(waited.count()));
            }
        }
        if (present)
            names.prepend(QFileInfo(path).fileName());
        else
            lq::log(QStringLiteral("Never started recording to %1 due to error\n").arg(path));
    }
    return names;
}

std::optional<QList<double>> PartialFiles::lengths() const
{
    ReadLock lock(m_lock);
    return m_lengths;
}

double PartialFiles::lengthOfAllButLast() const
{
    ReadLock lock(m_lock);
    double total = 0.0;
    // The last path is the file in progress and is not summed. With 3 paths and 3 lengths, entries
    // 0 and 1 count; with 3 paths and 1 length, only entry 0 counts; with no paths the bound is
    // negative and the total is 0.
    const qsizetype earlier = m_lengths ? std::min(m_paths.size() - 1, m_lengths->size()) : 0;
    for (qsizetype i = 0; i < earlier; ++i)
        total += (*m_lengths)[i];
    return total;
}

void PartialFiles::appendProvisionalLength(double seconds)
{
    WriteLock lock(m_lock);
    // With no list, nothing is appended and m_provisional stays as it is.
    if (!m_lengths)
        return;
    m_lengths->append(seconds);
    m_provisional = m_lengths->size() - 1;
}

void PartialFiles::settleProvisionalLength(double seconds)
{
    WriteLock lock(m_lock);
    // The index is bounds-checked because the list may have shrunk since. m_provisional is cleared
    // either way.
    if (m_lengths && m_provisional >= 0 && m_provisional < m_lengths->size())
        (*m_lengths)[m_provisional] = seconds;
    m_provisional = -1;
}

bool PartialFiles::setFinishedLength(const QString &path, double seconds)
{
    WriteLock lock(m_lock);
    const qsizetype index = m_paths.lastIndexOf(path);
    if (index < 0 || !m_lengths)
        return false;
    // The file's own length supersedes the provisional entry, so a later settle must not overwrite
    // it.
    if (index == m_provisional)
        m_provisional = -1;
    // The list keeps one entry per file, so an index past the end would leave a gap and is
    // refused. With 2 lengths, index 2 appends and index 3 is logged.
    if (index < m_lengths->size()) {
        (*m_lengths)[index] = seconds;
    } else if (index == m_lengths->size()) {
        m_lengths->append(seconds);
    } else {
        lq::log(QStringLiteral("Program error, recording files lengths are inconsistent. There "
                               "are %1 but there should be %2\n")
                    .arg(m_lengths->size())
                    .arg(index));
        return false;
    }
    return true;
}

void PartialFiles::replaceByFirstLocked(qsizetype count, double total)
{
    // The caller holds the write lock. The first path stays and stands for the joined ones: with
    // 13 paths and count 12, paths 1 to 11 go, leaving the first path and the file in progress.
    m_paths.remove(1, count - 1);
    // A provisional entry among the joined ones is dropped, and one after them shifts down by
    // count - 1: at 12 with count 12, it becomes 1.
    m_provisional = m_provisional < count ? -1 : m_provisional - (count - 1);
    if (m_lengths) {
        // The first count lengths, as many as exist, are replaced by the single total at index 0.
        m_lengths->remove(0, std::min(count, m_lengths->size()));
        m_lengths->prepend(total);
    }
}
