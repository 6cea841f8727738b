/*
 * Decides whether a chosen folder may receive a web export of a note, and whether it already holds
 * anything an export would not write. The constructor stores the folder's cleaned absolute path
 * and also a copy with symbolic links resolved. refusal checks, in order, for overlap with the
 * note or its temporary recording folder, a note package around or inside the folder, and
 * recording or slide files inside it; it returns the first message that applies, or an empty
 * string. holdsSomethingElse compares the folder's entries with the player files, index.html and
 * the known export outputs.
 */
#include "document/WebExportDestination.h"

#include "document/MyDocument.h"
#include "model/WrenRecording.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileOperations.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// The path with symbolic links resolved as far as it exists.
QString resolvedPath(const QString &path)
{
    // Climbs past the parts that do not exist yet, then canonicalises the nearest existing
    // ancestor. For example, /a/link/new where /a/link points to /b and new does not exist gives
    // /b/new.
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString rest;
    while (!info.exists() && !info.isRoot()) {
        rest = QLatin1Char('/') + info.fileName() + rest;
        info = QFileInfo(info.absolutePath());
    }
    return QDir::cleanPath(info.canonicalFilePath() + rest);
}

// Whether one folder is the other or lies inside it.
bool overlaps(const QString &folder, const QString &other)
{
    // An empty path overlaps nothing. Otherwise the two folders overlap if either lies inside the
    // other.
    return !other.isEmpty() && (lq::liesInside(folder, other) || lq::liesInside(other, folder));
}

// A note package by its extension, or one renamed without it by its members.
bool isNotePackage(const QFileInfo &item)
{
    // Folders reached through a link are not treated as packages.
    if (!item.isDir() || item.isSymLink())
        return false;
    const QDir folder(item.absoluteFilePath());
    // Matched by the package extension, or by containing both a "meta" file and a "text" file.
    return item.suffix() == QLatin1String(MyDocument::kFileExtension) ||
           (QFileInfo(folder.filePath(QStringLiteral("meta"))).isFile() &&
            QFileInfo(folder.filePath(QStringLiteral("text"))).isFile());
}

// The first note package at or under folder (not through links, which the export's removal
// does not follow); empty when none, nullopt when folder holds more folders than are looked at.
std::optional<QString> notePackageIn(const QString &folder)
{
    if (isNotePackage(QFileInfo(folder)))
        return folder;
    // Hidden and system folders are included. QDirIterator does not follow symbolic links unless
    // FollowSymlinks is set.
    QDirIterator items(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    for (int seen = 0; items.hasNext(); ++seen) {
        // The limit is tested before each folder is examined, so a tree with more folders than the
        // limit answers nullopt even if a package lies beyond it.
        if (seen == WebExportDestination::kMostFoldersLookedAt)
            return std::nullopt;
        const QFileInfo item(items.next());
        if (isNotePackage(item))
            return item.absoluteFilePath();
    }
    return QString();
}

// The note package that folder lies inside; empty when none.
QString notePackageAround(const QString &folder)
{
    // Starts at the folder's parent and stops before the root; the folder itself is handled by
    // notePackageIn.
    for (QFileInfo above(QFileInfo(folder).absolutePath()); !above.isRoot();
         above = QFileInfo(above.absolutePath())) {
        if (isNotePackage(above))
            return above.absoluteFilePath();
    }
    return QString();
}

} // namespace

WebExportDestination::WebExportDestination(const QString &folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
    , m_resolved(resolvedPath(folder))
{}

QString WebExportDestination::refusal(const MyDocument &note) const
{
    // This check uses the path as typed; the package checks below use the resolved path.
    if (overlaps(m_folder, note.fileUrl()) || overlaps(m_folder, note.tempRecordingDir))
        return tr("Cannot share into a folder that contains this note.");
    const QString name = QFileInfo(m_folder).fileName();
    const QString replaced = tr("Sharing replaces the folder and everything in it.");
    if (const QString around = notePackageAround(m_resolved); !around.isEmpty()) {
        return tr("Cannot share into “%1”, because it lies inside the note “%2”.")
            .arg(name, QFileInfo(around).fileName());
    }
    const std::optional<QString> found = notePackageIn(m_resolved);
    // nullopt means the search hit the folder limit, not that no package was found.
    if (!found) {
        return tr("Cannot share into “%1”, because it holds too many folders to be looked through. "
                  "Choose a new or an empty folder.")
            .arg(name);
    }
    const QString &package = *found;
    if (package == m_resolved)
        return tr("Cannot share into “%1”, because it is a note. %2").arg(name, replaced);
    if (!package.isEmpty()) {
        return tr("Cannot share into “%1”, because it holds the note “%2”. %3")
            .arg(name, QDir(m_resolved).relativeFilePath(package), replaced);
    }
    // The recording's files and its slides file must not lie in the folder. Files that cannot be
    // resolved give an empty canonical path and are skipped.
    WrenRecording &recording = note.recordingObject();
    QStringList used = recording.allRecordingFiles();
    if (recording.hasSlides())
        used.append(recording.slidesFileName());
    for (const QString &file : std::as_const(used)) {
        const QString target = QFileInfo(file).canonicalFilePath();
        if (!target.isEmpty() && lq::liesInside(target, m_folder)) {
            return tr("Cannot share into “%1”, because it holds “%2”, which this note uses. %3")
                .arg(name, QDir(m_resolved).relativeFilePath(target), replaced);
        }
    }
    // An empty string means the folder may be used.
    return QString();
}

bool WebExportDestination::holdsSomethingElse() const
{
    const QFileInfo destination(m_folder);
    // Nothing at the path, not even a dangling link, means nothing would be replaced.
    if (!destination.exists() && !destination.isSymLink())
        return false;
    // A plain file or a link at the path counts as something else.
    if (!destination.isDir() || destination.isSymLink())
        return true;
    const QDir folder(m_folder);
    QStringList expected{QStringLiteral("index.html")};
    for (const QFileInfo &file : playerFiles())
        expected.append(file.fileName());
    // An earlier export holds index.html and every player file; if any of them is missing, the
    // folder is not one.
    for (const QString &name : std::as_const(expected)) {
        if (!QFileInfo(folder.filePath(name)).isFile())
            return true;
    }
    // What else an export writes: the media, the slide images, the zipped copy named after the
    // folder, the text's images.
    expected << QStringLiteral("recording.mp4") << destination.fileName() + QStringLiteral(".zip");
    // Matches names such as "image-12.png".
    static const QRegularExpression image(QStringLiteral("^image-[0-9]+\\.[A-Za-z0-9]+$"));
    const QFileInfoList items =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &item : items) {
        const QString name = item.fileName();
        // The only directory allowed is "slides". A file must carry an expected name (for a folder
        // named "talk", that includes "talk.zip") or match the image pattern, and a symbolic link
        // always counts as foreign.
        const bool written = item.isDir() ? name == QLatin1String("slides")
                                          : expected.contains(name) || image.match(name).hasMatch();
        if (!written || item.isSymLink())
            return true;
    }
    return false;
}

QFileInfoList WebExportDestination::playerFiles()
{
    const QString folder = lq::Bundle::resourcePath(QStringLiteral("web/webplayer"));
    // If the resource folder is missing, the list is empty and only index.html is required.
    return folder.isEmpty() ? QFileInfoList() : QDir(folder).entryInfoList(QDir::Files);
}
