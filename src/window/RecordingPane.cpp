/*
 * Builds the Recording preferences pane as one grid of three stored check boxes and four pop-ups,
 * for the microphone, audio quality, camera and video quality. Each pop-up is a PopUp record of
 * PrefsController member pointers plus a defaults key and a notification name, kept in m_popUps at
 * a fixed slot. fill copies the preferences' list and selection into a pop-up when it is built and
 * each time its change signal fires, and popUpPressed stores what the user activates. setupOptions
 * loads the boxes, and updateRecordingView then enables the rows from the call recorder box.
 */
#include "window/RecordingPane.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "preferences/PrefsController.h"
#include "window/SettingCheckBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace {

// Width of the empty first column, which indents the pop-up rows under the check boxes that span
// all three columns; half of it, 10 pixels, is the gap above the call recorder box.
constexpr int kIndent = 20;
// Device names can be long; the pane keeps its width and the pop-up list shows them whole.
constexpr int kPopUpCharacters = 30;

} // namespace

// Rows are appended at rowCount in call order: audio box at row 0, microphone at 1, audio quality
// at 2, video box at 3, camera at 4, video quality at 5. Slots 0 to 3 must stay distinct and below
// m_popUps' four entries, since the lambdas index it by slot.
RecordingPane::RecordingPane(PrefsController &prefs, QWidget *parent)
    : QWidget(parent)
    , m_prefs(prefs)
    , m_recordAudioCheckbox(new SettingCheckBox(tr("Record &audio"), {"recordAudio", true}))
    , m_recordVideoCheckbox(new SettingCheckBox(tr("Record &video"), {"recordVideo", false}))
    , m_useCallRecorderCheckbox(
          new SettingCheckBox(tr("Use Call &Recorder for Skype calls"), {"useCallRecorder", false}))
{
    m_useCallRecorderCheckbox->setToolTip(
        tr("Call Recorder for Skype is not available on Linux, so this option cannot be turned "
           "on."));
    // clicked fires only for the user's clicks, not for a checked state set in code, which is why
    // setupOptions calls updateRecordingView itself after loading.
    connect(m_useCallRecorderCheckbox, &QCheckBox::clicked, this,
            &RecordingPane::updateRecordingView);

    auto *grid = new QGridLayout(this);
    grid->setColumnMinimumWidth(0, kIndent);
    grid->setColumnStretch(2, 1);
    grid->addWidget(m_recordAudioCheckbox, 0, 0, 1, 3);
    // The braces fill PopUp's fields in declaration order, from view through notification; view is
    // null here and made by addPopUpRow, and title stays defaulted.
    addPopUpRow(*grid, tr("&Microphone:"), tr("No microphone found"),
                {nullptr, &PrefsController::audioDeviceNames,
                 &PrefsController::selectedAudioDeviceName, &PrefsController::audioDevices,
                 &PrefsController::setSelectedAudioDeviceName,
                 &PrefsController::audioDevicesChanged, "audioDevice",
                 PrefsController::kAudioDeviceChangedNotification},
                0);
    addPopUpRow(*grid, tr("&Quality:"), QString(),
                {nullptr, &PrefsController::audioQualityNames,
                 &PrefsController::selectedAudioQualityName, &PrefsController::audioQualities,
                 &PrefsController::setSelectedAudioQualityName,
                 &PrefsController::audioQualitiesChanged, "audioQuality",
                 PrefsController::kAudioQualityChangedNotification},
                1);
    grid->addWidget(m_recordVideoCheckbox, grid->rowCount(), 0, 1, 3);
    addPopUpRow(*grid, tr("&Camera:"), tr("No camera found"),
                {nullptr, &PrefsController::videoDeviceNames,
                 &PrefsController::selectedVideoDeviceName, &PrefsController::videoDevices,
                 &PrefsController::setSelectedVideoDeviceName,
                 &PrefsController::videoDevicesChanged, "videoDevice",
                 PrefsController::kVideoDeviceChangedNotification},
                2);
    addPopUpRow(*grid, tr("Qualit&y:"), QString(),
                {nullptr, &PrefsController::videoQualityNames,
                 &PrefsController::selectedVideoQualityName, &PrefsController::videoQualities,
                 &PrefsController::setSelectedVideoQualityName,
                 &PrefsController::videoQualitiesChanged, "videoQuality",
                 PrefsController::kVideoQualityChangedNotification},
                3);
    grid->setRowMinimumHeight(grid->rowCount(), kIndent / 2);
    grid->addWidget(m_useCallRecorderCheckbox, grid->rowCount(), 0, 1, 3);
    grid->setRowStretch(grid->rowCount(), 1);

    // Must follow every addPopUpRow, because updateRecordingView dereferences view and title in
    // all four slots, which are null until their rows are built.
    setupOptions();
}

// popUp arrives with view and title null; both are made here, and the finished record is copied
// into m_popUps[slot]. The connected lambdas capture only the slot and read m_popUps when they
// run.
void RecordingPane::addPopUpRow(QGridLayout &grid, const QString &label, const QString &placeholder,
                                PopUp popUp, std::size_t slot)
{
    popUp.view = new QComboBox;
    popUp.view->setPlaceholderText(placeholder); // shown while the list is empty
    popUp.view->setObjectName(popUp.key + QStringLiteral("PopUp"));
    popUp.view->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    popUp.view->setMinimumContentsLength(kPopUpCharacters);
    popUp.title = new QLabel(label);
    popUp.title->setBuddy(popUp.view);
    popUp.title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int row = grid.rowCount();
    grid.addWidget(popUp.title, row, 1);
    grid.addWidget(popUp.view, row, 2);
    m_popUps[slot] = popUp;
    // Activated: the user's choice only, so that the program's refills store nothing.
    connect(popUp.view, &QComboBox::activated, this,
            [this, slot](int index) { popUpPressed(m_popUps[slot], index); });
    connect(&m_prefs, popUp.listChanged, this, [this, slot] { fill(m_popUps[slot]); });
    fill(popUp);
}

// Rebuilds the items only when they differ from the preferences' names, then selects the stored
// name. With names {"A", "B"} and "B" selected, index 1 is chosen; a missing name gives indexOf
// -1, so nothing is selected, or the placeholder shows when the list is empty.
void RecordingPane::fill(const PopUp &popUp)
{
    const QStringList names = (m_prefs.*popUp.names)();
    QStringList shown;
    for (int i = 0; i < popUp.view->count(); ++i)
        shown.append(popUp.view->itemText(i));
    if (shown != names) {
        popUp.view->clear();
        popUp.view->addItems(names);
    }
    popUp.view->setCurrentIndex(names.indexOf((m_prefs.*popUp.selectedName)()));
}

// Looks the chosen name up in the preferences' name-to-id map, stores the id under the pop-up's
// key, sets the name as selected and only then posts the notification with the preferences as
// sender, so whatever it reaches finds both changed.
void RecordingPane::popUpPressed(const PopUp &popUp, int index)
{
    const QString name = popUp.view->itemText(index);
    const QMap<QString, QString> ids = (m_prefs.*popUp.ids)();
    // A name the lists no longer hold would store nothing as the id.
    if (!ids.contains(name))
        return;
    lq::UserDefaults::standard().setString(popUp.key, ids.value(name));
    (m_prefs.*popUp.setSelectedName)(name);
    lq::NotificationCenter::defaultCenter().post(popUp.notification, &m_prefs);
}

void RecordingPane::setupOptions()
{
    for (SettingCheckBox *box :
         {m_recordAudioCheckbox, m_recordVideoCheckbox, m_useCallRecorderCheckbox})
        box->load();
    updateRecordingView();
}

void RecordingPane::updateRecordingView()
{
    const bool callRecorder = m_useCallRecorderCheckbox->isChecked();
    // No such add-on exists here: the box only turns off a setting an earlier version stored.
    m_useCallRecorderCheckbox->setEnabled(callRecorder);
    const bool enabled = !callRecorder;
    m_recordAudioCheckbox->setEnabled(enabled);
    m_recordVideoCheckbox->setEnabled(enabled);
    for (const PopUp &popUp : m_popUps) {
        popUp.view->setEnabled(enabled);
        popUp.title->setEnabled(enabled);
    }
}
