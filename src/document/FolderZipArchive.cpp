/*
 * Packs a folder, the folder itself included, into a zip archive at a given path with libzip. The
 * folder and every item below it are stored without compression, and each entry gets Unix
 * attributes capped at 0755 or 0644. zipFolder creates or truncates the archive and adds the
 * folder's own entry, then each item as the recursive iterator yields it. Entry names are relative
 * to the folder's parent. On any failure it discards the archive, removes the file at the path and
 * reports an "exporting" error.
 */
#include "document/FolderZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

namespace {

// The first code reports that the archive could not be opened; the second reports that an entry
// could not be added or the archive could not be written.
constexpr int kCannotMakeArchive = 4929;
constexpr int kCannotWriteArchive = 4930;

lq::Error zipError(int code, const QString &reason)
{
    return lq::Error(QStringLiteral("exporting"), code,
                     QStringLiteral("Failed to zip original when exporting"))
        .withFailureReason(reason);
}

// The item's type and permissions as a Unix entry's attributes: never more than 0755 for a
// folder and 0644 for a file, so that nothing unpacks writable by others (or, for a file,
// executable). A link counts as what it points to, as its contents do.
zip_uint32_t unixAttributes(const QFileInfo &item)
{
    // stat follows links, so a link gets its target's mode. When stat fails, 0755 is used before
    // masking. Examples: a file at 0777 becomes 0644, a file at 0600 stays 0600, and a folder at
    // 0700 stays 0700.
    struct stat info;
    const mode_t permissions =
        ::stat(QFile::encodeName(item.absoluteFilePath()).constData(), &info) == 0
            ? info.st_mode & 07777
            : 0755;
    const mode_t mode =
        item.isDir() ? S_IFDIR | (permissions & 0755) : S_IFREG | (permissions & 0644);
    // With ZIP_OPSYS_UNIX, the mode goes in the high 16 bits of the external attributes.
    return zip_uint32_t(mode) << 16;
}

// The entry's index; -1 on failure.
zip_int64_t addEntry(zip_t *archive, const QFileInfo &item, const QByteArray &entry)
{
    if (item.isDir())
        return zip_dir_add(archive, entry.constData(), ZIP_FL_ENC_UTF_8);
    // libzip reads the file's contents when the archive is closed, so a read failure shows up in
    // zip_close.
    zip_source_t *source =
        zip_source_file(archive, QFile::encodeName(item.absoluteFilePath()).constData(), 0, -1);
    if (!source)
        return -1;
    const zip_int64_t index =
        zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        // The source is freed here only because adding it failed; once it is added, the archive
        // owns it.
        zip_source_free(source);
        return -1;
    }
    // ZIP_CM_STORE keeps each file uncompressed.
    return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0 ? index
                                                                                        : -1;
}

bool addItem(zip_t *archive, const QFileInfo &item, const QString &name)
{
    const zip_int64_t index = addEntry(archive, item, name.toUtf8());
    return index >= 0 &&
           zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                            unixAttributes(item)) == 0;
}

} // namespace

bool zipFolder(const QString &folder, const QString &archivePath, lq::Error *error)
{
    int openError = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, openError);
        lq::setError(error,
                     zipError(kCannotMakeArchive, QString::fromUtf8(zip_error_strerror(&reason))));
        zip_error_fini(&reason);
        return false;
    }
    const QDir base = QFileInfo(folder).dir();
    // The folder's own entry, "Name/", makes the archive unpack into a single folder.
    bool added = addItem(archive, QFileInfo(folder), QFileInfo(folder).fileName() + u'/');
    // Hidden is included so that dot files are packed, and NoDotAndDotDot leaves out "." and "..".
    QDirIterator items(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (added && items.hasNext()) {
        const QFileInfo item(items.next());
        // For a folder /a/Note and an item /a/Note/x/y, the name is "Note/x/y"; folders get a
        // trailing slash.
        const QString name = base.relativeFilePath(item.absoluteFilePath());
        added = addItem(archive, item, item.isDir() ? name + u'/' : name);
    }
    // When adding fails, zip_close is not reached. The reason is read before zip_discard, which
    // frees the archive.
    if (!added || zip_close(archive) != 0) {
        const QString reason = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        // The path is left with no archive at all.
        QFile::remove(archivePath);
        lq::setError(error, zipError(kCannotWriteArchive, reason));
        return false;
    }
    return true;
}
