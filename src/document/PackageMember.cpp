/*
 * Reads members of a note package within size limits. text() raises the "text" member's limit by
 * the room taken by the package's own picture files, which it may hold inline. The constructor
 * records whether anything is at the path, then reads it with the kind's limit and head, refusing
 * links.
 */
#include "document/PackageMember.h"

#include "platform/foundation/FileOperations.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>

PackageMember::Kind PackageMember::text(const QString &package)
{
    // Pictures count by the room they take on the disk, so that sparse files add nothing.
    qint64 pictures = 0;
    const QDir folder(package);
    for (const QString &name : folder.entryList({QStringLiteral("image-*")},
                                                QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        struct stat info;
        if (::lstat(QFile::encodeName(folder.filePath(name)).constData(), &info) == 0)
            pictures +=
                std::min({qint64(info.st_blocks) * 512, qint64(info.st_size), kPicture.maxSize});
    }
    return {kPortableText.maxSize + pictures, kArchiveHead};
}

PackageMember::PackageMember(const QString &package, const QString &name, const Kind &kind)
{
    const QString path = package + QLatin1Char('/') + name;
    m_exists = lq::FileOperations::current().exists(path);
    m_bytes =
        lq::readRegularFile(path, kind.maxSize, lq::LinkHandling::Refuse, &m_error, kind.head);
}
