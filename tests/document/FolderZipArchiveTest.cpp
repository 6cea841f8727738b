// The zipped copy of a note: what its entries say of the files' modes, read back by libzip and
// unpacked by unzip.
#include "document/FolderZipArchive.h"

#include "support/ProgramOutput.h"
#include "support/ZipEntries.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;

// Uses lstat, so a symbolic link would report its own mode rather than its target's. A failed call
// is recorded as a test failure naming the path, and the value-initialised struct then gives a
// mode of 0.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode;
}

TEST(FolderZipArchiveTest, EntriesCarryTheModesOfTheFilesNeverWritableByOthers)
{
    // Each item is a path under the temporary root, whether it is a folder, the mode set on disk,
    // and the mode expected both in the zip entry and after unzip. Stored modes are the disk modes
    // without group or other write bits, and files lose their execute bits: 0777 becomes 0755, the
    // 0755 recording becomes 0644, and 0600 stays 0600. Parents are listed before their children,
    // so the creating loop can go in order.
    const struct
    {
        QString path;
        bool folder;
        mode_t onDisk, stored;
    } items[] = {
        {u"Note.lumaquill"_s, true, 0777, 0755},
        {u"Note.lumaquill/meta"_s, false, 0666, 0644},
        {u"Note.lumaquill/text"_s, false, 0600, 0600},
        {u"Note.lumaquill/recording-0.0.mov"_s, false, 0755, 0644},
        {u"Note.lumaquill/slides"_s, true, 0700, 0700},
        {u"Note.lumaquill/slides/fullsize"_s, true, 0775, 0755},
        {u"Note.lumaquill/slides/fullsize/1.png"_s, false, 0664, 0644},
    };
    QTemporaryDir root;
    const QDir base(root.path());
    for (const auto &item : items) {
        if (item.folder) {
            ASSERT_TRUE(base.mkpath(item.path));
        } else {
            QFile file(base.filePath(item.path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(item.path.toUtf8());
        }
    }
    // Deepest first, so that a closed folder is still entered before its own mode is set.
    for (auto it = std::rbegin(items); it != std::rend(items); ++it)
        ASSERT_EQ(::chmod(QFile::encodeName(base.filePath(it->path)).constData(), it->onDisk), 0);

    const QString archive = base.filePath(u"Note.zip"_s);
    lq::Error error;
    // The package folder is zipped rather than the root, yet entry names still begin with
    // "Note.lumaquill", so the folder's own name is kept in them.
    ASSERT_TRUE(zipFolder(base.filePath(u"Note.lumaquill"_s), archive, &error))
        << error.localizedDescription().toStdString();
    const QMap<QString, lq::test::ZipEntry> entries = lq::test::zipEntries(archive);
    // One entry per item, so nothing extra is stored; the archive sits beside the folder, not
    // inside it.
    EXPECT_EQ(entries.size(), qsizetype(std::size(items)));

    const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
    ASSERT_FALSE(unzip.isEmpty()) << "unzip is missing: scripts/install-deps.sh installs it";
    const QString unpacked = base.filePath(u"unpacked"_s);
    // unzip runs quietly in the root and extracts into "unpacked", taking each file's mode from
    // its entry.
    lq::test::programOutput(unzip, {u"-q"_s, archive, u"-d"_s, unpacked}, root.path());

    for (const auto &item : items) {
        SCOPED_TRACE(item.path.toStdString());
        // The expected mode includes the file-type bits, so a folder stored as a plain file, or
        // the reverse, fails.
        const mode_t expected = (item.folder ? S_IFDIR : S_IFREG) | item.stored;
        // Folder entries are looked up with a trailing slash. A missing name gives a default
        // ZipEntry, which then fails the unixMode check.
        const lq::test::ZipEntry entry = entries.value(item.folder ? item.path + u'/' : item.path);
        EXPECT_TRUE(entry.unixMode);
        EXPECT_EQ(entry.mode, expected);
        EXPECT_EQ(modeOf(QDir(unpacked).filePath(item.path)), expected);
    }
}

} // namespace
