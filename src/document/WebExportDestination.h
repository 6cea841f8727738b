#pragma once

#include <QCoreApplication>
#include <QFileInfoList>
#include <QString>

class MyDocument;

// The place a note is shared into, and what stands there that the export would replace with
// everything in it.
class WebExportDestination
{
    Q_DECLARE_TR_FUNCTIONS(WebExportDestination)

public:
    explicit WebExportDestination(const QString &folder);

    // Why the note may not be shared there, in full sentences; empty when it may. Refused: the
    // note's own package or temporary folder, a place that is, holds or lies inside any note
    // package, and one that holds a file the note uses (its media and slides, also through a
    // link). So is a place holding more folders than kMostFoldersLookedAt, which cannot be looked
    // through at once (a home folder, say).
    QString refusal(const MyDocument &note) const;
    // Whether something stands there that is not an earlier web export of a note, so that
    // replacing it must be asked about first. An earlier export holds the page and the player's
    // files, and nothing but what an export writes.
    bool holdsSomethingElse() const;

    // The player's script, style and image files, which every export copies beside its page.
    static QFileInfoList playerFiles();

    static constexpr int kMostFoldersLookedAt = 10000;

private:
    QString m_folder;   // cleaned
    QString m_resolved; // its links resolved as far as it exists
};
