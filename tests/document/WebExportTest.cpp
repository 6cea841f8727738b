/*
 * Exercises a note's export to a web folder through exportToHTML: which folders are refused, which
 * media file the include options produce, how a failed, refused or killed export leaves the
 * folder, and what the zipped copy holds. Every test starts from a new document holding "Notes",
 * made by renew in the fixture's constructor. exportMoviesSlowly installs a fake media export that
 * writes kMovie in small, spaced chunks, so that a kill can land part-way. expectCompleteExport
 * checks a finished folder. The killed-export test restarts this binary running
 * ChildExportsUntilKilled, which the environment variable switches on.
 */
#include "document/PackageTestSupport.h"
#include "document/WebExportDestination.h"
#include "model/WrenEvents.h"
#include "platform/foundation/FileOperations.h"
#include "platform/pdf/PdfTestFiles.h"
#include "support/KilledChild.h"
#include "support/ZipEntries.h"

#include <QDir>
#include <QThread>

#include <cstdio>

namespace lq::test {
namespace {

using namespace Qt::StringLiterals;

// Every include option on, so the page, player, movie, slides and zipped copy are all written.
const QVariantMap kEverything{{u"htmlIncludesAudio"_s, true},
                              {u"htmlIncludesVideo"_s, true},
                              {u"htmlIncludesSlides"_s, true},
                              {u"htmlIncludesOriginal"_s, true}};

// The entries, each checked to be stored without compression and writable by its owner only.
QStringList archivedNames(const QString &path)
{
    const QMap<QString, ZipEntry> entries = test::zipEntries(path);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        EXPECT_TRUE(it->stored) << it.key().toStdString();
        // 0022 masks the group and other write bits, so any entry writable beyond its owner fails
        // here.
        EXPECT_EQ(it->mode & 0022, 0u) << it.key().toStdString();
    }
    return entries.keys();
}

class WebExportTest : public PackageTest
{
protected:
    WebExportTest() { renew(); }
    void renew()
    {
        // Replaces the whole document, so a save or session added in an earlier round does not
        // carry over into the next.
        document = newDocument();
        document->replaceCharacters(TextRange{0, 0}, u"Notes"_s);
    }
    QString html(const QString &folder) const
    {
        return QString::fromUtf8(readBytes(QDir(folder).filePath(u"index.html"_s)));
    }
    // The media export writes kMovie slowly, as an encoder would.
    void exportMoviesSlowly()
    {
        addMediaSession(*document, "movie");
        // The hook writes 256 KiB in 4096-byte chunks, 64 chunks with a 200 µs sleep after each,
        // so one export spends at least about 12.8 ms in media alone.
        engines.onExport = [](FakePlaySession &engine) {
            QFile movie(engine.exports.last().destination);
            ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
            for (qsizetype written = 0; written < kMovie.size(); written += 4096) {
                movie.write(kMovie.mid(written, 4096));
                QThread::usleep(200);
            }
        };
    }
    // Whether folder holds the whole of a shared note: the page, the player, the movie and the
    // zipped copy.
    static void expectCompleteExport(const QString &folder)
    {
        const QDir page(folder);
        EXPECT_TRUE(readBytes(page.filePath(u"index.html"_s)).contains("</html>"));
        // Each player file in the folder must be byte-identical to the one WebExportDestination
        // ships.
        for (const QFileInfo &player : WebExportDestination::playerFiles())
            EXPECT_EQ(readBytes(page.filePath(player.fileName())), readBytes(player.filePath()));
        EXPECT_EQ(readBytes(page.filePath(u"recording.mp4"_s)), kMovie);
        // The zip takes the folder's name, and the note inside it is named after the folder too,
        // e.g. "Shared.zip" holding "Shared.lumaquill/meta".
        EXPECT_TRUE(archivedNames(page.filePath(page.dirName() + u".zip"_s))
                        .contains(page.dirName() + u".lumaquill/meta"_s));
    }

    static inline const QByteArray kMovie = QByteArray(256 * 1024, 'm');

    std::unique_ptr<MyDocument> document;
};

// The package itself, its parent, the root above both, a folder inside the package, the temporary
// folder and a path reaching the parent through ".." must all be refused with the same message.
TEST_F(WebExportTest, AFolderThatHoldsOrLiesInTheNoteIsRefusedAndNothingIsDeleted)
{
    Error error;
    QDir().mkpath(at(u"Lecture"_s));
    ASSERT_TRUE(document->saveToUrl(at(u"Lecture/x.lumaquill"_s), SaveOperation::SaveAs, &error));
    const QString package = document->fileUrl();
    // A snapshot of the whole root, so a deletion or write anywhere, not only in the chosen
    // folder, shows up.
    const QMap<QString, QString> before = treeOf(root.path());
    for (const QString &folder :
         {package, at(u"Lecture"_s), root.path(), package + u"/slides"_s, tempFolder(),
          tempFolder() + u"/web"_s, at(u"Lecture/../Lecture"_s)}) {
        SCOPED_TRACE(folder.toStdString());
        // Cleared each round so an error left by the previous folder cannot satisfy the checks.
        error = Error();
        EXPECT_FALSE(document->exportToHTML(folder, kEverything, &error));
        EXPECT_EQ(error.domain(), u"exporting"_s);
        EXPECT_EQ(error.localizedDescription(),
                  u"Cannot share into a folder that contains this note."_s);
        EXPECT_EQ(treeOf(root.path()), before);
    }
}

TEST_F(WebExportTest, OtherNotesAndTheFilesThisNoteUsesAreNeverSharedOver)
{
    const QString replaced = u" Sharing replaces the folder and everything in it."_s;
    QDir().mkpath(at(u"Videos"_s));
    writeBytes(at(u"Videos/lecture.mov"_s), "lecture");
    // The session's media is a symbolic link into Videos, so Videos holds a file the note uses.
    ASSERT_TRUE(QFile::link(at(u"Videos/lecture.mov"_s), addMediaSession(*document, {})));
    QDir().mkpath(at(u"Notes/2023/Old.lumaquill"_s));
    QDir().mkpath(at(u"Renamed/note"_s));
    // A note without the .lumaquill extension: the expected refusal calls it a note all the same.
    writeBytes(at(u"Renamed/note/meta"_s), "meta");
    writeBytes(at(u"Renamed/note/text"_s), "text");
    QDir().mkpath(at(u"Links"_s));
    // Links holds only a link to a note; sharing there is expected to succeed, replacing the link
    // while the note it points at stays.
    ASSERT_TRUE(QFile::link(at(u"Notes/2023/Old.lumaquill"_s), at(u"Links/Old.lumaquill"_s)));
    // More folders than are looked through, as a home folder holds.
    for (int i = 0; i <= WebExportDestination::kMostFoldersLookedAt; ++i)
        QDir().mkpath(at(u"Home/%1"_s.arg(i)));
    const struct
    {
        QString folder;
        // An empty refusal means the export must succeed.
        QString refusal; // none: shared
    } cases[] = {
        {u"Notes"_s,
         u"Cannot share into “Notes”, because it holds the note “2023/Old.lumaquill”."_s +
             replaced},
        {u"Notes/2023/Old.lumaquill"_s,
         u"Cannot share into “Old.lumaquill”, because it is a note."_s + replaced},
        {u"Notes/2023/Old.lumaquill/web"_s,
         u"Cannot share into “web”, because it lies inside the note “Old.lumaquill”."_s},
        {u"Renamed"_s,
         u"Cannot share into “Renamed”, because it holds the note “note”."_s + replaced},
        {u"Videos"_s,
         u"Cannot share into “Videos”, because it holds “lecture.mov”, which this note uses."_s +
             replaced},
        {u"Links"_s, {}}, // only the link goes
        {u"Home"_s, u"Cannot share into “Home”, because it holds too many folders to be looked "
                    u"through. Choose a new or an empty folder."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QMap<QString, QString> before = treeOf(root.path());
        Error error;
        EXPECT_EQ(document->exportToHTML(at(c.folder), {}, &error), c.refusal.isEmpty());
        EXPECT_EQ(error.localizedDescription(), c.refusal);
        if (!c.refusal.isEmpty()) {
            // Only refusals promise an untouched tree; a successful share replaces its folder.
            EXPECT_EQ(treeOf(root.path()), before);
        }
    }
    // After the Links share, the page sits where the link was and the linked note is still a
    // folder.
    EXPECT_TRUE(QFileInfo(at(u"Links/index.html"_s)).isFile());
    EXPECT_TRUE(QFileInfo(at(u"Notes/2023/Old.lumaquill"_s)).isDir());
}

TEST_F(WebExportTest, TheMediaFileFollowsTheIncludeOptions)
{
    const struct
    {
        QVariantMap include;
        QString type;
        std::optional<QSize> size;
        // With no audio or video included, only the sessions' lengths are exported, so the media
        // element is not a file path.
        bool silent; // only the sessions' lengths are exported
    } cases[] = {
        {kEverything, u"h264_export"_s, QSize(320, 240), false},
        {{{u"htmlIncludesAudio"_s, true}}, u"m4a_export"_s, std::nullopt, false},
        {{}, u"m4a_export"_s, std::nullopt, true},
    };
    addMediaSession(*document, "movie");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + (c.silent ? " silent" : ""));
        bool exported = false;
        // The fake engine's hook checks the one export request: file name, export type, size and
        // what its media element holds.
        engines.onExport = [&](FakePlaySession &engine) {
            exported = true;
            EXPECT_EQ(QFileInfo(engine.exports.first().destination).fileName(), u"recording.mp4"_s);
            EXPECT_EQ(engine.exports.first().type, c.type);
            EXPECT_EQ(engine.exports.first().size, c.size);
            ASSERT_EQ(engine.mediaElements.size(), 1);
            // A QString alternative is expected exactly when the case is not silent.
            EXPECT_EQ(std::holds_alternative<QString>(engine.mediaElements.first()), !c.silent);
        };
        Error error;
        EXPECT_TRUE(document->exportToHTML(at(u"page"_s), c.include, &error));
        EXPECT_TRUE(exported);
        const QString page = html(at(u"page"_s));
        // Even the silent export declares a movie present.
        EXPECT_TRUE(page.contains(u"var noMovie = false"_s));
        // "No video" appears just in the cases with no video size, the audio-only and silent
        // exports.
        EXPECT_EQ(page.contains(u"No video"_s), !c.size);
    }
}

TEST_F(WebExportTest, AFailedExportLeavesTheEarlierOneWholeAndNothingBesideIt)
{
    const struct
    {
        const char *name;
        bool mediaExported;
        QString failingOperation; // of the file operations
        QString error;
    } cases[] = {
        {"media cancelled", false, {}, {}},
        {"the copy of the note cannot be written", true, u"writeFile"_s, u"while saving."_s},
        {"the swap fails", true, u"exchange"_s, u"The note could not be shared as “page”."_s},
    };
    exportMoviesSlowly();
    const QString folder = at(u"out/page"_s);
    Error error;
    // A first, complete export whose tree every failing round must leave exactly as it was.
    ASSERT_TRUE(document->exportToHTML(folder, kEverything, &error));
    const QMap<QString, QString> earlier = treeOf(folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With exportMedia false the fake engine does not export, which stands for a cancelled
        // media export; that case expects no error at all.
        engines.playbackScript.exportMedia = c.mediaExported;
        // Fails only the file operation named by the case, leaving every other operation working.
        FailingFileOperations failing([&](const QString &operation, const QString &) {
            return operation == c.failingOperation;
        });
        // setCurrent returns the operations it replaces; they are put back right after the export
        // so the checks below use real file access.
        FileOperations *previous = FileOperations::setCurrent(&failing);
        error = Error();
        EXPECT_FALSE(document->exportToHTML(folder, kEverything, &error));
        FileOperations::setCurrent(previous);
        // An empty expected text is contained in any description, so the cancelled case is checked
        // by the isNull line instead.
        EXPECT_TRUE(error.localizedDescription().contains(c.error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(error.isNull(), c.error.isEmpty());
        EXPECT_EQ(treeOf(folder), earlier);
        // No temporary folder or half-written copy may be left beside the target.
        EXPECT_EQ(siblingsOf(folder), QStringList());
    }
}

TEST_F(WebExportTest, TheExportIsRefusedWhilePlayingOrWithUnreadableSlides)
{
    const QString slides = at(u"slides.pdf"_s);
    ASSERT_TRUE(writePdf(slides, {QSize(200, 100)}));
    ASSERT_TRUE(document->recordingObject().addSlides(slides));
    const QString kept = at(u"page/kept"_s);
    // A file in the target folder that a refusal must not delete.
    QDir().mkpath(at(u"page"_s));
    writeBytes(kept, "kept");
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "unreadable slides");
        document->playing = playing;
        if (!playing)
            writeBytes(document->recordingObject().slidesFileName(), "not a PDF");
        Error error;
        EXPECT_FALSE(document->exportToHTML(at(u"page"_s), kEverything, &error));
        EXPECT_EQ(error.localizedDescription(),
                  playing ? u"The note cannot be shared while it records or plays."_s
                          : u"Failed to read slides"_s);
        EXPECT_TRUE(QFile::exists(kept));
    }
}

TEST_F(WebExportTest, TheZippedCopyIsNamedAfterTheNoteAndLeavesTheOpenNoteAsItWas)
{
    for (const QString &savedAs : {QString(), at(u"Lecture.lumaquill"_s)}) {
        SCOPED_TRACE(savedAs.toStdString());
        // An unsaved note's copy takes the folder's name, a saved one keeps its own.
        const QString package = savedAs.isEmpty() ? u"Shared.lumaquill"_s : u"Lecture.lumaquill"_s;
        renew();
        Error error;
        if (!savedAs.isEmpty()) {
            ASSERT_TRUE(document->saveToUrl(savedAs, SaveOperation::SaveAs, &error));
        }
        // A session recorded since the save, still in the temporary folder.
        const QString unsaved = addMediaSession(*document, "new movie");
        const QString folder = at(u"out/Shared"_s);
        QDir().mkpath(folder);
        // Sharing replaces the folder, so this planted file must be gone afterwards.
        writeBytes(QDir(folder).filePath(u"planted"_s), "old");
        // Exporting must not count as a change to the open note.
        const uint64_t serial = document->serialNumber();
        // A save the user aborted keeps autosaves refused until the note itself is saved.
        document->setFailedSaveAborted(Error(u"saving"_s, 8, u"Saving was aborted."_s));
        const QStringList recordingFiles = document->recordingObject().allRecordingFiles();

        EXPECT_TRUE(document->exportToHTML(folder, kEverything, &error))
            << error.localizedDescription().toStdString();
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(u"planted"_s)));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(u"player.js"_s)));
        EXPECT_TRUE(html(folder).contains(u"<a href=\"Shared.zip\">"_s));
        // The page's title is the note's base name, "Shared" in the first round and "Lecture" in
        // the second.
        EXPECT_TRUE(html(folder).contains(
            u"<h1 id=\"title\">%1</h1>"_s.arg(QFileInfo(package).completeBaseName())));
        const QStringList entries = archivedNames(QDir(folder).filePath(u"Shared.zip"_s));
        EXPECT_TRUE(entries.contains(package + u"/meta"_s)) << entries.join(u' ').toStdString();
        // The session recorded before the export appears in the zip as recording-0.0.mov.
        EXPECT_TRUE(entries.contains(package + u"/recording-0.0.mov"_s));
        // The unsaved session's file in the temporary folder still holds its bytes.
        EXPECT_EQ(readBytes(unsaved), "new movie");
        EXPECT_EQ(document->serialNumber(), serial);
        EXPECT_EQ(document->failedSaveAborted().localizedDescription(), u"Saving was aborted."_s);
        EXPECT_EQ(document->recordingObject().allRecordingFiles(), recordingFiles);
        EXPECT_EQ(document->fileUrl(), savedAs);
        // The copy of the package built for zipping is removed from the temporary folder.
        EXPECT_FALSE(QFile::exists(QDir(tempFolder()).filePath(package)));
    }
}

// Exports until it is killed; the parent test starts it.
const char *const kExportChildVariable = "LUMAQUILL_WEB_EXPORT_CHILD_PATH";

TEST_F(WebExportTest, ChildExportsUntilKilled)
{
    // The folder comes from the parent test; without it the test does nothing.
    const QString folder = qEnvironmentVariable(kExportChildVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by AKilledExportLeavesTheEarlierOneWholeAndTheNextRemovesItsRest";
    exportMoviesSlowly();
    // The parent waits for this text, so it is printed and flushed before the loop, and the kill
    // comes only once exporting has begun.
    std::printf("exporting\n");
    std::fflush(stdout);
    // Exports over and over into the same folder; only a kill ends it.
    for (;;) {
        Error error;
        ASSERT_TRUE(document->exportToHTML(folder, kEverything, &error))
            << error.localizedDescription().toStdString();
    }
}

TEST_F(WebExportTest, AKilledExportLeavesTheEarlierOneWholeAndTheNextRemovesItsRest)
{
    const QString folder = at(u"out/Shared"_s);
    exportMoviesSlowly();
    int leftovers = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Starts the child test with the folder in kExportChildVariable and kills it at some point
        // after it prints "exporting".
        ASSERT_NO_FATAL_FAILURE(killChildAtRandom(u"WebExportTest.ChildExportsUntilKilled"_s,
                                                  kExportChildVariable, folder, 300, "exporting"));
        // The folder is missing only if no export has finished yet; otherwise the kill must have
        // left it whole.
        if (QFileInfo::exists(folder))
            expectCompleteExport(folder);
        // Counts the rounds whose kill left work beside the folder.
        leftovers += siblingsOf(folder).isEmpty() ? 0 : 1;
        Error error;
        // The next export must succeed, replace the folder and clear what the killed one left.
        ASSERT_TRUE(document->exportToHTML(folder, kEverything, &error))
            << error.localizedDescription().toStdString();
        expectCompleteExport(folder);
        EXPECT_EQ(siblingsOf(folder), QStringList());
    }
    // At least one of the six kills must have come part-way, or the cleanup above was never
    // exercised.
    EXPECT_GT(leftovers, 0); // the kills came part-way
}

} // namespace
} // namespace lq::test
