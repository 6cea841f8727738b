/*
 * Holds what an open or save panel shows and allows, signals when the allowed extensions change,
 * and completes a save panel's chosen path. One package-extension list serves every panel.
 */
#include "platform/ui/FilePanel.h"

#include <QFileInfo>

namespace lq {
namespace {

QStringList &packageExtensions()
{
    static QStringList extensions;
    return extensions;
}

} // namespace

FilePanel::FilePanel(Kind kind) : m_kind(kind), m_canCreateFolders(kind == Kind::Save)
{}

FilePanel::~FilePanel() = default;

void FilePanel::setAllowedExtensions(const QStringList &extensions)
{
    // Unchanged extensions emit nothing, so listeners react only to real changes.
    if (extensions == m_allowedExtensions)
        return;
    m_allowedExtensions = extensions;
    Q_EMIT allowedExtensionsChanged(m_allowedExtensions);
}

void FilePanel::setAccessoryView(std::unique_ptr<QWidget> view)
{
    m_accessoryView = std::move(view);
}

QString FilePanel::completedPath(const QString &chosenPath) const
{
    if (m_kind != Kind::Save || m_allowedExtensions.isEmpty() ||
        m_allowedExtensions.contains(QFileInfo(chosenPath).suffix()))
        return chosenPath;
    // For "notes" with ["txt", "md"] this gives "notes.txt". The comparison is exact, so "a.TXT"
    // becomes "a.TXT.txt".
    return chosenPath + QLatin1Char('.') + m_allowedExtensions.first();
}

void FilePanel::setPackageExtensions(const QStringList &extensions)
{
    packageExtensions() = extensions;
}

bool FilePanel::isPackage(const QString &path)
{
    const QFileInfo info(path);
    // Only a folder counts, so a plain file with a package extension is not a package.
    return packageExtensions().contains(info.suffix()) && info.isDir();
}

} // namespace lq
