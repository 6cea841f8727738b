#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Plist.h"

#include <QString>

#include <functional>

namespace lq {

// The property-list file of a settings store, shared with other stores and processes. Writers
// take turns under a lock file beside it and merge: each re-reads the file and changes only its
// own keys, so that no store loses another's. The file is read when it is a binary or an XML
// property list of at most kMaxSize bytes, and always written binary. A file that cannot be read
// is kept beside as "<name>.damaged" before anything replaces it. When the path is a symbolic
// link, the file it leads to is read and replaced, and the link stays.
class SettingsFile
{
public:
    // A program's settings take a few kilobytes.
    static constexpr qint64 kMaxSize = qint64(8) << 20;

    explicit SettingsFile(QString path);

    // The path as given, and the file it leads to.
    const QString &path() const { return m_path; }
    QString filePath() const;
    QString damagedPath() const;

    // The root dictionary; null when there is no file or, with *unreadable telling why, when the
    // file is not a property-list dictionary.
    PlistPtr read(Error *unreadable) const;

    // Under the lock: reads the dictionary (empty when there is none, after moving an unreadable
    // file aside), lets change edit it, and puts it in place through a synced temporary file.
    bool update(const std::function<void(plist_t dictionary)> &change, Error *error);

    // Removes the temporary files of saves that were killed part-way, unless a save is running.
    void removeLeftovers();

private:
    QString m_path;
};

} // namespace lq
