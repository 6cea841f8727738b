/*
 * Builds a folder in a hidden sibling of its destination and moves it into place in one step.
 * begin makes the destination's parent folder, clears what earlier interrupted writes left beside
 * the destination, and makes a fresh SaveFolder. The caller writes into path() and then calls
 * commit. The destructor removes the folder unless commit succeeded.
 */
#include "platform/document/StagedFolder.h"

#include "platform/document/SafeSaveLocation.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"

#include <QDir>
#include <QFileInfo>

namespace lq {

namespace {

void removeLeftovers(const QString &destination)
{
    FileOperations &files = FileOperations::current();
    // Replaced versions are removed without being held first, and a failed removal is ignored.
    for (const QString &replaced : SafeSaveLocation::replacedVersions(destination))
        files.remove(replaced, nullptr);
    for (const QString &leftover : SafeSaveLocation::unfinishedSaves(destination)) {
        // Held while it goes; one that a running writer holds is left alone.
        if (const std::unique_ptr<SaveFolder> held = SaveFolder::hold(leftover)) {
            log(QStringLiteral("Removing %1, left by an export that did not finish.\n")
                    .arg(leftover));
            files.remove(leftover, nullptr);
        }
    }
}

} // namespace

StagedFolder::StagedFolder(QString destination, std::unique_ptr<SaveFolder> folder)
    : m_destination(std::move(destination)), m_folder(std::move(folder))
{}

StagedFolder::~StagedFolder()
{
    FileOperations &files = FileOperations::current();
    // After a failed commit the folder may already be gone, so it is removed only if it still
    // exists.
    if (!m_committed && files.exists(m_folder->path()))
        files.remove(m_folder->path(), nullptr);
}

std::unique_ptr<StagedFolder> StagedFolder::begin(const QString &destination, Error *error)
{
    const QString parent = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(parent)) {
        setError(error, Error(QStringLiteral("saving"), 0,
                              QStringLiteral("The folder “%1” could not be made.").arg(parent)));
        return nullptr;
    }
    removeLeftovers(destination);
    std::unique_ptr<SaveFolder> folder = SaveFolder::makeFresh(destination, error);
    if (!folder)
        return nullptr;
    return std::unique_ptr<StagedFolder>(new StagedFolder(destination, std::move(folder)));
}

const QString &StagedFolder::path() const
{
    return m_folder->path();
}

bool StagedFolder::commit(Error *error)
{
    // m_committed turns true only on success, so the destructor still removes the folder after a
    // failed commit.
    m_committed = SafeSaveLocation::commit(m_folder->path(), m_destination, error);
    return m_committed;
}

} // namespace lq
