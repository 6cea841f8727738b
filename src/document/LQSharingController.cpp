/*
 * Runs the sharing settings window, the share panel and the hand-off to the exporter, keeping the
 * settings in the standard user defaults under two keys: the default folder as an archived URL and
 * the author's name. Each run builds its widgets afresh through loadNib(). showPrefsWindow() first
 * records the stored values so that Cancel can write them back. openShareDialog() moves the
 * accessory with the include boxes into the file panel, and exportTo() reads those boxes before
 * m_views is reset. sharingPrefsView() detaches the middle band for the preferences, which own it
 * from then on.
 */
#include "document/LQSharingController.h"

#include "document/MyDocument.h"
#include "document/SharingViews.h"
#include "document/WebExportDestination.h"
#include "document/WrenTextView.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/CloseKeys.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/HelpBook.h"
#include "platform/ui/PanelPresenter.h"
#include "preferences/ArchivedValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Compared with the type button's current text; any other type is logged and nothing is exported.
const QString kHtmlType = QStringLiteral("HTML");
const QString kLocationKey = QLatin1String(LQSharingController::kDefaultShareLocationKey);
const QString kAuthorKey = QLatin1String(LQSharingController::kDefaultShareAuthorNameKey);

// Every setting read or written here goes through the standard defaults, so the preferences pane
// and the share panel see the same values.
lq::UserDefaults &defaults()
{
    return lq::UserDefaults::standard();
}

// The stored default folder; none when absent or unreadable (the setting is left as it is).
std::optional<QString> storedShareFolder()
{
    // An absent key and data that does not decode both give none; nothing is removed, so the
    // stored value stays for a later read.
    const std::optional<QUrl> folder =
        lq::ArchivedValues::decodeFolderURL(defaults().dataForKey(kLocationKey));
    if (!folder)
        return std::nullopt;
    return folder->toLocalFile();
}

} // namespace

LQSharingController::LQSharingController()
{
    // An empty exporter makes setExporter() install the note's own export, so m_exporter is never
    // empty after construction.
    setExporter({});
}

LQSharingController::~LQSharingController() = default;

LQSharingController &LQSharingController::sharedSharingController()
{
    // Made on first use and never deleted, so the reference stays valid for the rest of the
    // process.
    static LQSharingController *shared = new LQSharingController;
    return *shared;
}

void LQSharingController::setExporter(Exporter exporter)
{
    if (!exporter)
        exporter = [](MyDocument &note, const QString &folder, const QVariantMap &include,
                      lq::Error *error) { return note.exportToHTML(folder, include, error); };
    m_exporter = std::move(exporter);
}

void LQSharingController::showPrefsWindowIfNecessary()
{
    // Only presence is checked: a stored folder that no longer decodes still counts, and the panel
    // then simply opens without a starting directory.
    if (defaults().contains(kLocationKey) && defaults().contains(kAuthorKey))
        openShareDialog();
    else
        showPrefsWindow();
}

void LQSharingController::showPrefsWindow()
{
    // Invalid QVariants when a key is absent; cancelButtonPressed() writes these back, and writing
    // an invalid one removes the setting.
    m_beginningLocation = defaults().object(kLocationKey);
    m_beginningName = defaults().object(kAuthorKey);
    loadNib();
    // Save ends the run accepted; the panel follows once the window is gone.
    if (m_views->sharingWindow->exec() == QDialog::Accepted)
        openShareDialog();
}

void LQSharingController::openShareDialog()
{
    loadNib();
    SharingViews &views = *m_views;
    lq::FilePanel panel(lq::FilePanel::Kind::Save);
    panel.setCanCreateFolders(true);
    panel.setChoosesFolder(true);
    panel.setPrompt(tr("Share"));
    panel.setNameFieldLabel(tr("Share As:"));
    panel.setTitle(tr("Share for the Web"));
    markPossible(*views.includeAudioCheckbox, m_audioPossible);
    markPossible(*views.includeVideoCheckbox, m_videoPossible);
    markPossible(*views.includeSlidesCheckbox, m_slidesPossible);
    // The panel starts in the stored folder only while that folder still exists as a directory;
    // otherwise it keeps its own starting place.
    if (const std::optional<QString> folder = storedShareFolder();
        folder && QFileInfo(*folder).isDir())
        panel.setDirectory(*folder);
    // The panel owns the accessory from here; the boxes live as long as it does.
    panel.setAccessoryView(std::move(views.shareAccessoryView));
    // Gives the chosen path, or none when the panel is cancelled. exportTo() reads the include
    // boxes through m_views, so it has to run before the reset below.
    if (const std::optional<QString> chosen = lq::PanelPresenter::current().runModal(panel))
        exportTo(*chosen);
    // The rest of the widgets go; the panel takes the accessory with it.
    m_views.reset();
}

void LQSharingController::exportTo(const QString &folder)
{
    const SharingViews &views = *m_views;
    QVariantMap include;
    // Each box's ticked state goes into include as a bool under its key, for the exporter to read.
    setInclude(*views.includeAudioCheckbox, QStringLiteral("htmlIncludesAudio"), include);
    setInclude(*views.includeVideoCheckbox, QStringLiteral("htmlIncludesVideo"), include);
    setInclude(*views.includeSlidesCheckbox, QStringLiteral("htmlIncludesSlides"), include);
    setInclude(*views.includeOriginalCheckbox, QStringLiteral("htmlIncludesOriginal"), include);
    const QString type = views.typeButton->currentText();
    if (type != kHtmlType) {
        lq::log(
            QStringLiteral("Program error, cannot export to %1, invalid file type\n").arg(type));
        return;
    }
    // Nothing is exported when no note is set.
    if (!m_currentDoc)
        return;
    const WebExportDestination destination(folder);
    // A non-empty refusal means this folder may not take this note's export; it is shown to the
    // user and nothing is written.
    if (const QString refusal = destination.refusal(*m_currentDoc); !refusal.isEmpty()) {
        tell(refusal);
        return;
    }
    if (destination.holdsSomethingElse() && !confirmReplacing(folder))
        return;
    lq::Error error;
    // An exporter that fails but leaves the error null is passed over silently.
    if (!m_exporter(*m_currentDoc, folder, include, &error) && !error.isNull())
        tell(error.localizedDescription());
}

bool LQSharingController::confirmReplacing(const QString &folder) const
{
    // cleanPath drops a trailing separator, so "/tmp/Share/" gives the name "Share" and the parent
    // "/tmp" for the two texts below.
    const QFileInfo item(QDir::cleanPath(folder));
    lq::AlertRequest question;
    question.messageText =
        tr("“%1” already exists. Do you want to replace it?").arg(item.fileName());
    question.informativeText =
        tr("“%1” in “%2” is not a note shared earlier. Replacing it deletes everything it holds.")
            .arg(item.fileName(), QDir::toNativeSeparators(item.absolutePath()));
    question.buttons = {tr("Cancel"), tr("Replace")};
    // Index 1 is Replace; Cancel, or any other answer, keeps the folder as it is.
    return lq::AlertPresenter::current().runModal(question).buttonIndex == 1;
}

void LQSharingController::tell(const QString &message) const
{
    lq::AlertRequest alert;
    alert.messageText = message;
    alert.style = lq::AlertRequest::Style::Warning;
    // With a text view the warning is a sheet on the note's window whose answer is ignored;
    // without one it runs as an application-modal alert.
    WrenTextView *textView = m_currentDoc->textView();
    if (textView)
        lq::AlertPresenter::current().beginSheet(alert, textView->window(),
                                                 [](const lq::AlertResponse &) {});
    else
        lq::AlertPresenter::current().runModal(alert);
}

std::unique_ptr<QWidget> LQSharingController::sharingPrefsView()
{
    loadNib();
    // The unique_ptr takes the band, and unparenting it keeps the window from deleting it when the
    // views go; the caller owns it from here.
    std::unique_ptr<QWidget> pane(m_views->middleSectionView);
    pane->setParent(nullptr);
    return pane;
}

void LQSharingController::loadNib()
{
    // Replacing the views destroys any earlier widgets together with their connections, so each
    // run starts from the stored defaults.
    m_views = std::make_unique<SharingViews>();
    SharingViews &views = *m_views;
    connect(views.browseButton, &QPushButton::clicked, this,
            &LQSharingController::browseButtonPressed);
    connect(views.clearButton, &QPushButton::clicked, this,
            &LQSharingController::clearButtonPressed);
    connect(views.needsToBeBlueButton, &QPushButton::clicked, this,
            &LQSharingController::saveButtonPressed);
    connect(views.cancelButton, &QPushButton::clicked, this,
            &LQSharingController::cancelButtonPressed);
    // Escape and Ctrl+W answer as Cancel does; closing the window only ends its run.
    lq::CloseKeys::install(*views.sharingWindow, [this] { cancelButtonPressed(); });
    connect(views.learnDropboxButton, &QPushButton::clicked, this,
            &LQSharingController::learnDropboxPressed);
    connect(views.includeAudioCheckbox, &QCheckBox::clicked, this,
            &LQSharingController::includeAudioCheckboxPressed);
    // The name is stored on every edit. An emptied field removes the key, so the next share shows
    // the settings window again.
    connect(views.authorNameField, &QLineEdit::textEdited, this, [](const QString &name) {
        if (name.isEmpty())
            defaults().removeObject(kAuthorKey);
        else
            defaults().setString(kAuthorKey, name);
    });
    loadUnboundDefaults();
}

void LQSharingController::loadUnboundDefaults()
{
    // An absent or undecodable folder leaves the path control empty.
    if (const std::optional<QString> folder = storedShareFolder())
        m_views->sharePathControl->setText(QDir::toNativeSeparators(*folder));
    m_views->authorNameField->setText(defaults().stringForKey(kAuthorKey));
}

void LQSharingController::browseButtonPressed()
{
    lq::FilePanel panel(lq::FilePanel::Kind::Open);
    panel.setChoosesFolder(true);
    panel.setCanCreateFolders(true);
    panel.setMessage(tr("Select the directory you would like to share notes by default"));
    panel.setNameFieldLabel(tr("Directory:"));
    panel.setPrompt(tr("Choose"));
    panel.setTitle(tr("Default Share Location"));
    const std::optional<QString> folder = lq::PanelPresenter::current().runModal(panel);
    if (!folder)
        return;
    // Stored in the archived form that storedShareFolder() decodes; a cancelled picker leaves the
    // setting unchanged.
    defaults().setObject(kLocationKey,
                         lq::ArchivedValues::encodeFolderURL(QUrl::fromLocalFile(*folder)));
    m_views->sharePathControl->setText(QDir::toNativeSeparators(*folder));
}

void LQSharingController::clearButtonPressed()
{
    // With the key gone, showPrefsWindowIfNecessary() opens the settings window before the next
    // share.
    defaults().removeObject(kLocationKey);
    m_views->sharePathControl->clear();
}

void LQSharingController::saveButtonPressed()
{
    // Ends the window's exec() as Accepted, which makes showPrefsWindow() go on to the share
    // panel.
    stopModal(QDialog::Accepted);
}

void LQSharingController::cancelButtonPressed()
{
    // An invalid beginning value removes the setting.
    defaults().setObject(kLocationKey, m_beginningLocation);
    defaults().setObject(kAuthorKey, m_beginningName);
    // The recorded values belong to one run of the window; showPrefsWindow() records them again
    // before the next one.
    m_beginningLocation.clear();
    m_beginningName.clear();
    stopModal(QDialog::Rejected);
}

void LQSharingController::learnDropboxPressed()
{
    // The settings window stays with what was typed there, for Save or Cancel after reading.
    lq::HelpBook::current().openPage(QStringLiteral("sharing.html#dropbox"));
}

void LQSharingController::includeAudioCheckboxPressed()
{
    // Video depends on audio: unticking audio also unticks and disables video, while ticking it
    // again only re-enables video when the note has some, leaving it unticked.
    QCheckBox &video = *m_views->includeVideoCheckbox;
    if (m_views->includeAudioCheckbox->isChecked()) {
        video.setEnabled(m_videoPossible);
    } else {
        video.setChecked(false);
        video.setEnabled(false);
    }
}

void LQSharingController::markPossible(QCheckBox &box, bool possible)
{
    box.setChecked(possible);
    box.setEnabled(possible);
}

void LQSharingController::setInclude(const QCheckBox &box, const QString &key, QVariantMap &include)
{
    // insert overwrites a key that is already present, so each option appears once.
    include.insert(key, box.isChecked());
}

void LQSharingController::stopModal(int result)
{
    // Ends the modal run that showPrefsWindow() started, with result as its return value.
    m_views->sharingWindow->done(result);
}
