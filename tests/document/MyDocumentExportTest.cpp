/*
 * Tests the document's exports: text as plain, RTF or RTFD, the slides PDF, and media, plus one
 * test that takes pictures of the real dialog and the progress window. Each test first queues a
 * scripted answer with chooseInPanel and then calls an openExport…Dialog method. The scripted
 * reply runs while the document shows its panel; it records the pop-up's entries, selects a format
 * and returns a destination. The test then checks the recorded formats, the alerts counted by the
 * scripted alert presenter, and the files left in the temporary output folder. It also checks that
 * the document held the panel and its file types only while the panel was shown.
 */
#include "document/EditingTestSupport.h"
#include "document/ExportProgressWindow.h"
#include "platform/foundation/FileOperations.h"
#include "platform/pdf/PdfTestFiles.h"
#include "platform/ui/QtPanelPresenter.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ModalWatcher.h"
#include "support/RtfReading.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/ScriptedPanelPresenter.h"
#include "support/WidgetPictures.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

using lq::test::writeContents;
using namespace Qt::StringLiterals;

// Labels exactly as the format pop-up lists them; offered lists are compared against these and
// formats are selected by findText, so any change of wording breaks both.
const QString kPlain = u"Plain text"_s, kRtf = u"Rich text (RTF)"_s,
              kRtfd = u"Rich text with images (RTFD)"_s, kAac = u"AAC Audio (.m4a)"_s;

// Yields an empty array when the file cannot be opened, so an unreadable destination compares
// equal to "" (the loop-of-links case relies on this).
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportTest : public lq::test::EditingTest
{
protected:
    // The next panel: picks format in its pop-up, notes what it offered, answers path.
    void chooseInPanel(const QString &format, const QString &path)
    {
        // The reply runs only when the document shows its next panel, so the fields it fills are
        // read after the openExport…Dialog call returns; returning path stands for the user's
        // choice.
        panels.choose([this, format, path](lq::FilePanel &panel) -> std::optional<QString> {
            // The accessory view must hold a combo box; the reply dereferences it without a check.
            auto *popUp = panel.accessoryView()->findChild<QComboBox *>();
            offered.clear();
            for (int i = 0; i < popUp->count(); ++i)
                offered.append(popUp->itemText(i));
            // findText returns -1 for an absent label, which leaves the pop-up with no selection
            // rather than failing here.
            popUp->setCurrentIndex(popUp->findText(format));
            // Read while the panel is up, because the document clears its export state once the
            // dialog ends.
            allowedWhileShown = panel.allowedExtensions();
            // True only if the document's exportPanel is this very panel and it holds as many file
            // types as the pop-up offered.
            heldWhileShown = document->exportPanel() == &panel &&
                             document->exportFileTypes().size() == offered.size();
            return path;
        });
    }
    // The panel and its formats are held while it is shown, and let go after.
    void expectDialogCleared() const
    {
        // heldWhileShown is set only inside the scripted reply, so this also fails when no panel
        // was shown at all.
        EXPECT_TRUE(heldWhileShown);
        EXPECT_EQ(document->exportPanel(), nullptr);
        EXPECT_TRUE(document->exportFileTypes().isEmpty());
    }
    ExportProgressWindow &window() { return document->exportingProgressWindow(); }

    // Every export destination lives here, removed with the fixture.
    QTemporaryDir out;
    lq::test::ScriptedPanelPresenter panels;
    lq::test::ScriptedAlertPresenter alerts;
    lq::test::LogCapture log;
    // Filled by the scripted reply; a test that shows no panel must clear offered itself, or it
    // keeps the last case's values.
    QStringList offered, allowedWhileShown;
    bool heldWhileShown = false;
};

TEST_F(ExportTest, TheTextDialogWritesTheChosenFormatInPlaceOfWhatWasThere)
{
    // Plain text keeps the image's U+FFFC object replacement character; withoutImage below is this
    // text with that character removed.
    const QString text = u"é 中\u00a0😀\n\uFFFC\nend"_s;
    const struct
    {
        bool withImage;
        QString format, name;
        QString before; // "old" an earlier export, "file" a file where a folder is needed
    } cases[] = {
        {false, kPlain, u"notes.txt"_s, {}},
        {true, kPlain, u"notes.txt"_s, u"old"_s},
        {false, kRtf, u"notes.rtf"_s, {}},
        {true, kRtf, u"notes.rtf"_s, u"old"_s},
        {true, kRtfd, u"notes.rtfd"_s, {}},
        {true, kRtfd, u"notes.rtfd"_s, u"old"_s},
        {true, kPlain, u"file/notes.txt"_s, u"file"_s},
        {true, kRtfd, u"file/notes.rtfd"_s, u"file"_s},
    };
    // A plain file named "file" makes any destination under "file/" need a folder where a file
    // stands, so those exports must fail.
    writeContents(out.filePath(u"file"_s), "a file");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.withImage ? " with image" : ""));
        open(QString());
        lq::AttributedString note(u"é 中\u00a0😀\n"_s);
        lq::TextAttributes image;
        // The attachment's name red.png is the file name the RTFD case expects inside the package.
        image.attachment = lq::TextAttachment{lq::test::pngBytes(Qt::red), u"red.png"_s, {}};
        if (c.withImage)
            note.append(u"\uFFFC"_s, image);
        note.append(u"\nend"_s, {});
        document->textStorage().setAttributedString(note);
        const QString path = out.filePath(c.name), withoutImage = QString(text).remove(u'\uFFFC');
        // An earlier RTFD is a folder holding stale.png; the later listing expects only TXT.rtf
        // and red.png, so the old folder must be replaced, not merged.
        if (c.before == u"old" && c.format == kRtfd)
            writeContents(path + u"/stale.png"_s, "old");
        else if (c.before == u"old")
            writeContents(path, "old contents");
        const int alertsBefore = alerts.count();
        chooseInPanel(c.format, path);

        document->openExportTextDialog();

        // RTFD is offered only when the text holds an image; without one, mid(0, 2) keeps {Plain,
        // RTF}.
        EXPECT_EQ(offered, QStringList({kPlain, kRtf, kRtfd}).mid(0, c.withImage ? 3 : 2));
        // The panel allows only the destination's suffix, e.g. "rtfd" for notes.rtfd and "txt" for
        // file/notes.txt.
        EXPECT_EQ(allowedWhileShown, QStringList{QFileInfo(path).suffix()});
        expectDialogCleared();
        // A failure is told, a failed RTFD too; nothing is left beside the destination.
        const bool fails = c.before == u"file";
        // Only the two cases blocked by "file" fail, with one alert each; replacing an old file or
        // folder is not a failure.
        ASSERT_EQ(alerts.count(), alertsBefore + (fails ? 1 : 0));
        // Hidden entries are listed too, so a temporary file left beside the destination would
        // fail this. On failure only "file" remains; otherwise c.name is added.
        EXPECT_EQ(
            QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"file"_s} + (fails ? QStringList() : QStringList{c.name}));
        if (fails) {
            EXPECT_FALSE(alerts.last().request.messageText.isEmpty());
        } else if (c.format == kPlain) { // no byte-order mark
            // UTF-8 with no byte-order mark, compared byte for byte.
            EXPECT_EQ(contents(path), (c.withImage ? text : withoutImage).toUtf8());
        } else if (c.format == kRtf) {
            // The RTF text carries no replacement character even when an image was in the note.
            EXPECT_EQ(lq::test::readRtf(contents(path)).text, withoutImage);
        } else {
            // RTFD is a folder holding TXT.rtf and the image, and the RTF refers to the image by
            // its file name.
            EXPECT_EQ(QDir(path).entryList(QDir::Files, QDir::Name),
                      QStringList({u"TXT.rtf"_s, u"red.png"_s}));
            EXPECT_EQ(contents(path + u"/red.png"_s), lq::test::pngBytes(Qt::red));
            EXPECT_TRUE(contents(path + u"/TXT.rtf"_s).contains("\\NeXTGraphic red.png "));
        }
        // Removes either a folder or a file, so the next case with the same name starts from only
        // what its own setup wrote.
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(ExportTest, TheSlidesAreCopiedWhereverTheUserChooses)
{
    QTemporaryDir sources;
    const QString pdf = sources.filePath(u"slides.pdf"_s);
    ASSERT_TRUE(lq::test::writePdf(pdf, {{300, 200}, {300, 200}}));
    writeContents(out.filePath(u"file"_s), "a file");
    // The first note has no slides file yet.
    for (const char *t : {"no slides", "new file", "old file", "the slides", "link to the slides",
                          "blocked by a file"}) {
        SCOPED_TRACE(t);
        const QString target = t;
        open(u"abc"_s);
        if (target != u"no slides") {
            // The recording's slides file is named only after addSlides, so the expectations use
            // whatever slidesFileName reports.
            ASSERT_TRUE(recording().addSlides(pdf));
        }
        const QString slides = recording().slidesFileName();
        const QByteArray slidesBytes = contents(slides);
        QString path = out.filePath(u"out.pdf"_s);
        // Clears the previous case's output so "new file" really starts with nothing there.
        QFile::remove(path);
        if (target == u"old file")
            writeContents(path, "old");
        else if (target == u"the slides")
            path = slides;
        else if (target == u"link to the slides")
            QFile::link(slides, path);
        else if (target == u"blocked by a file")
            path = out.filePath(u"file/out.pdf"_s);
        const int alertsBefore = alerts.count();
        chooseInPanel(u"PDF"_s, path);

        document->openExportSlidesDialog();

        expectDialogCleared();
        // "no slides" fails because there is nothing to copy; "blocked by a file" fails because
        // "file" is not a folder.
        const bool fails = target == u"blocked by a file" || target == u"no slides";
        ASSERT_EQ(alerts.count(), alertsBefore + (fails ? 1 : 0));
        if (!fails) {
            // The slides file is unchanged even when it is itself the destination or the link's
            // target.
            EXPECT_EQ(contents(slides), slidesBytes);
            EXPECT_EQ(contents(path), slidesBytes);
        } else if (target == u"no slides") {
            // The alert names the slides file the document expected.
            EXPECT_TRUE(alerts.last().request.messageText.contains(slides));
        }
    }
}

// Each export through a symbolic link writes the file the link leads to and keeps the link; a
// failed one tells of the file the user chose, never of the hidden file beside it.
TEST_F(ExportTest, ExportsWriteThroughLinksAndTheirFailuresNameTheChosenFile)
{
    QTemporaryDir sources;
    const QString pdf = sources.filePath(u"slides.pdf"_s);
    ASSERT_TRUE(lq::test::writePdf(pdf, {{300, 200}}));
    // Each format, its extension and how its output starts.
    const std::tuple<QString, QString, QByteArray> formats[] = {{kPlain, u"txt"_s, "note"},
                                                                {kRtf, u"rtf"_s, "{\\rtf1"},
                                                                {kRtfd, u"rtfd"_s, "{\\rtf1"},
                                                                {u"PDF"_s, u"pdf"_s, "%PDF"}};
    // What stands at the chosen path: "link" to "target", "chain" through a relative link
    // into a folder, "dangling" link, "loop" of links; or a plain "old" file whose write fails in
    // its first step or in putting it in place.
    const QString setups[] = {
        u"link"_s, u"chain"_s, u"dangling"_s, u"loop"_s, u"first step fails"_s, u"placing fails"_s};
    // Four formats by six setups: 24 rounds, each in a fresh document and folder.
    for (const auto &[format, extension, start] : formats) {
        for (const QString &setup : setups) {
            SCOPED_TRACE((format + u", "_s + setup).toStdString());
            open(u"abc"_s);
            lq::AttributedString note(u"note "_s);
            lq::TextAttributes image;
            image.attachment = lq::TextAttachment{lq::test::pngBytes(Qt::red), u"red.png"_s, {}};
            note.append(u"\uFFFC"_s, image);
            document->textStorage().setAttributedString(note);
            ASSERT_TRUE(recording().addSlides(pdf));
            // A fresh folder per round, so the hidden-entry check below sees only this round's
            // files.
            QTemporaryDir place;
            const QString path = place.filePath(u"out."_s + extension);
            QString target = place.filePath(u"target"_s);
            if (setup == u"link") {
                writeContents(target, "old");
                QFile::link(target, path);
            } else if (setup == u"chain") {
                target = place.filePath(u"folder/target"_s);
                ASSERT_TRUE(QDir(place.path()).mkdir(u"folder"_s));
                writeContents(target, "old");
                // Relative links resolve from their own folder: out → hop → folder/target.
                QFile::link(u"folder/target"_s, place.filePath(u"hop"_s));
                QFile::link(u"hop"_s, path);
            } else if (setup == u"dangling") {
                // The target does not exist yet; the export must create it through the link.
                QFile::link(target, path);
            } else if (setup == u"loop") {
                // path and target point at each other, so neither resolves and the export fails.
                QFile::link(path, target);
                QFile::link(target, path);
            } else {
                // Without a link, the file written is the chosen path itself.
                target = path;
                writeContents(path, "old");
            }
            // Taken before the export and compared after it, to show the link itself is kept
            // (empty for a plain file).
            const QString linkTarget = QFileInfo(path).symLinkTarget();
            const bool fails = setup == u"loop" || setup.endsWith(u"fails");
            // The predicate receives each file operation's name and path. It fails any step on a
            // temporary path beside the destination, or a replace, move or exchange onto the
            // destination.
            lq::FailingFileOperations failing([&](const QString &operation, const QString &p) {
                if (setup == u"first step fails")
                    return lq::isTemporaryPathBeside(p, path);
                return setup == u"placing fails" && p == path &&
                       QStringList{u"replace"_s, u"move"_s, u"exchange"_s}.contains(operation);
            });
            // Installed only around the export and restored right after, so the test's own file
            // reads are unaffected.
            lq::FileOperations *previous = lq::FileOperations::setCurrent(&failing);
            const int alertsBefore = alerts.count();
            chooseInPanel(format, path);
            if (format == u"PDF")
                document->openExportSlidesDialog();
            else
                document->openExportTextDialog();
            lq::FileOperations::setCurrent(previous);

            EXPECT_EQ(QFileInfo(path).symLinkTarget(), linkTarget);
            const QString message =
                alerts.count() > alertsBefore ? alerts.last().request.messageText : QString();
            EXPECT_EQ(alerts.count(), alertsBefore + (fails ? 1 : 0)) << message.toStdString();
            if (fails) {
                // The message names the chosen path, e.g. "The file “…/out.txt” could not be …",
                // never the temporary file written beside it.
                EXPECT_TRUE(message.startsWith(u"The file “"_s + path + u"” could not be"_s))
                    << message.toStdString();
                EXPECT_FALSE(message.contains(u".tmp"_s)) << message.toStdString();
                EXPECT_TRUE(message.endsWith(u'.')) << message.toStdString();
                // A loop cannot be opened, so contents yields ""; a failed write leaves "old" in
                // place.
                EXPECT_EQ(contents(path), setup == u"loop" ? "" : "old");
            } else {
                // Expected starts: "note" for plain, "{\rtf1" for RTF, "%PDF" for PDF; RTFD is a
                // folder, so its TXT.rtf is read.
                EXPECT_TRUE(
                    contents(format == kRtfd ? target + u"/TXT.rtf"_s : target).startsWith(start));
            }
            // Nothing is left beside the chosen file or the one it leads to.
            for (const QString &folder : {place.path(), place.filePath(u"folder"_s)})
                EXPECT_EQ(QDir(folder).entryList({u".*"_s}, QDir::Hidden | QDir::AllEntries |
                                                                QDir::System |
                                                                QDir::NoDotAndDotDot),
                          QStringList());
        }
    }
}

// The first export is cancelled; each one after starts at zero.
TEST_F(ExportTest, TheMediaFormatsFollowTheRecordingAndTheChosenOneIsExportedOrCancelled)
{
    // Pop-up labels, compared with what the panel offered.
    const QString movie = u"QuickTime Movie (.mov)"_s;
    const QString audioMovie = u"QuickTime Movie - Audio Only (.mov)"_s;
    const struct
    {
        bool audio, video;
        QString format;
        QStringList offered;
        QStringList exported; // the export asked for, then its destination
    } cases[] = {
        {true, false, kAac, {audioMovie, kAac}, {u"m4a_export"_s, u"out.m4a"_s}},
        {true, false, kAac, {audioMovie, kAac}, {u"m4a_export"_s, u"out.m4a"_s}},
        {true, true, movie, {movie, audioMovie, kAac}, {u"mov_export"_s, u"out.mov"_s}},
        {false, true, audioMovie, {movie, audioMovie, kAac}, {u"mov_audio_export"_s, u"out.mov"_s}},
        {false, false, {}, {}, {}},
    };
    open(u"abc"_s);
    bool modalAtZero = false, cancel = true;
    QStringList exported;
    // Runs when the fake engine starts an export. The progress window must already be modal,
    // visible and at zero.
    engines.onExport = [&](lq::test::FakePlaySession &engine) {
        modalAtZero = QApplication::activeModalWidget() == &window() && window().isVisible() &&
                      window().exportingProgressIndicator()->value() == 0;
        exported =
            QStringList{engine.exports.back().type,
                        QDir(out.path()).relativeFilePath(engine.exports.back().destination)};
        // Moves the bar off zero, so the zero checked after the export shows the window was reset.
        window().setProgress(0.4);
        window().setTimeRemainingText(u"1 minute"_s);
        // std::exchange returns true once and leaves cancel false, so only the first export is
        // cancelled.
        if (!std::exchange(cancel, false))
            return;
        // The user's click, served by the engine's turn of the modal session.
        QTimer::singleShot(0, window().exportingButton(),
                           [&] { QTest::mouseClick(window().exportingButton(), Qt::LeftButton); });
        window().runModalSessionOnce();
        EXPECT_TRUE(engine.calls.contains(u"cancelExporting"_s));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        // Session 0's flags decide the formats: audio only offers the audio-only movie and AAC,
        // video offers all three, neither offers nothing.
        recording().session(0)->setHasAudio(c.audio);
        recording().session(0)->setHasVideo(c.video);
        const qsizetype panelsBefore = panels.shown().size();
        offered.clear();
        exported.clear();
        // No reply is queued when nothing should be offered; the check on panels.shown below
        // proves no panel appeared.
        if (!c.offered.isEmpty())
            chooseInPanel(c.format, out.filePath(u"out"_s));

        document->openExportMediaDialog();

        EXPECT_EQ(offered, c.offered);
        // The exporter appends the extension to the chosen "out", e.g. out.m4a for AAC.
        EXPECT_EQ(exported, c.exported);
        if (c.offered.isEmpty()) {
            EXPECT_EQ(panels.shown().size(), panelsBefore);
            EXPECT_TRUE(log.contains(
                u"Error - trying to export a file without audio or video. Cannot export."_s));
            continue;
        }
        expectDialogCleared();
        EXPECT_TRUE(modalAtZero);
        EXPECT_FALSE(window().isVisible());
        // Reset to zero even though the callback set 0.4.
        EXPECT_EQ(window().exportingProgressIndicator()->value(), 0);
    }
    // The first export consumed the cancel.
    EXPECT_FALSE(cancel);
}

TEST_F(ExportTest, PicturesOfTheTextExportDialogAndTheProgressWindow)
{
    open(u"abc"_s);
    // The real Qt panel replaces the scripted one for this test only; the scripted presenter is
    // restored after the dialog.
    lq::QtPanelPresenter qtPanels;
    lq::PanelPresenter *scripted = lq::PanelPresenter::setCurrent(&qtPanels);
    QImage dialogPicture;
    // Runs when the real file dialog is shown modally: it selects RTF, types a name without an
    // extension and clicks the accept button.
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        dialog->resize(640, 420);
        for (QComboBox *box : dialog->findChildren<QComboBox *>())
            if (box->findText(kRtf) >= 0)
                box->setCurrentIndex(box->findText(kRtf));
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog.
        dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(out.filePath(u"typed"_s));
        QCoreApplication::processEvents();
        dialogPicture = dialog->grab().toImage();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        for (QAbstractButton *button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                QTest::mouseClick(button, Qt::LeftButton);
    });
    document->openExportTextDialog();
    lq::PanelPresenter::setCurrent(scripted);

    // The .rtf extension comes from the format chosen in the dialog, not from the typed name.
    EXPECT_TRUE(QFile::exists(out.filePath(u"typed.rtf"_s)));
    window().setProgress(0.35);
    window().setTimeRemainingText(u"Less than 1 minute"_s);
    window().adjustSize();
    const QImage progressPicture = window().grab().toImage();
    // The pictures are saved beside the test executable.
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_TRUE(dialogPicture.save(folder + u"/export-text-dialog.png"_s));
    EXPECT_TRUE(progressPicture.save(folder + u"/export-progress-window.png"_s));
    // More than four colours means the grab is not blank.
    EXPECT_GT(lq::test::colourCount(dialogPicture), 4);
    EXPECT_GT(lq::test::colourCount(progressPicture), 4);
}

} // namespace
