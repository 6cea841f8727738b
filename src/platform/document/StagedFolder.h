#pragma once

#include "platform/foundation/Error.h"

#include <QString>

#include <memory>

namespace lq {

class SaveFolder;

// A folder written whole in a hidden sibling of its destination and put in its place in one
// step: the destination never holds half of it, and whatever stood there (a folder, a file or a
// link) is replaced only then. What a writer killed part-way left beside the destination is
// removed when the next one begins; one still being written (by another process) is left alone.
class StagedFolder
{
public:
    StagedFolder(const StagedFolder &) = delete;
    StagedFolder &operator=(const StagedFolder &) = delete;
    // Removes the folder unless it was put in place.
    ~StagedFolder();

    // A fresh, empty folder beside destination, the folder destination lies in made first when
    // missing; null and an error when none can be made.
    static std::unique_ptr<StagedFolder> begin(const QString &destination, Error *error);

    // Where the folder is written.
    const QString &path() const;
    // Puts the folder in destination's place; on failure destination is as it was and the
    // folder is gone.
    bool commit(Error *error);

private:
    StagedFolder(QString destination, std::unique_ptr<SaveFolder> folder);

    QString m_destination;
    std::unique_ptr<SaveFolder> m_folder;
    bool m_committed = false;
};

} // namespace lq
