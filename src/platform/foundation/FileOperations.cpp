/*
 * Carries out file operations on local POSIX paths, with errors worded as sentences, and lets
 * tests install other operations in their place. Each operation builds an action phrase and runs
 * the system calls. On failure it turns errno into an Error whose description joins the action and
 * a cause, and whose failure reason is the cause alone. Changes to a folder's entries are followed
 * by an fsync of the folders holding them, and new files are written under hidden sibling names
 * and renamed into place. FailingFileOperations asks a predicate before each call and fails it
 * with EIO; an append it fails is half-written and fails with ENOSPC. The free helpers resolve
 * links for writing, name temporary files and read regular files up to a size limit.
 */
#include "platform/foundation/FileOperations.h"

#include "platform/foundation/ReplaceableService.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

namespace lq {
namespace {

namespace fs = std::filesystem;

// The domain of every Error made here; isCrossDevice tests it together with the code.
const QString kErrorDomain = QStringLiteral("file");

// QFile::encodeName gives the bytes, in the local file name encoding, that the POSIX calls take.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

fs::path fsPath(const QString &path)
{
    // Built from the same bytes, so std::filesystem works on the very name the POSIX calls see.
    return fs::path(nativePath(path).toStdString());
}

// lstat does not follow a final symbolic link, so a link is looked at as itself.
bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(nativePath(path).constData(), info) == 0;
}

QString reasonFor(int code)
{
    // Common codes get a phrase that reads on from the action. Any other code gets the system's
    // message in parentheses.
    switch (code) {
    case EEXIST:
        return QStringLiteral("because it already exists");
    case ENOENT:
        return QStringLiteral("because there is no such file or folder");
    case EACCES:
    case EPERM:
        return QStringLiteral("because you don't have permission");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("because there isn't enough space");
    case EROFS:
        return QStringLiteral("because the volume is read-only");
    default:
        return QStringLiteral("(%1)").arg(
            QString::fromStdString(std::generic_category().message(code)));
    }
}

// The cause alone, as a sentence: "because there isn't enough space" becomes "There isn't
// enough space.", "(No such device)" becomes "No such device.".
QString causeSentence(QString reason)
{
    const QString because = QStringLiteral("because ");
    if (reason.startsWith(because))
        reason.remove(0, because.size());
    else if (reason.startsWith(QLatin1Char('(')) && reason.endsWith(QLatin1Char(')')))
        reason = reason.mid(1, reason.size() - 2);
    // An empty reason becomes just "." instead of indexing past its end.
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    return reason + QLatin1Char('.');
}

// A sentence of the failed action and its cause: "The file “a” could not be removed because
// there is no such file or folder."
Error fileError(const QString &action, int code, const QString &reason = {})
{
    // A given reason replaces the phrase for the code, but the code still goes into the Error, so
    // callers can test it.
    const QString cause = reason.isEmpty() ? reasonFor(code) : reason;
    return Error(kErrorDomain, code, QStringLiteral("%1 %2.").arg(action, cause))
        .withFailureReason(causeSentence(cause));
}

bool fail(Error *error, const QString &action, int code, const QString &reason = {})
{
    // Always answers false, so that callers can return its result directly.
    setError(error, fileError(action, code, reason));
    return false;
}

// For a failed POSIX call: errno is read before anything else can change it.
bool failWithErrno(Error *error, const QString &action)
{
    const int code = errno;
    return fail(error, action, code);
}

bool checked(int result, Error *error, const QString &action)
{
    // A POSIX result of 0 gives true; any other result gives an error built from errno.
    return result == 0 || failWithErrno(error, action);
}

QString copyAction(const QString &source, const QString &destination)
{
    return QStringLiteral("The file “%1” could not be copied to “%2”").arg(source, destination);
}

QString removeAction(const QString &path)
{
    return QStringLiteral("The file “%1” could not be removed").arg(path);
}

QString writeAction(const QString &path)
{
    return QStringLiteral("The file “%1” could not be written").arg(path);
}

QString parentOf(const QString &path)
{
    // absolutePath resolves a relative path against the working folder, so the folder to sync is
    // never empty.
    return QFileInfo(path).absolutePath();
}

// A descriptor closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        // A negative descriptor, from a failed open or left by close(), is never closed.
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }
    // Closes now and answers 0 or the errno of a failed close (a late write error shows there).
    int close()
    {
        // std::exchange marks the descriptor closed before the call, so the destructor never
        // closes it a second time, even when this close fails.
        const int result = ::close(std::exchange(m_descriptor, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int m_descriptor;
};

// Reads into bytes from *done up to end, or until the file ends; false with errno set on failure.
bool readUpTo(int descriptor, QByteArray &bytes, qsizetype *done, qsizetype end)
{
    // Example: with *done at 0 and end at 4, a read of 3 bytes leaves *done at 3 and asks again
    // for 1. A read of 0 means the file ended early, and *done stays short of end. Interrupted
    // reads are retried.
    while (*done < end) {
        const ssize_t got =
            ::read(descriptor, bytes.data() + *done, static_cast<size_t>(end - *done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        *done += got;
    }
    return true;
}

// The copy helpers answer 0 or the errno of the step that failed.

// Copies the bytes of a file, keeping the errno of a short write (a full disk answers ENOSPC).
int copyBytes(int from, int to)
{
    // Each read takes at most one mebibyte.
    constexpr size_t kChunk = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), kChunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // A short write goes on from the first byte not yet written, so each chunk is written
        // whole before the next read.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.get() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            done += put;
        }
    }
}

// *made tells whether to was created, so that a failure removes only what this call made.
int copyFile(const QByteArray &from, const QByteArray &to, mode_t mode, bool *made)
{
    // O_NOFOLLOW makes a link at from fail instead of copying what it points to; copyEntry sends
    // links to copyLink.
    Descriptor source(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (source.get() < 0)
        return errno;
    // O_EXCL refuses an existing destination, so the copy only ever writes a file this call
    // created. Only the permission bits of the source's mode are used.
    Descriptor copy(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
    if (copy.get() < 0)
        return errno;
    *made = true;
    if (const int code = copyBytes(source.get(), copy.get()))
        return code;
    // The mode is set again because open narrows it by the umask. fsync makes the bytes durable
    // before the copy counts as done.
    if (::fchmod(copy.get(), mode & 07777) != 0 || ::fsync(copy.get()) != 0)
        return errno;
    // A failing close can still report a late write error, so its errno is the answer.
    return copy.close();
}

// Declared ahead because copyFolder and copyEntry call each other for nested folders.
int copyEntry(const QByteArray &from, const QByteArray &to, bool *made);

int copyFolder(const QByteArray &from, const QByteArray &to, mode_t mode, bool *made)
{
    // Owner rights while filling it; its own mode once full.
    if (::mkdir(to.constData(), S_IRWXU) != 0)
        return errno;
    *made = true;
    const std::unique_ptr<DIR, int (*)(DIR *)> folder(::opendir(from.constData()), &::closedir);
    if (!folder)
        return errno;
    for (;;) {
        // readdir answers null both at the end and on an error, and only errno tells the two
        // apart, so errno is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(folder.get());
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool madeEntry = false;
        // The first failing entry stops the copy. What was copied so far stays on disk, and the
        // caller removes the whole destination.
        if (const int code = copyEntry(from + '/' + name, to + '/' + name, &madeEntry))
            return code;
    }
    // A nonzero errno here comes from the readdir that ended the loop.
    if (errno != 0)
        return errno;
    // The folder gets its own mode only now, so a mode without owner write cannot stop its entries
    // from being made.
    Descriptor copy(::open(to.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (copy.get() < 0 || ::fchmod(copy.get(), mode & 07777) != 0 || ::fsync(copy.get()) != 0)
        return errno;
    return 0;
}

int copyLink(const QByteArray &from, const QByteArray &to, bool *made)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return errno;
    // A result that fills the whole buffer may have been cut short, so it is refused with
    // ENAMETOOLONG.
    if (length >= target.size())
        return ENAMETOOLONG;
    target.truncate(length);
    // The target text is copied unchanged, so a relative link points relative to its new place.
    if (::symlink(target.constData(), to.constData()) != 0)
        return errno;
    *made = true;
    return 0;
}

int copyEntry(const QByteArray &from, const QByteArray &to, bool *made)
{
    struct stat info;
    // lstat, so that a link is copied as a link and never followed.
    if (::lstat(from.constData(), &info) != 0)
        return errno;
    if (S_ISREG(info.st_mode))
        return copyFile(from, to, info.st_mode, made);
    if (S_ISDIR(info.st_mode))
        return copyFolder(from, to, info.st_mode, made);
    if (S_ISLNK(info.st_mode))
        return copyLink(from, to, made);
    return ENOTSUP; // pipes, sockets and devices
}

// A file opened to be written at its end.
class LocalAppendingFile final : public AppendingFile
{
public:
    LocalAppendingFile(int descriptor, QString path)
        : m_descriptor(descriptor), m_path(std::move(path))
    {}

    bool append(QByteArrayView bytes, Error *error) override
    {
        // A write of zero bytes counts as a full disk, and EINTR retries. Any other error ends the
        // append, and what was written so far stays in the file.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t put = ::write(m_descriptor.get(), bytes.data() + done,
                                        static_cast<size_t>(bytes.size() - done));
            if (put > 0)
                done += put;
            else if (put == 0)
                return fail(error, writeAction(m_path), ENOSPC);
            else if (errno != EINTR)
                return failWithErrno(error, writeAction(m_path));
        }
        return true;
    }
    bool syncData(Error *error) override
    {
        // fdatasync flushes the data, and only the metadata needed to read it back.
        return checked(
            ::fdatasync(m_descriptor.get()), error,
            QStringLiteral("The file “%1” could not be written to the disk").arg(m_path));
    }
    bool truncate(qint64 size, Error *error) override
    {
        return checked(::ftruncate(m_descriptor.get(), off_t(size)), error,
                       QStringLiteral("The file “%1” could not be cut back").arg(m_path));
    }

private:
    Descriptor m_descriptor;
    QString m_path;
};

LocalFileOperations &localOperations()
{
    // A function-local static, made on first use and shared by every caller.
    static LocalFileOperations operations;
    return operations;
}

ReplaceableService<FileOperations> installedOperations;

} // namespace

// The folder must exist, since canonical fails otherwise; the path may not exist yet, since
// weakly_canonical resolves only what exists of it. Any error answers false.
bool liesInside(const QString &path, const QString &folder)
{
    std::error_code folderError;
    std::error_code pathError;
    const fs::path resolvedFolder = fs::canonical(fsPath(folder), folderError);
    const fs::path resolvedPath = fs::weakly_canonical(fsPath(path), pathError);
    if (folderError || pathError)
        return false;
    const fs::path relative = resolvedPath.lexically_relative(resolvedFolder);
    // Example: with folder /a and path /a/b/c the relative path is b/c, which lies inside. With
    // path /x it starts with "..". The folder itself gives ".", so it counts as lying inside
    // itself.
    return !relative.empty() && *relative.begin() != "..";
}

FileOperations &FileOperations::current()
{
    return installedOperations.current(localOperations());
}

FileOperations *FileOperations::setCurrent(FileOperations *operations)
{
    return installedOperations.install(operations);
}

bool FileOperations::isCrossDevice(const Error &error)
{
    // True only for errors made here with EXDEV, the code of a link or rename across file systems.
    return error.domain() == kErrorDomain && error.code() == EXDEV;
}

bool LocalFileOperations::copy(const QString &source, const QString &destination, Error *error)
{
    const QString action = copyAction(source, destination);
    struct stat info;
    if (!lstatPath(source, &info))
        return failWithErrno(error, action);
    // A folder copied into itself would keep finding the growing copy among its entries, so this
    // case is refused before anything is made.
    if (S_ISDIR(info.st_mode) && liesInside(destination, source))
        return fail(error, action, EINVAL, QStringLiteral("because it lies inside the folder"));
    bool made = false;
    const int code = copyEntry(nativePath(source), nativePath(destination), &made);
    // The destination's folder is synced so that the new entry survives a crash. If the copy
    // worked but that sync failed, code is 0: the copy is removed and false is answered, with the
    // sync's error already set.
    if (code == 0 && sync(parentOf(destination), error))
        return true;
    if (made)
        remove(destination, nullptr); // leave no half-made copy behind
    return code != 0 && fail(error, action, code);
}

bool LocalFileOperations::hardLink(const QString &existing, const QString &newPath, Error *error)
{
    // The unsynced step is called qualified, so an override of hardLinkUnsynced, such as the
    // failing one, is not consulted a second time.
    return LocalFileOperations::hardLinkUnsynced(existing, newPath, error) &&
           sync(parentOf(newPath), error);
}

bool LocalFileOperations::hardLinkUnsynced(const QString &existing, const QString &newPath,
                                           Error *error)
{
    const QString action =
        QStringLiteral("A link to “%1” could not be made at “%2”").arg(existing, newPath);
    // link refuses an existing newPath, so nothing is ever replaced.
    if (::link(nativePath(existing).constData(), nativePath(newPath).constData()) != 0) {
        const int code = errno;
        return fail(error, action, code,
                    code == EXDEV ? QStringLiteral("because the two lie on different volumes")
                                  : QString());
    }
    return true;
}

bool LocalFileOperations::symbolicLink(const QString &target, const QString &linkPath, Error *error)
{
    const QString action =
        QStringLiteral("A symbolic link to “%1” could not be made at “%2”").arg(target, linkPath);
    return checked(::symlink(nativePath(target).constData(), nativePath(linkPath).constData()),
                   error, action) &&
           sync(parentOf(linkPath), error);
}

QString LocalFileOperations::readLink(const QString &path, Error *error)
{
    const QByteArray native = nativePath(path);
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length =
            ::readlink(native.constData(), target.data(), static_cast<size_t>(target.size()));
        if (length < 0) {
            const int code = errno;
            fail(error, QStringLiteral("The link “%1” could not be read").arg(path), code,
                 code == EINVAL ? QStringLiteral("because it is not a symbolic link") : QString());
            return {};
        }
        // Starts at 256 bytes and doubles while the result fills the buffer. Example: a 300-byte
        // target is read cut at 256, then read whole at 512.
        if (length < target.size()) // else the target may have been cut short
            return QFile::decodeName(target.left(length));
        target.resize(target.size() * 2);
    }
}

bool LocalFileOperations::remove(const QString &path, Error *error)
{
    const QString action = removeAction(path);
    struct stat info;
    // lstat, so that a link is removed itself and never what it points to. A missing path fails
    // with ENOENT.
    if (!lstatPath(path, &info))
        return failWithErrno(error, action);
    if (!S_ISDIR(info.st_mode))
        return checked(::unlink(nativePath(path).constData()), error, action);
    std::error_code code;
    // remove_all deletes the contents before the folder; its error code carries the errno of the
    // step that failed.
    fs::remove_all(fsPath(path), code);
    return !code || fail(error, action, code.value());
}

bool LocalFileOperations::move(const QString &source, const QString &destination, Error *error)
{
    const QString action =
        QStringLiteral("The file “%1” could not be moved to “%2”").arg(source, destination);
    // RENAME_NOREPLACE fails with EEXIST instead of overwriting an existing destination.
    if (::renameat2(AT_FDCWD, nativePath(source).constData(), AT_FDCWD,
                    nativePath(destination).constData(), RENAME_NOREPLACE) == 0)
        return syncFoldersOf(source, destination, error);
    if (errno != EXDEV)
        return failWithErrno(error, action);
    // Across file systems: a full copy first, so that a failure never loses the source.
    Error stepError;
    if (copy(source, destination, &stepError) && remove(source, &stepError))
        return true;
    // The Error carries the move's action and the failing step's code, with that step's own Error
    // beneath it.
    setError(error, fileError(action, stepError.code()).withUnderlyingError(stepError));
    return false;
}

bool LocalFileOperations::replace(const QString &source, const QString &destination, Error *error)
{
    const QString action =
        QStringLiteral("The file “%1” could not replace “%2”").arg(source, destination);
    struct stat info;
    if (!lstatPath(source, &info))
        return failWithErrno(error, action);
    // The source is synced first, so the file renamed over the destination already holds its data
    // on disk. rename replaces the destination in one step, and both folders are synced
    // afterwards.
    return sync(source, error) &&
           checked(::rename(nativePath(source).constData(), nativePath(destination).constData()),
                   error, action) &&
           syncFoldersOf(source, destination, error);
}

bool LocalFileOperations::exchange(const QString &first, const QString &second, Error *error)
{
    const QString action =
        QStringLiteral("The file “%1” could not trade places with “%2”").arg(first, second);
    // RENAME_EXCHANGE swaps the two names in one step; both must exist, and neither name is
    // missing at any moment.
    return checked(::renameat2(AT_FDCWD, nativePath(first).constData(), AT_FDCWD,
                               nativePath(second).constData(), RENAME_EXCHANGE),
                   error, action) &&
           syncFoldersOf(first, second, error);
}

bool LocalFileOperations::sync(const QString &path, Error *error)
{
    const QString action =
        QStringLiteral("The file “%1” could not be written to the disk").arg(path);
    struct stat info;
    if (!lstatPath(path, &info))
        return failWithErrno(error, action);
    // A link, a pipe or a device holds no data of its own (and opening a pipe would wait for a
    // writer); its folder holds the entry.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return true;
    // Only a file or a folder gets this far. Opening it read-only is enough for fsync.
    Descriptor file(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return (file.get() >= 0 && ::fsync(file.get()) == 0) || failWithErrno(error, action);
}

bool LocalFileOperations::writeFile(const QString &path, const QByteArray &data, Error *error)
{
    const QString action = writeAction(path);
    struct stat existing;
    // Never replaces anything: any existing entry at path, even a dangling link, fails with
    // EEXIST.
    if (lstatPath(path, &existing))
        return fail(error, action, EEXIST);
    // Written under a hidden name and moved into place whole, so that a process killed while
    // writing never leaves a file at path that looks complete.
    const QString partial =
        parentOf(path) + QStringLiteral("/.") + QFileInfo(path).fileName() +
        QStringLiteral(".partial-") +
        QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffULL, 36);
    Descriptor file(::open(nativePath(partial).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (file.get() < 0)
        return failWithErrno(error, action);
    int code = 0;
    // A short write goes on from where it stopped. The loop ends at the first error other than
    // EINTR.
    for (qsizetype done = 0; done < data.size() && code == 0;) {
        const ssize_t put =
            ::write(file.get(), data.constData() + done, static_cast<size_t>(data.size() - done));
        if (put >= 0)
            done += put;
        else if (errno != EINTR)
            code = errno;
    }
    // Closing before the sync surfaces write errors that only show at close.
    if (code == 0)
        code = file.close();
    Error stepError;
    if (code == 0 && !sync(partial, &stepError))
        code = stepError.code();
    // RENAME_NOREPLACE keeps any entry made at path in the meantime and fails with EEXIST.
    if (code == 0 && ::renameat2(AT_FDCWD, nativePath(partial).constData(), AT_FDCWD,
                                 nativePath(path).constData(), RENAME_NOREPLACE) != 0)
        code = errno;
    if (code != 0) {
        remove(partial, nullptr); // leave no half-written file behind
        return fail(error, action, code);
    }
    // If the folder cannot be synced, the new file is removed again, so false always means no file
    // was left at path.
    if (sync(parentOf(path), error))
        return true;
    remove(path, nullptr);
    return false;
}

bool LocalFileOperations::makeFolder(const QString &path, Error *error)
{
    const QString action = QStringLiteral("The folder “%1” could not be made").arg(path);
    // 0755 is narrowed by the umask. The folder is removed again if its parent cannot be synced.
    if (!checked(::mkdir(nativePath(path).constData(), 0755), error, action))
        return false;
    if (sync(parentOf(path), error))
        return true;
    remove(path, nullptr);
    return false;
}

bool LocalFileOperations::syncFoldersOf(const QString &first, const QString &second, Error *error)
{
    const QString firstFolder = parentOf(first);
    const QString secondFolder = parentOf(second);
    // The second path's folder is synced first. When both paths lie in one folder, it is synced
    // only once.
    return sync(secondFolder, error) && (firstFolder == secondFolder || sync(firstFolder, error));
}

bool LocalFileOperations::exists(const QString &path)
{
    struct stat info;
    // lstat, so a dangling link counts as existing.
    return lstatPath(path, &info);
}

bool LocalFileOperations::isSameFile(const QString &first, const QString &second)
{
    struct stat firstInfo;
    struct stat secondInfo;
    // stat follows links, so a link and its target count as the same file.
    return ::stat(nativePath(first).constData(), &firstInfo) == 0 &&
           ::stat(nativePath(second).constData(), &secondInfo) == 0 &&
           firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}

std::unique_ptr<AppendingFile> LocalFileOperations::openAppending(const QString &path, Error *error)
{
    const QString action = QStringLiteral("The file “%1” could not be opened").arg(path);
    // The file must already exist, since O_CREAT is not given. O_NOFOLLOW refuses a link at path.
    const int descriptor =
        ::open(nativePath(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) {
        failWithErrno(error, action);
        return nullptr;
    }
    // Wrapped at once, so the descriptor is closed by the wrapper on the failure below.
    auto file = std::make_unique<LocalAppendingFile>(descriptor, path);
    struct stat info;
    // Only a regular file is accepted; a folder or a device fails with EINVAL.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(error, action, EINVAL, QStringLiteral("because it is not a regular file"));
        return nullptr;
    }
    return file;
}

FailingFileOperations::FailingFileOperations(FailurePredicate shouldFail)
    : m_shouldFail(std::move(shouldFail))
{}

bool FailingFileOperations::injectFailure(const QString &operation, const QString &path,
                                          Error *error) const
{
    // Without a predicate nothing fails. The predicate gets the operation's name and a path, which
    // is the second path for calls that take two.
    if (!m_shouldFail || !m_shouldFail(operation, path))
        return false;
    setError(error,
             Error(kErrorDomain, EIO,
                   QStringLiteral(
                       "The operation “%1” on “%2” could not be completed (injected failure).")
                       .arg(operation, path)));
    return true;
}

bool FailingFileOperations::copy(const QString &source, const QString &destination, Error *error)
{
    return !injectFailure(QStringLiteral("copy"), destination, error) &&
           LocalFileOperations::copy(source, destination, error);
}

bool FailingFileOperations::hardLink(const QString &existing, const QString &newPath, Error *error)
{
    return !injectFailure(QStringLiteral("hardLink"), newPath, error) &&
           LocalFileOperations::hardLink(existing, newPath, error);
}

bool FailingFileOperations::hardLinkUnsynced(const QString &existing, const QString &newPath,
                                             Error *error)
{
    // Uses the same name as hardLink, so one rule in the predicate fails both forms.
    return !injectFailure(QStringLiteral("hardLink"), newPath, error) &&
           LocalFileOperations::hardLinkUnsynced(existing, newPath, error);
}

bool FailingFileOperations::symbolicLink(const QString &target, const QString &linkPath,
                                         Error *error)
{
    return !injectFailure(QStringLiteral("symbolicLink"), linkPath, error) &&
           LocalFileOperations::symbolicLink(target, linkPath, error);
}

QString FailingFileOperations::readLink(const QString &path, Error *error)
{
    return injectFailure(QStringLiteral("readLink"), path, error)
               ? QString()
               : LocalFileOperations::readLink(path, error);
}

bool FailingFileOperations::remove(const QString &path, Error *error)
{
    return !injectFailure(QStringLiteral("remove"), path, error) &&
           LocalFileOperations::remove(path, error);
}

bool FailingFileOperations::move(const QString &source, const QString &destination, Error *error)
{
    return !injectFailure(QStringLiteral("move"), destination, error) &&
           LocalFileOperations::move(source, destination, error);
}

bool FailingFileOperations::replace(const QString &source, const QString &destination, Error *error)
{
    return !injectFailure(QStringLiteral("replace"), destination, error) &&
           LocalFileOperations::replace(source, destination, error);
}

bool FailingFileOperations::exchange(const QString &first, const QString &second, Error *error)
{
    return !injectFailure(QStringLiteral("exchange"), second, error) &&
           LocalFileOperations::exchange(first, second, error);
}

bool FailingFileOperations::sync(const QString &path, Error *error)
{
    return !injectFailure(QStringLiteral("sync"), path, error) &&
           LocalFileOperations::sync(path, error);
}

bool FailingFileOperations::writeFile(const QString &path, const QByteArray &data, Error *error)
{
    return !injectFailure(QStringLiteral("writeFile"), path, error) &&
           LocalFileOperations::writeFile(path, data, error);
}

bool FailingFileOperations::makeFolder(const QString &path, Error *error)
{
    return !injectFailure(QStringLiteral("makeFolder"), path, error) &&
           LocalFileOperations::makeFolder(path, error);
}

// Asks about each call on an open file, as the operations do.
class FailingFileOperations::FailingAppendingFile final : public AppendingFile
{
public:
    FailingAppendingFile(std::unique_ptr<AppendingFile> file, const FailingFileOperations &owner,
                         QString path)
        : m_file(std::move(file)), m_owner(owner), m_path(std::move(path))
    {}

    bool append(QByteArrayView bytes, Error *error) override
    {
        // The predicate is asked on every append, so a rule can fail a later append after earlier
        // ones succeeded.
        if (!m_owner.m_shouldFail || !m_owner.m_shouldFail(QStringLiteral("append"), m_path))
            return m_file->append(bytes, error);
        // As a disk that fills up half-way.
        m_file->append(bytes.first(bytes.size() / 2), nullptr);
        // Example: appending 10 bytes writes the first 5, then reports ENOSPC.
        return fail(error, writeAction(m_path), ENOSPC);
    }
    bool syncData(Error *error) override
    {
        return !m_owner.injectFailure(QStringLiteral("sync"), m_path, error) &&
               m_file->syncData(error);
    }
    bool truncate(qint64 size, Error *error) override
    {
        return !m_owner.injectFailure(QStringLiteral("truncate"), m_path, error) &&
               m_file->truncate(size, error);
    }

private:
    std::unique_ptr<AppendingFile> m_file;
    // A reference, so the operations that opened the file must outlive it.
    const FailingFileOperations &m_owner;
    QString m_path;
};

std::unique_ptr<AppendingFile> FailingFileOperations::openAppending(const QString &path,
                                                                    Error *error)
{
    if (injectFailure(QStringLiteral("openAppending"), path, error))
        return nullptr;
    std::unique_ptr<AppendingFile> file = LocalFileOperations::openAppending(path, error);
    if (!file)
        return nullptr;
    // Wrapped so that every later call on the open file asks the same predicate.
    return std::make_unique<FailingAppendingFile>(std::move(file), *this, path);
}

FileIdentity FileIdentity::of(const QString &path)
{
    struct stat info;
    // A path that cannot be looked at gives a default-made identity.
    if (!lstatPath(path, &info))
        return {};
    return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool writeFileReplacing(const QString &path, const QByteArray &data, Error *error)
{
    // Links are resolved first, so the file they lead to is replaced instead of the link.
    const std::optional<QString> target = writeTargetOf(path, error);
    if (!target)
        return false;
    FileOperations &files = FileOperations::current();
    // The temporary lies in the target's folder, so the rename inside replace stays on one file
    // system.
    const QString temporary = temporaryPathBeside(*target);
    Error stepError;
    if (files.writeFile(temporary, data, &stepError) &&
        files.replace(temporary, *target, &stepError))
        return true;
    // The temporary goes on any failure, whichever step it came from.
    if (files.exists(temporary))
        files.remove(temporary, nullptr);
    setError(error, writeFailureOf(path, stepError));
    return false;
}

std::optional<QString> writeTargetOf(const QString &path, Error *error)
{
    constexpr int kMaxLinks = 40; // as many as the kernel follows
    QString target = path;
    // Example: path a links to b, and b links to the file c. After two links, c is returned with
    // its folder made canonical.
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info;
        if (!lstatPath(target, &info) || !S_ISLNK(info.st_mode)) {
            // A path that is no link, or that is missing, is returned exactly as given.
            if (links == 0)
                return target;
            // The folder resolved, so that a temporary file beside target is in the same folder.
            const QFileInfo found(target);
            const QString folder = QFileInfo(found.path()).canonicalFilePath();
            return folder.isEmpty() ? target : folder + QLatin1Char('/') + found.fileName();
        }
        Error linkError;
        const QString linked = FileOperations::current().readLink(target, &linkError);
        // An empty target counts as a failure to read the link.
        if (linked.isEmpty()) {
            setError(error, writeFailureOf(path, linkError));
            return std::nullopt;
        }
        // A relative target is taken against the folder of the link that holds it.
        target = QDir::isAbsolutePath(linked)
                     ? linked
                     : QFileInfo(target).path() + QLatin1Char('/') + linked;
    }
    // More links in a row than the limit fails with ELOOP, as a loop of links would.
    fail(error, writeAction(path), ELOOP);
    return std::nullopt;
}

Error writeFailureOf(const QString &path, const Error &step)
{
    return fileError(writeAction(path), step.code()).withUnderlyingError(step);
}

QString temporaryPathBeside(const QString &destination)
{
    const QFileInfo info(destination);
    const QString prefix = info.absolutePath() + QLatin1String("/.") + info.fileName();
    QString candidate;
    do {
        // generate() gives 32 bits, written in base 36. Names are drawn until one is free, in the
        // form isTemporaryPathBeside recognises.
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        candidate = prefix + QLatin1Char('.') + suffix + QLatin1String(".tmp");
    } while (FileOperations::current().exists(candidate));
    return candidate;
}

bool isTemporaryPathBeside(const QString &path, const QString &destination)
{
    const QFileInfo info(destination);
    const QFileInfo candidate(path);
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    const QString name = candidate.fileName();
    if (candidate.absolutePath() != info.absolutePath() || !name.startsWith(prefix) ||
        !name.endsWith(QLatin1String(".tmp")))
        return false;
    const QStringView suffix =
        QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 4);
    bool ok = false;
    // The suffix must parse in base 36 and fit in 32 bits, as temporaryPathBeside makes it.
    // Example: ".a.txt.zz.tmp" beside "a.txt" gives the suffix "zz" and matches.
    return suffix.toULongLong(&ok, 36) <= std::numeric_limits<quint32>::max() && ok;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxSize, LinkHandling links,
                                          Error *error, QByteArrayView head)
{
    const QString action = QStringLiteral("The file “%1” could not be read").arg(path);
    // Never blocks on a pipe, never takes a terminal.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // With Refuse, a final link makes open fail with ELOOP, which is then worded as a symbolic
    // link.
    if (links == LinkHandling::Refuse)
        flags |= O_NOFOLLOW;
    Descriptor file(::open(nativePath(path).constData(), flags));
    if (file.get() < 0) {
        const int code = errno;
        fail(error, action, code,
             code == ELOOP && links == LinkHandling::Refuse
                 ? QStringLiteral("because it is a symbolic link")
                 : QString());
        return std::nullopt;
    }
    struct stat info;
    if (::fstat(file.get(), &info) != 0) {
        failWithErrno(error, action);
        return std::nullopt;
    }
    // Checked on the open descriptor, so the file checked is the very file that is read.
    if (!S_ISREG(info.st_mode)) {
        fail(error, action, EINVAL, QStringLiteral("because it is not a regular file"));
        return std::nullopt;
    }
    // Example: with maxSize 1 << 20, a 2 MB file is refused as larger than 1 MB.
    if (info.st_size > maxSize) {
        fail(error, action, EFBIG,
             QStringLiteral("because it is larger than %1 MB").arg(maxSize / (1 << 20)));
        return std::nullopt;
    }
    // Only the size seen before reading is read, however the file grows meanwhile.
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // The head first, so that a file of another kind is refused before the rest is read.
    if (!readUpTo(file.get(), bytes, &done, std::min(head.size(), bytes.size()))) {
        failWithErrno(error, action);
        return std::nullopt;
    }
    if (!QByteArrayView(bytes.constData(), done).startsWith(head)) {
        fail(error, action, EINVAL, QStringLiteral("because it is not in the expected format"));
        return std::nullopt;
    }
    if (!readUpTo(file.get(), bytes, &done, bytes.size())) {
        failWithErrno(error, action);
        return std::nullopt;
    }
    // A file that shrank while it was read keeps only the bytes actually read.
    bytes.truncate(done);
    return bytes;
}

} // namespace lq
