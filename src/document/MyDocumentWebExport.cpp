// The web export: the note as a folder of web pages that replays it in a browser.

#include "document/ExportProgressWindow.h"
#include "document/FolderZipArchive.h"
#include "document/InformationBar.h"
#include "document/LumaHTMLExporter.h"
#include "document/MyDocument.h"
#include "document/WebExportDestination.h"
#include "engines/LQExportProgress.h"
#include "engines/LQExportTypes.h"
#include "model/WrenEvents.h"
#include "model/WrenRecording.h"
#include "platform/document/StagedFolder.h"
#include "platform/foundation/Log.h"
#include "platform/media/MovieFastStart.h"
#include "platform/pdf/PdfDocument.h"
#include "preferences/PrefsController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// The name of the media file inside the exported folder.
const QString kMediaFileName = QStringLiteral("recording.mp4");
// The frame size used when the recording is exported as video.
const QSize kVideoSize(320, 240);

lq::Error exportingError(const QString &description)
{
    // Every export error shares the exporter's domain and code 0.
    return lq::Error(QLatin1String(LumaHTMLExporter::kErrorDomain), 0, description);
}

bool includes(const QVariantMap &include, const char *key)
{
    // A key that is missing reads as false.
    return include.value(QLatin1String(key)).toBool();
}

// Copies the player's script, style and images beside the page; a failed copy does not stop the
// others.
bool copyPlayerFiles(const QDir &folder, lq::Error *error)
{
    // An empty list means the player's resource folder is absent, so nothing is copied.
    const QFileInfoList playerFiles = WebExportDestination::playerFiles();
    if (playerFiles.isEmpty()) {
        const lq::Error listing = exportingError(
            QCoreApplication::translate("MyDocument", "Failed to locate webplayer resources: %1")
                .arg(QCoreApplication::translate("MyDocument",
                                                 "The folder “web/webplayer” is missing from the "
                                                 "program's resources.")));
        lq::log(QStringLiteral("Failed to share: %1\n").arg(listing.localizedDescription()));
        lq::setError(error, listing);
        return false;
    }
    bool copied = true;
    for (const QFileInfo &file : playerFiles) {
        const QString destination = folder.filePath(file.fileName());
        // QFile::copy does not overwrite, so any file from an earlier export is removed first.
        QFile::remove(destination);
        QFile source(file.absoluteFilePath());
        if (source.copy(destination)) {
            // Each copied file is made readable by all and writable by its owner.
            QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadGroup | QFile::ReadOther);
            continue;
        }
        const QString text =
            QCoreApplication::translate("MyDocument", "Failed to copy webplayer resource file: %1")
                .arg(source.errorString());
        lq::log(text + QLatin1Char('\n'));
        lq::setError(error, exportingError(text));
        // The loop goes on to the remaining files.
        copied = false;
    }
    return copied;
}

// Saves a fresh copy of the note as a package named after the page's title in its temporary
// folder, and zips it into archive; the copy goes afterwards.
bool zipCopyOf(MyDocument &note, const QString &title, const QString &archive, lq::Error *error)
{
    // The copy lives in the note's temporary folder, named after the page's title with the note's
    // extension.
    const QString copy =
        QDir(note.tempRecordingDir).filePath(title + QLatin1Char('.') + MyDocument::kFileExtension);
    // Clears any file or folder of that name left from before.
    QFile::remove(copy);
    QDir(copy).removeRecursively();
    lq::Error saveError;
    bool zipped = note.saveToUrl(copy, lq::SaveOperation::SaveTo, &saveError);
    if (!zipped) {
        lq::log(QStringLiteral("Failed to save original file - %1\n")
                    .arg(saveError.localizedDescription()));
        lq::setError(error, saveError);
    } else if (lq::Error zipError; !zipFolder(copy, archive, &zipError)) {
        lq::log(QStringLiteral("%1\n").arg(zipError.descriptionWithCause()));
        lq::setError(error, zipError);
        zipped = false;
    }
    // The copy is removed whether or not the zip was made.
    QDir(copy).removeRecursively();
    return zipped;
}

lq::Error notShared(const QString &folderName, const lq::Error &cause)
{
    // The message names the folder and the cause's text, and the cause stays attached underneath
    // it.
    return exportingError(
               QCoreApplication::translate("MyDocument", "The note could not be shared as “%1”. %2")
                   .arg(folderName, cause.localizedDescription()))
        .withUnderlyingError(cause);
}

} // namespace

bool MyDocument::exportToHTML(const QString &folderPath, const QVariantMap &include,
                              lq::Error *error)
{
    // The note is not exported while it records or plays.
    if (recording || playing) {
        lq::setError(error, exportingError(tr("The note cannot be shared while it records or "
                                              "plays.")));
        return false;
    }
    // Any refusal text from the destination stops the export before anything is written.
    if (const QString refusal = WebExportDestination(folderPath).refusal(*this);
        !refusal.isEmpty()) {
        lq::setError(error, exportingError(refusal));
        return false;
    }
    WrenRecording &recordingObject = *m_recordingObject;
    // page keeps a plain pointer to these merged events, which live until the function returns.
    const std::unique_ptr<WrenEvents> events = recordingObject.events().eventsWithMergedSessions();
    LumaHTMLExporter page;
    page.inputString = m_textStorage.attributedString();
    page.inputEvents = events.get();
    page.defaultFont =
        lq::textFontFromQFont(PrefsController::sharedController().currentDefaultFont());

    // Slides are included only when asked for and when the recording has them.
    const bool withSlides = includes(include, "htmlIncludesSlides") && recordingObject.hasSlides();
    if (withSlides) {
        lq::Error pdfError;
        // The PDF is opened only to count its pages.
        const std::unique_ptr<lq::PdfDocument> slides =
            lq::PdfDocument::open(recordingObject.slidesFileName(), &pdfError);
        if (!slides) {
            lq::log(QStringLiteral("Failed to read slides\n"));
            lq::setError(error, exportingError(tr("Failed to read slides")));
            return false;
        }
        page.hasSlides = true;
        page.numberOfSlides = uint64_t(slides->pageCount());
    }
    // cleanPath drops a trailing separator, so "/home/x/Talk/" yields "Talk".
    const QString folderName = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    // The note's own file name gives the title; an unsaved note takes the folder's name.
    page.title = fileUrl().isEmpty() ? folderName : QFileInfo(fileUrl()).completeBaseName();
    page.takenDateString =
        notesDateText().replace(QLatin1String("Today is"), QLatin1String("Notes from"));
    const double length = recordingObject.length();
    if (length > 0)
        page.recordedLengthString = information_bar::recordedText(length);
    // Audio goes in whenever something was recorded; video only when asked for as well.
    page.hasAudio = length > 0;
    page.hasVideo = includes(include, "htmlIncludesVideo") && length > 0;
    const bool withOriginal = includes(include, "htmlIncludesOriginal");
    // The archive is named after the folder, and the same name is used when zipping below.
    if (withOriginal)
        page.origFilename = folderName + QStringLiteral(".zip");

    // Written in full beside the chosen folder, which only then takes its place.
    lq::Error stagingError;
    // Everything is written into the staged folder; the chosen path is touched only by commit.
    const std::unique_ptr<lq::StagedFolder> staged =
        lq::StagedFolder::begin(QDir::cleanPath(folderPath), &stagingError);
    if (!staged) {
        lq::setError(error, notShared(folderName, stagingError));
        return false;
    }
    const QDir folder(staged->path());

    lq::Error pageError;
    // The page is written first, before the media, slides and player files.
    if (!page.exportToFile(folder.path(), &pageError)) {
        lq::log(
            QStringLiteral("Failed to export HTML: %1\n").arg(pageError.localizedDescription()));
        lq::setError(
            error,
            exportingError(tr("Failed to export HTML: %1").arg(pageError.localizedDescription())));
        return false;
    }

    if (length > 0) {
        const QString media = folder.filePath(kMediaFileName);
        bool written = false;
        {
            ExportProgressWindow &progress = exportingProgressWindow();
            progress.beginModalSession();
            // The modal session ends on every way out of this block.
            const auto end = qScopeGuard([&progress] { progress.endModalSession(); });
            // Video is exported as H.264 at kVideoSize; otherwise as M4A audio.
            written =
                page.hasVideo
                    ? recordingObject.exportMedia(media, kH264ExportType, progress, kVideoSize)
                    : recordingObject.exportMedia(media, kM4aExportType, progress, std::nullopt,
                                                  !includes(include, "htmlIncludesAudio"));
        }
        if (!written)
            return false;
        // A browser then seeks before the whole file has arrived; a local page plays without.
        lq::Error fastStartError;
        // A failure here is only logged, and the export goes on.
        if (!lq::moveMovieIndexToFront(media, &fastStartError))
            lq::log(fastStartError.descriptionWithCause() + QLatin1Char('\n'));
    }

    if (withSlides && !recordingObject.exportSlidesImagesToPath(folder.path())) {
        const QString text = tr("Failed to export slides for HTML.");
        lq::log(text + QLatin1Char('\n'));
        lq::setError(error, exportingError(text));
        return false;
    }

    // Player files go in first; the zipped copy of the note follows only when the original was
    // asked for.
    if (!copyPlayerFiles(folder, error) ||
        (withOriginal && !zipCopyOf(*this, page.title, folder.filePath(*page.origFilename), error)))
        return false;
    // Only here does the finished folder take its place at the chosen path.
    if (lq::Error commitError; !staged->commit(&commitError)) {
        lq::setError(error, notShared(folderName, commitError));
        return false;
    }
    return true;
}
