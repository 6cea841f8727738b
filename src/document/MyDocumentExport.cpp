// The note's exports: its text as plain text, RTF or RTFD, its slides as a PDF and its recording
// as one media file.
#include "document/ExportProgressWindow.h"
#include "document/MyDocument.h"
#include "engines/LQExportTypes.h"
#include "model/WrenRecording.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/text/RtfWriter.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/PanelPresenter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The file path picked in the export panel, paired with the pop-up's format title. Callers look
// that title up in the list they offered to find out how to write the file.
struct MyDocument::ExportChoice
{
    QString path;
    QString title; // of the format chosen in the pop-up
};

namespace {

using Writer = bool (MyDocument::*)(const QString &, lq::Error *);

// One text export format: the pop-up name and extension, the member function that writes the file,
// and whether the format is only offered for text with images.
struct TextFormat
{
    ExportFormat format;
    Writer writer;
    bool needsImages; // offered only when the text has images
};

// Built once, on the first call. openExportTextDialog filters the entries but keeps their order
// when it passes them to the export dialog.
const QList<TextFormat> &textFormats()
{
    static const QList<TextFormat> formats{
        {{QStringLiteral("Plain text"), QStringLiteral("txt")},
         &MyDocument::exportToPlainTextFile,
         false},
        {{QStringLiteral("Rich text (RTF)"), QStringLiteral("rtf")},
         &MyDocument::exportToRTF,
         false},
        {{QStringLiteral("Rich text with images (RTFD)"), QStringLiteral("rtfd")},
         &MyDocument::exportToRTFD,
         true},
    };
    return formats;
}

// One media export format: the pop-up name and extension, and the type string handed to
// WrenRecording::exportMedia.
struct MediaFormat
{
    ExportFormat format;
    QLatin1StringView type;
    bool needsVideo; // offered only when the recording has video
};

// Two entries share the extension mov, so a choice can only be told apart by its name. That is why
// formatTitled matches on the name.
const QList<MediaFormat> &mediaFormats()
{
    static const QList<MediaFormat> formats{
        {{QStringLiteral("QuickTime Movie (.mov)"), QStringLiteral("mov")}, kMovExportType, true},
        {{QStringLiteral("QuickTime Movie - Audio Only (.mov)"), QStringLiteral("mov")},
         kMovAudioExportType,
         false},
        {{QStringLiteral("AAC Audio (.m4a)"), QStringLiteral("m4a")}, kM4aExportType, false},
    };
    return formats;
}

// The only format offered when exporting slides.
const ExportFormat kSlidesFormat{QStringLiteral("PDF"), QStringLiteral("pdf")};

void logInvalidFileType(const QString &title)
{
    lq::log(QStringLiteral("Program error, cannot export to %1, invalid file type\n").arg(title));
}

// Linear search by name, where the first match wins. For example, "AAC Audio (.m4a)" finds the
// third media entry. A title that is not in the list, such as the RTFD entry after it was filtered
// out, is logged and gives nullptr, so the caller writes nothing.
template <class Format>
const Format *formatTitled(const QList<Format> &formats, const QString &title)
{
    const auto found = std::find_if(formats.begin(), formats.end(),
                                    [&title](const Format &f) { return f.format.name == title; });
    if (found != formats.end())
        return &*found;
    logInvalidFileType(title);
    return nullptr;
}

// True when any run carries an attachment. Text with no runs gives false, so RTFD is left out of
// the offered formats.
bool hasImages(const lq::AttributedString &text)
{
    return std::any_of(text.runs().begin(), text.runs().end(),
                       [](const auto &run) { return run.attributes.attachment.has_value(); });
}

// The alert text is the error's description with its cause, with surrounding whitespace trimmed.
// The error's recovery options become the buttons.
void showExportError(const lq::Error &error)
{
    lq::AlertRequest alert;
    alert.messageText = error.descriptionWithCause().trimmed();
    alert.buttons = error.recoveryOptions();
    lq::AlertPresenter::current().runModal(alert);
}

} // namespace

// The formats and the panel stay in members after this returns. Every caller runs
// clearExportDialog afterwards, whether a file was chosen or the panel was cancelled. A cancel
// gives nullopt. Otherwise the pop-up's current text is read after the modal panel has closed.
std::optional<MyDocument::ExportChoice>
MyDocument::runExportDialog(const QString &title, const QList<ExportFormat> &formats)
{
    m_exportFileTypes = formats;
    ExportDialog dialog = createExportDialog(title, formats);
    m_exportPanel = std::move(dialog.panel);
    const std::optional<QString> path = lq::PanelPresenter::current().runModal(*m_exportPanel);
    if (!path)
        return std::nullopt;
    return ExportChoice{*path, dialog.formatPopUp->currentText()};
}

void MyDocument::clearExportDialog()
{
    m_exportPanel.reset();
    m_exportFileTypes.clear();
}

// offered and formats are filled side by side from the same filter. This lets the chosen title map
// back to the writer that was actually offered.
void MyDocument::openExportTextDialog()
{
    const bool images = hasImages(m_textStorage.attributedString());
    QList<TextFormat> offered;
    QList<ExportFormat> formats;
    for (const TextFormat &format : textFormats()) {
        if (images || !format.needsImages) {
            offered.append(format);
            formats.append(format.format);
        }
    }
    if (const std::optional<ExportChoice> choice = runExportDialog(tr("Export Text"), formats)) {
        lq::Error error;
        const TextFormat *format = formatTitled(offered, choice->title);
        // Calls the chosen writer through its member pointer. An alert appears only when the
        // writer fails and has also filled in an error; a failure with a null error passes
        // silently.
        if (format && !(this->*format->writer)(choice->path, &error) && !error.isNull())
            showExportError(error);
    }
    clearExportDialog();
}

void MyDocument::openExportSlidesDialog()
{
    if (const std::optional<ExportChoice> choice =
            runExportDialog(tr("Export Slides"), {kSlidesFormat})) {
        lq::Error error;
        // Only one format was offered, so any other title is logged, not written.
        if (choice->title != kSlidesFormat.name)
            logInvalidFileType(choice->title);
        else if (!exportToPDFFile(choice->path, &error) && !error.isNull())
            showExportError(error);
    }
    clearExportDialog();
}

// Refuses with a log message when the recording has neither audio nor video. Without video, only
// the two audio-only formats are offered.
void MyDocument::openExportMediaDialog()
{
    WrenRecording &recording = recordingObject();
    const bool video = recording.hasVideo();
    if (!video && !recording.hasAudio()) {
        lq::log(QStringLiteral(
            "Error - trying to export a file without audio or video. Cannot export.\n"));
        return;
    }
    QList<MediaFormat> offered;
    QList<ExportFormat> formats;
    for (const MediaFormat &format : mediaFormats()) {
        if (video || !format.needsVideo) {
            offered.append(format);
            formats.append(format.format);
        }
    }
    if (const std::optional<ExportChoice> choice =
            runExportDialog(tr("Export Audio/Video"), formats)) {
        ExportProgressWindow &window = exportingProgressWindow();
        // The export runs inside the progress window's modal session. The window's cancel signal
        // leads to cancelExporting. The session ends even when the format lookup fails.
        window.beginModalSession();
        if (const MediaFormat *format = formatTitled(offered, choice->title))
            recording.exportMedia(choice->path, format->type, window);
        window.endModalSession();
    }
    clearExportDialog();
}

void MyDocument::exportingButtonPressed()
{
    recordingObject().cancelExporting();
}

// Created and connected on first use only. Later exports reuse the same window without adding a
// second connection.
ExportProgressWindow &MyDocument::exportingProgressWindow()
{
    if (!m_exportingProgressWindow) {
        m_exportingProgressWindow = std::make_unique<ExportProgressWindow>();
        connect(m_exportingProgressWindow.get(), &ExportProgressWindow::cancelClicked, this,
                &MyDocument::exportingButtonPressed);
    }
    return *m_exportingProgressWindow;
}

bool MyDocument::exportToPlainTextFile(const QString &path, lq::Error *error)
{
    // Writes the whole text as UTF-8 and replaces any file already at path.
    return lq::writeFileReplacing(path, m_textStorage.string().toUtf8(), error);
}

bool MyDocument::exportToRTF(const QString &path, lq::Error *error)
{
    return lq::writeFileReplacing(path, lq::rtfFromText(m_textStorage.attributedString()), error);
}

bool MyDocument::exportToRTFD(const QString &path, lq::Error *error)
{
    // A failure here leaves its error as set by writeTargetOf. From here on, the returned target
    // is written, not path itself.
    const std::optional<QString> target = lq::writeTargetOf(path, error);
    if (!target)
        return false;
    const lq::RtfdFolder rtfd = lq::rtfdFromText(m_textStorage.attributedString());
    lq::FileOperations &files = lq::FileOperations::current();
    const QString temporary = lq::temporaryPathBeside(*target);
    const QDir folder(temporary);
    lq::Error stepError;
    // The && chain stops at the first failed step, and stepError keeps that step's failure. First
    // the folder is made beside the target, then the RTF text file inside it.
    bool written = files.makeFolder(temporary, &stepError) &&
                   files.writeFile(folder.filePath(QLatin1String(lq::kRtfdTextFileName)), rtfd.rtf,
                                   &stepError);
    // Each image is written under its own name. Once a step has failed, the remaining images are
    // skipped.
    for (const lq::RtfdFolder::File &image : rtfd.images)
        written = written && files.writeFile(folder.filePath(image.name), image.data, &stepError);
    // An old export there is swapped out in one step, then removed with what failed.
    written = written && (files.exists(*target) ? files.exchange(temporary, *target, &stepError)
                                                : files.move(temporary, *target, &stepError));
    if (files.exists(temporary))
        files.remove(temporary, nullptr);
    // The reported error names the path that was asked for, with the failed step's error as the
    // cause.
    if (!written)
        lq::setError(error, lq::writeFailureOf(path, stepError));
    return written;
}

bool MyDocument::exportToPDFFile(const QString &path, lq::Error *error)
{
    const QString slides = recordingObject().slidesFileName();
    const QFileInfo slidesInfo(slides);
    // An empty slides name, a missing file or a folder all fail with the same error, before
    // anything is written.
    if (slides.isEmpty() || !slidesInfo.exists() || slidesInfo.isDir()) {
        lq::setError(error, lq::Error(QStringLiteral("exporting"), 11,
                                      tr("Error exporting, there seems to be something wrong "
                                         "with the slides file at %1\n")
                                          .arg(slides)));
        return false;
    }
    lq::FileOperations &files = lq::FileOperations::current();
    // Exporting the slides onto themselves: already there.
    if (files.isSameFile(slides, path))
        return true;
    const std::optional<QString> target = lq::writeTargetOf(path, error);
    if (!target)
        return false;
    const QString temporary = lq::temporaryPathBeside(*target);
    lq::Error stepError;
    // The slides are copied to a temporary path beside the target first. A failed copy leaves the
    // target untouched.
    if (files.copy(slides, temporary, &stepError)) {
        // A folder chosen in the panel is replaced; one that a link leads to is kept.
        const QFileInfo chosen(path);
        if (chosen.isDir() && !chosen.isSymLink())
            files.remove(path, nullptr);
        // When the replace fails, the copy is removed and the step's error is reported against
        // path.
        if (files.replace(temporary, *target, &stepError))
            return true;
        files.remove(temporary, nullptr);
    }
    lq::setError(error, lq::writeFailureOf(path, stepError));
    return false;
}
