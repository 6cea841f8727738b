/*
 * Stands in as a document for a file opened for import. Reading only records the path, and saving
 * always fails. showWindow asks, in a non-modal window, whether the file goes into one of the open
 * notes or into a new one, and restores the kind chosen last time from the user defaults. Every
 * way out (OK, Cancel, Escape, a closed note, no open notes) ends in closeAfterDelay, which hides
 * the window and hands this proxy back to the controller to close.
 */
#include "app/ImportProxy.h"

#include "app/LumaDocumentController.h"
#include "document/DocumentWindowController.h"
#include "document/MyDocument.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Room in a title bar for the window's icon and buttons, in lines of the title's font.
constexpr int kTitleBarControlLines = 8;

// The window becomes wide enough for the window manager to show its whole title (in a bold
// font no smaller than its own, as title bars use), as far as the screen allows.
void widenForTitle(QWidget &window)
{
    QFont titleFont = window.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // For example, a title 300 pixels wide in a font 16 pixels high asks for 300 + 8 × 16 = 428
    // pixels. That is cut to the screen's available width but never set below what the layout
    // itself needs.
    int wanted =
        metrics.horizontalAdvance(window.windowTitle()) + kTitleBarControlLines * metrics.height();
    if (const QScreen *screen = window.screen())
        wanted = std::min(wanted, screen->availableGeometry().width());
    window.setMinimumWidth(std::max(wanted, window.minimumSizeHint().width()));
}

} // namespace

ImportProxy::ImportProxy(LumaDocumentController &controller, QObject *parent)
    : lq::Document(parent), m_controller(controller)
{}

ImportProxy::~ImportProxy() = default;

bool ImportProxy::readFromUrl(const QString &path, lq::Error *)
{
    // Nothing is read: the path is all the import window needs, and true lets the document open.
    m_importUrl = path;
    return true;
}

lq::Document::Writing ImportProxy::beginWriting(const QString &, lq::SaveOperation,
                                                lq::Error *error)
{
    lq::setError(error, lq::Error(QStringLiteral("import"), -1,
                                  tr("A file being imported cannot be saved.")));
    return {};
}

void ImportProxy::buildWindow()
{
    m_importWindow = std::make_unique<QDialog>();
    m_importWindow->setModal(false);
    auto *column = new QVBoxLayout(m_importWindow.get());
    m_questionTextField = new QLabel(tr("Which note should receive "));
    m_questionTextField->setWordWrap(true);
    column->addWidget(m_questionTextField);

    auto *choices = new QGridLayout;
    auto *openNote = new QRadioButton(tr("An open note:"));
    auto *newNote = new QRadioButton(tr("A new note"));
    m_documentButton = new QComboBox;
    // The group is owned by the dialog and maps the two radio buttons to kOpenNote and kNewNote,
    // the ids that choiceChanged stores and showWindow restores.
    m_choice = new QButtonGroup(m_importWindow.get());
    m_choice->addButton(openNote, kOpenNote);
    m_choice->addButton(newNote, kNewNote);
    openNote->setChecked(true);
    choices->addWidget(openNote, 0, 0);
    choices->addWidget(m_documentButton, 0, 1);
    choices->addWidget(newNote, 1, 0);
    column->addLayout(choices);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    column->addWidget(buttons);
    connect(m_choice, &QButtonGroup::idClicked, this, &ImportProxy::choiceChanged);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &ImportProxy::okClicked);
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &ImportProxy::cancelClicked);
    // Escape or the window's close button cancel.
    connect(m_importWindow.get(), &QDialog::rejected, this, &ImportProxy::cancelClicked);
}

void ImportProxy::showWindow()
{
    if (m_importUrl.isEmpty())
        return;
    buildWindow();
    const QString name = QFileInfo(m_importUrl).fileName();
    m_questionTextField->setText(m_questionTextField->text() + tr("%1?").arg(name));
    m_importWindow->setWindowTitle(tr("Importing %1").arg(name));
    widenForTitle(*m_importWindow);
    // m_listedNotes follows the combo box's item order, so the index chosen there finds its note
    // in okClicked.
    m_listedNotes.clear();
    for (MyDocument *note : m_controller.notes()) {
        m_documentButton->addItem(note->displayName());
        m_listedNotes.emplace_back(note);
    }

    // With no open note there is nothing to choose: the file goes straight into a new note and the
    // window is never shown.
    if (m_documentButton->count() == 0) {
        addToDoc(nullptr);
        return;
    }
    const lq::UserDefaults &defaults = lq::UserDefaults::standard();
    // A stored value is applied only when it is the id of one of the two buttons. choiceChanged
    // then sets the combo box's state to match.
    if (defaults.contains(QLatin1String(kImportTypeKey))) {
        const int stored = static_cast<int>(defaults.integerForKey(QLatin1String(kImportTypeKey)));
        if (QAbstractButton *cell = m_choice->button(stored)) {
            cell->setChecked(true);
            choiceChanged();
        }
    }
    m_importWindow->show();
    m_importWindow->raise();
    m_importWindow->activateWindow();
}

void ImportProxy::choiceChanged()
{
    // The combo box matters only for an open note, so it is disabled for a new one, and the kind
    // is remembered for the next import.
    const bool openNote = m_choice->checkedId() == kOpenNote;
    m_documentButton->setEnabled(openNote);
    lq::UserDefaults::standard().setInteger(QLatin1String(kImportTypeKey),
                                            openNote ? kOpenNote : kNewNote);
}

void ImportProxy::okClicked()
{
    if (m_choice->checkedId() != kOpenNote) {
        addToDoc(nullptr);
        return;
    }
    // With no current item the index is -1, which as size_t is past the end and so falls to the
    // null case.
    const auto chosen = size_t(m_documentButton->currentIndex());
    // Null once the chosen note has closed.
    MyDocument *note = chosen < m_listedNotes.size() ? m_listedNotes[chosen].data() : nullptr;
    if (note) {
        addToDoc(note);
        return;
    }
    const QString title = m_documentButton->currentText();
    lq::AlertRequest alert;
    alert.messageText = tr("Error");
    alert.informativeText = tr("The document %1 is no longer open").arg(title);
    lq::AlertPresenter::current().runModal(alert);
    closeAfterDelay();
}

void ImportProxy::cancelClicked()
{
    closeAfterDelay();
}

void ImportProxy::addToDoc(MyDocument *note)
{
    // Null asks for a new note: an untitled document is opened to receive the file.
    if (!note)
        note = m_controller.openUntitledDocumentAndDisplay(true);
    // Without a note or its window controller there is nowhere to add the path, so the import is
    // only logged and the proxy still closes.
    if (!note || !note->windowController()) {
        lq::log(
            QStringLiteral("Error: could not make a note to import %1 into.\n").arg(m_importUrl));
        closeAfterDelay();
        return;
    }
    note->windowController()->addPath(m_importUrl);
    closeAfterDelay();
}

void ImportProxy::closeAfterDelay()
{
    if (m_importWindow) {
        // Hidden without another rejected signal.
        m_importWindow->disconnect(this);
        m_importWindow->hide();
    }
    // Every path out of the import ends here, so the controller always gets this proxy back to
    // close.
    m_controller.closeDocumentLater(this);
}
