#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileOperations.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a join of partial files leaves in their folder before it puts the joined file in place,
// so that a start after a kill can finish or undo it: the names of the files the joined file
// holds, first the one it replaces, and which file (device and inode) that one becomes.
struct PartialFileJoinRecord
{
    QStringList parts;
    lq::FileIdentity joined;

    // The hidden file of folder that holds the record.
    static QString path(const QString &folder);
    // Writes it, synced, in place of an earlier record.
    bool write(const QString &folder, lq::Error *error) const;
    // None, with an error, when there is none or it is damaged: larger than 1 MB, a link, or not
    // two or more distinct media file names (plain names, so in folder) with an identity.
    static std::optional<PartialFileJoinRecord> read(const QString &folder, lq::Error *error);
    // Whether the first file is the joined file: the join was put in place.
    bool isInPlace(const QString &folder) const;
    // Once the join is in place: removes the files after the first, then, once that is on the
    // disk, the record. Answers the names of those it could not remove (the record stays).
    QStringList removeJoinedFiles(const QString &folder) const;
};
