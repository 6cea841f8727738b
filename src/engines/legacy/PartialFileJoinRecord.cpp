/*
 * Writes, reads and applies the record that a join leaves in its folder. The text form is a magic
 * line, then a line with the joined file's device and inode, then one part name a line, each line
 * ending in a newline. write() builds this text, decoded() checks every part of it, and read()
 * answers a record only when all checks pass. isInPlace() compares the first part's current
 * identity with the stored one, and removeJoinedFiles() deletes the other parts and then the
 * record.
 */
#include "engines/legacy/PartialFileJoinRecord.h"

#include "engines/LQMediaFileNames.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QSet>

namespace {

// A magic line, "<device> <inode>", then one name a line.
const QByteArray kMagic = QByteArrayLiteral("lumaquill partial file join 1");
// read() refuses larger records: 1 << 20 is 1,048,576 bytes.
constexpr qint64 kMaxSize = 1 << 20;

std::optional<lq::FileIdentity> decodedIdentity(const QByteArray &line)
{
    // Only two space-separated decimal numbers are accepted. value() answers an empty array for a
    // missing field, and its conversion fails, so a line with one number is rejected without
    // indexing out of range.
    const QList<QByteArray> numbers = line.split(' ');
    bool deviceOk = false;
    bool inodeOk = false;
    const lq::FileIdentity identity{true, numbers.value(0).toULongLong(&deviceOk),
                                    numbers.value(1).toULongLong(&inodeOk)};
    if (numbers.size() != 2 || !deviceOk || !inodeOk)
        return std::nullopt;
    return identity;
}

std::optional<PartialFileJoinRecord> decoded(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // The magic, the identity, two names at least and the end of the last line.
    if (lines.size() < 5 || lines.first() != kMagic || !lines.last().isEmpty())
        return std::nullopt;
    PartialFileJoinRecord record;
    const std::optional<lq::FileIdentity> joined = decodedIdentity(lines[1]);
    if (!joined)
        return std::nullopt;
    record.joined = *joined;
    for (qsizetype i = 2; i < lines.size() - 1; ++i)
        record.parts.append(QString::fromUtf8(lines[i]));
    // Each name must pass isMediaFileName and appear only once. A later duplicate of the first
    // name would make removeJoinedFiles delete the joined file.
    for (const QString &name : record.parts) {
        if (!LQMediaFileNames::isMediaFileName(name))
            return std::nullopt;
    }
    if (QSet<QString>(record.parts.begin(), record.parts.end()).size() != record.parts.size())
        return std::nullopt;
    return record;
}

lq::Error damaged(const QString &path)
{
    return lq::Error(QStringLiteral("PartialFileJoinRecord"), 1,
                     QStringLiteral("The record “%1” is damaged.").arg(path));
}

} // namespace

QString PartialFileJoinRecord::path(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral(".partial-file-join"));
}

bool PartialFileJoinRecord::write(const QString &folder, lq::Error *error) const
{
    QByteArray bytes = kMagic + '\n' + QByteArray::number(joined.device) + ' ' +
                       QByteArray::number(joined.inode) + '\n';
    for (const QString &name : parts)
        bytes += name.toUtf8() + '\n';
    lq::FileOperations &files = lq::FileOperations::current();
    const QString record = path(folder);
    // An earlier record is removed first. If that removal fails, nothing is written and the error
    // stands.
    return (!files.exists(record) || files.remove(record, error)) &&
           files.writeFile(record, bytes, error);
}

std::optional<PartialFileJoinRecord> PartialFileJoinRecord::read(const QString &folder,
                                                                 lq::Error *error)
{
    const QString record = path(folder);
    const std::optional<QByteArray> bytes =
        lq::readRegularFile(record, kMaxSize, lq::LinkHandling::Refuse, error);
    if (!bytes)
        return std::nullopt;
    std::optional<PartialFileJoinRecord> decodedRecord = decoded(*bytes);
    if (!decodedRecord)
        lq::setError(error, damaged(record));
    return decodedRecord;
}

bool PartialFileJoinRecord::isInPlace(const QString &folder) const
{
    return lq::FileIdentity::of(QDir(folder).filePath(parts.value(0))) == joined;
}

QStringList PartialFileJoinRecord::removeJoinedFiles(const QString &folder) const
{
    lq::FileOperations &files = lq::FileOperations::current();
    QStringList left;
    lq::Error error;
    for (const QString &name : parts.mid(1)) {
        const QString file = QDir(folder).filePath(name);
        // A part that is already gone counts as removed, so a settle after a partial removal still
        // succeeds.
        if (files.exists(file) && !files.remove(file, &error)) {
            lq::log(QStringLiteral("Failed to remove partialFile %1 during merge, error: %2\n")
                        .arg(file, error.localizedDescription()));
            left.append(name);
        }
    }
    // The record goes only after every part is gone and the folder's sync succeeds, so the record
    // outlives the deletions until they are on the disk. A failed sync keeps the record but
    // answers an empty list.
    if (left.isEmpty() && files.sync(folder, &error))
        files.remove(path(folder), nullptr);
    return left;
}
