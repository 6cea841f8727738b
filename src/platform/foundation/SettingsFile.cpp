/*
 * Reads and rewrites a settings property list that several processes share. update resolves
 * symbolic links with filePath, takes an exclusive flock on a hidden lock file beside the target,
 * and re-reads the current dictionary under that lock. If the file is unreadable, it moves it to
 * damagedPath first. It then applies the caller's change, encodes the result as binary, writes it
 * to a fresh temporary file beside the target and replaces the target with it through
 * FileOperations. removeLeftovers deletes such temporary files only when it can take the same lock
 * at once.
 */
#include "platform/foundation/SettingsFile.h"

#include "platform/foundation/FileOperations.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace lq {
namespace {

const QString kErrorDomain = QStringLiteral("userDefaults");
constexpr int kLockWaitMilliseconds = 2000;
constexpr int kLinkHops = 40; // as many as the system follows
constexpr int kNameAttempts = 100;

// The lock file beside the settings, held while it lives. Another process holds it only for the
// few milliseconds of a save, so waiting is bounded rather than endless.
class SettingsLock
{
public:
    SettingsLock(const QString &settingsPath, int waitMilliseconds)
    {
        const QFileInfo info(settingsPath);
        // For "/a/prefs.plist" this gives "/a/.prefs.plist.lock", in the same folder as the file
        // it guards.
        const QString lockPath =
            info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock");
        m_descriptor =
            ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_descriptor < 0) {
            m_errno = errno;
            return;
        }
        QDeadlineTimer deadline(waitMilliseconds);
        // Polls every 5 ms rather than blocking, so the wait ends at the deadline. With a wait of
        // 0 the deadline has already expired, so one failed try returns, leaving EWOULDBLOCK when
        // another process holds the lock.
        while (::flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
            // EINTR only retries; any other failure ends the wait at once.
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                m_errno = errno;
                return;
            }
            QThread::msleep(5);
        }
        m_held = true;
    }
    ~SettingsLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor); // releases the lock
    }
    SettingsLock(const SettingsLock &) = delete;
    SettingsLock &operator=(const SettingsLock &) = delete;

    bool held() const { return m_held; }
    int errorNumber() const { return m_errno; }

private:
    int m_descriptor = -1;
    int m_errno = 0;
    bool m_held = false;
};

Error saveError(const QString &path, const QString &reason)
{
    return Error(kErrorDomain, 0,
                 QStringLiteral("The settings could not be saved in “%1” (%2).").arg(path, reason));
}

// Writes bytes to a new temporary file beside path; answers its path, or empty with errno.
QString writeTemporary(const QString &path, const QByteArray &bytes, int *errorNumber)
{
    // O_EXCL guarantees a name no one else holds. EEXIST means a clash, so another name is tried,
    // at most kNameAttempts times; any other open failure stops.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = temporaryPathBeside(path);
        const int descriptor = ::open(QFile::encodeName(candidate).constData(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            break;
        qsizetype done = 0;
        // write may put fewer bytes than asked, so it loops until all are written or a failure
        // other than EINTR occurs.
        while (done < bytes.size()) {
            const ssize_t put = ::write(descriptor, bytes.constData() + done,
                                        static_cast<size_t>(bytes.size() - done));
            if (put > 0)
                done += put;
            else if (errno != EINTR)
                break;
        }
        // errno is saved before close can overwrite it. The write's error is reported when bytes
        // are missing; otherwise close's error is.
        const int writeErrno = errno;
        const bool closed = ::close(descriptor) == 0;
        if (done == bytes.size() && closed)
            return candidate;
        *errorNumber = done == bytes.size() ? errno : writeErrno;
        // A partly written or unclosed temporary file is never left to replace the settings.
        FileOperations::current().remove(candidate, nullptr);
        return {};
    }
    *errorNumber = errno;
    return {};
}

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path))
{}

QString SettingsFile::damagedPath() const
{
    return filePath() + QLatin1String(".damaged");
}

QString SettingsFile::filePath() const
{
    QString path = m_path;
    // Follows a chain of links at most kLinkHops times, so a link cycle ends with the path reached
    // rather than looping.
    for (int hop = 0; hop < kLinkHops; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

PlistPtr SettingsFile::read(Error *unreadable) const
{
    const QString path = filePath();
    // A missing file is not an error: *unreadable stays untouched and update starts an empty
    // dictionary.
    if (!FileOperations::current().exists(path))
        return nullptr;
    Error cause;
    const std::optional<QByteArray> bytes =
        readRegularFile(path, kMaxSize, LinkHandling::Follow, &cause);
    PlistPtr root = bytes ? plistFromBytes(*bytes) : nullptr;
    if (root && plist_get_node_type(root.get()) == PLIST_DICT)
        return root;
    // When reading failed, readRegularFile's own cause is kept; bytes that parse to nothing or to
    // a non-dictionary get this message.
    if (bytes)
        cause =
            Error(kErrorDomain, 0,
                  QStringLiteral("The file “%1” is not a property list of settings.").arg(path));
    setError(unreadable, cause);
    return nullptr;
}

bool SettingsFile::update(const std::function<void(plist_t dictionary)> &change, Error *error)
{
    FileOperations &files = FileOperations::current();
    const QString path = filePath();
    // The folder must exist before the lock file can be created in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const SettingsLock lock(path, kLockWaitMilliseconds);
    if (!lock.held()) {
        setError(error, saveError(path, lock.errorNumber() == EWOULDBLOCK
                                            ? QStringLiteral("another program keeps it busy")
                                            : qt_error_string(lock.errorNumber())));
        return false;
    }
    Error unreadable;
    PlistPtr dictionary = read(&unreadable);
    // Unreadable content is moved aside before the save overwrites it; if that move fails, nothing
    // is saved and replace has set *error.
    if (!unreadable.isNull() && !files.replace(path, damagedPath(), error))
        return false;
    if (!dictionary)
        dictionary.reset(plist_new_dict());
    change(dictionary.get());

    const QByteArray bytes = plistToBinary(dictionary.get());
    // plistToBinary answers empty only when encoding failed, since a dictionary always encodes to
    // some bytes.
    if (bytes.isEmpty()) {
        setError(error, saveError(path, QStringLiteral("they could not be encoded")));
        return false;
    }
    int errorNumber = 0;
    const QString temporary = writeTemporary(path, bytes, &errorNumber);
    if (temporary.isEmpty()) {
        setError(error, saveError(path, qt_error_string(errorNumber)));
        return false;
    }
    if (files.replace(temporary, path, error))
        return true;
    // When replacing failed, the temporary file is removed so it does not linger as a leftover.
    if (files.exists(temporary))
        files.remove(temporary, nullptr);
    return false;
}

void SettingsFile::removeLeftovers()
{
    const QString path = filePath();
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return;
    // A zero wait means any save holding the lock makes this skip the cleanup entirely.
    const SettingsLock lock(path, 0); // a save running now is no leftover
    if (!lock.held())
        return;
    const QDir folder = info.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString leftover = folder.filePath(name);
        // Only names that temporaryPathBeside could have produced for this path are removed.
        if (isTemporaryPathBeside(leftover, path))
            FileOperations::current().remove(leftover, nullptr);
    }
}

} // namespace lq
