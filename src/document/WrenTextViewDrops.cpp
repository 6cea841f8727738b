// The notes text view: copy and paste data, dragging text, and dropped files.

#include "document/PackageMember.h"
#include "document/WrenTextView.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/text/TextArchive.h"
#include "platform/text/TextStorage.h"
#include "platform/ui/AlertPresenter.h"
#include "shared/FileKinds.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

using lq::AttributedString;
using lq::TextRange;

namespace {

// This private format carries the selection's attributed text, and pasting or dropping prefers it
// over plain text.
const QString kTextMimeType = QStringLiteral("application/x-lumaquill-text");
const QString kUnnamedImage = QStringLiteral("pasted graphic.tiff");
// U+FFFC, the object replacement character, stands for an attachment in the text.
constexpr QChar kAttachmentCharacter(0xFFFC);

// The drag carries file names: URLs, all of local files (an empty list counts).
bool carriesFileNames(const QMimeData *source)
{
    // A single non-local URL makes the whole drag ordinary data; an empty URL list passes all_of,
    // so dropFiles reports that no files were found.
    if (!source->hasUrls())
        return false;
    const QList<QUrl> urls = source->urls();
    return std::all_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

AttributedString WrenTextView::attachmentText(TextRange range, QByteArray bytes,
                                              const QString &fileName) const
{
    // The attachment gets the attributes that new text would take at range; an empty fileName
    // falls back to kUnnamedImage.
    lq::TextAttributes attributes = attributesForNewText(range);
    attributes.attachment =
        lq::TextAttachment{std::move(bytes), fileName.isEmpty() ? kUnnamedImage : fileName, {}};
    return AttributedString(QString(kAttachmentCharacter), attributes);
}

// Image data without a file: kept as TIFF when Qt can write it, else as PNG.
AttributedString WrenTextView::pastedImageText(TextRange range, const QImage &image) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Checked on each call, so the name's extension matches the format the bytes were actually
    // written in.
    const bool tiff = QImageWriter::supportedImageFormats().contains("tiff");
    image.save(&buffer, tiff ? "TIFF" : "PNG");
    return attachmentText(range, bytes,
                          tiff ? kUnnamedImage : QStringLiteral("pasted graphic.png"));
}

QMimeData *WrenTextView::createMimeDataFromSelection() const
{
    QMimeData *data = QTextEdit::createMimeDataFromSelection();
    // The private format is added beside QTextEdit's own formats, so other programs still get Qt's
    // data while this view keeps the attributes.
    data->setData(kTextMimeType, lq::archivedText(m_storage.attributedSubstring(selectedRange())));
    return data;
}

bool WrenTextView::canInsertFromMimeData(const QMimeData *source) const
{
    // Images are accepted explicitly so that insertFromMimeData can turn them into attachments.
    return source->hasFormat(kTextMimeType) || source->hasImage() ||
           QTextEdit::canInsertFromMimeData(source);
}

void WrenTextView::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly())
        return;
    const TextRange selection = selectedRange();
    // If the private data fails to unarchive, it falls through to plain text and then to an image;
    // data with neither inserts nothing.
    if (source->hasFormat(kTextMimeType)) {
        if (std::optional<AttributedString> text =
                lq::unarchivedText(source->data(kTextMimeType))) {
            applyUserEdit(selection, *text);
            return;
        }
    }
    // Plain text takes the attributes around it, as typing does.
    if (source->hasText())
        applyUserEdit(selection, source->text());
    else if (source->hasImage())
        applyUserEdit(selection,
                      pastedImageText(selection, qvariant_cast<QImage>(source->imageData())));
}

void WrenTextView::mousePressEvent(QMouseEvent *event)
{
    // A press inside the selection may start a drag of it, which this view runs itself so that
    // moving the text out goes through the editing path.
    const TextRange selection = selectedRange();
    const qsizetype position = cursorForPosition(event->position().toPoint()).position();
    // A plain left press inside a non-empty selection only records the point and is swallowed, so
    // Qt neither moves the caret nor starts its own drag.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        selection.length > 0 && selection.contains(position)) {
        m_dragStart = event->position().toPoint();
        event->accept();
        return;
    }
    m_dragStart.reset();
    QTextEdit::mousePressEvent(event);
}

void WrenTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStart) {
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    // The drag starts once the pointer travels startDragDistance in Manhattan length: with a
    // distance of 10, a move of 6 right and 4 down starts it. Until then, moves are swallowed.
    if ((event->position().toPoint() - *m_dragStart).manhattanLength() >=
        QApplication::startDragDistance()) {
        m_dragStart.reset();
        startDragOfSelection();
    }
    event->accept();
}

void WrenTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStart) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    m_dragStart.reset();
    // A press and release without a drag places the caret where the button was released.
    setTextCursor(cursorForPosition(event->position().toPoint()));
    event->accept();
}

void WrenTextView::startDragOfSelection()
{
    const TextRange selection = selectedRange();
    auto *drag = new QDrag(this);
    QMimeData *data = createMimeDataFromSelection();
    // m_ownDrag lets dropEvent recognise a drop of this very drag; a read-only view offers only
    // copying.
    m_ownDrag = data;
    drag->setMimeData(data);
    const Qt::DropActions actions =
        isReadOnly() ? Qt::CopyAction : Qt::DropActions(Qt::CopyAction | Qt::MoveAction);
    // exec blocks until the drop, and a drop back into this view runs dropEvent before exec
    // returns.
    const Qt::DropAction action = drag->exec(actions, Qt::MoveAction);
    const QObject *target = drag->target();
    // A move into this view was made by its drop; a move elsewhere removes the text here.
    if (action == Qt::MoveAction && target != this && target != viewport() &&
        selectedRange() == selection)
        applyUserEdit(selection, QString());
}

void WrenTextView::dragEnterEvent(QDragEnterEvent *event)
{
    // File drops are accepted as copies even in a read-only view, because slides and media go to
    // the controller rather than into the text.
    if (carriesFileNames(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void WrenTextView::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt's handling runs first so its drop caret follows the pointer; for files, the decision is
    // then overridden with Copy.
    QTextEdit::dragMoveEvent(event);
    if (carriesFileNames(event->mimeData()) && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void WrenTextView::dropEvent(QDropEvent *event)
{
    // Qt's drop caret goes away as when the drag leaves.
    QDragLeaveEvent leave;
    // The drag-leave handling is run by hand, with a dummy event, before the drop is handled.
    QTextEdit::dragLeaveEvent(&leave);
    const QMimeData *source = event->mimeData();
    const qsizetype position = cursorForPosition(event->position().toPoint()).position();
    bool done = false;
    // Files come first, so they are handled even when read-only; a read-only view refuses anything
    // else.
    if (carriesFileNames(source)) {
        done = dropFiles(source, position);
    } else if (isReadOnly()) {
        done = false;
    } else if (event->dropAction() == Qt::MoveAction && m_ownDrag && source == m_ownDrag) {
        done = moveSelectedText(position);
    } else {
        // The selection collapses to the drop point, so the data is inserted there and does not
        // replace the selection.
        setSelectedRange({position, 0});
        insertFromMimeData(source);
        done = true;
    }
    if (done)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool WrenTextView::dropFiles(const QMimeData *source, qsizetype position)
{
    const QList<QUrl> urls = source->urls();
    // Exactly one file is accepted; zero or several raise a modal alert and refuse the drop.
    if (urls.size() != 1) {
        lq::AlertRequest alert;
        alert.messageText = urls.isEmpty()
                                ? QStringLiteral("Error - no files found")
                                : QStringLiteral("Error - Luma Quill can only accept 1 slides or "
                                                 "media file, but received %1 files")
                                      .arg(urls.size());
        lq::AlertPresenter::current().runModal(alert);
        return false;
    }
    const QString path = urls.front().toLocalFile();
    // Without a controller, a slides or media file goes on to the picture path below.
    if (m_controller && (isSlidesFile(path) || isQTFile(path))) {
        m_controller->addPath(path);
        return true;
    }
    if (isReadOnly())
        return false;
    // Read first: a pipe or a huge file is refused before a reader looks for a picture in it.
    lq::Error error;
    // The read is capped at the picture member's maximum size, and symbolic links are followed.
    std::optional<QByteArray> bytes = lq::readRegularFile(path, PackageMember::kPicture.maxSize,
                                                          lq::LinkHandling::Follow, &error);
    if (!bytes) {
        lq::log(QStringLiteral("Could not read the dropped file: %1")
                    .arg(error.localizedDescription()));
        return false;
    }
    QBuffer picture(&*bytes);
    // A file that is not a readable image is refused quietly, with neither a log line nor an
    // alert.
    if (!QImageReader(&picture).canRead())
        return false;
    const TextRange at{position, 0};
    return applyUserEdit(at, attachmentText(at, *bytes, QFileInfo(path).fileName()));
}
