/*
 * Tests the preferences window through the PreferencesTest fixture: each test opens a pane, works
 * its controls as a user would with clicks, ticks, typed text and keys, and checks what lands in
 * the stored defaults, which notifications were posted and what the preferences object reports.
 * Many then call restart() and check the stored values and controls again. The tests cover the
 * recording pane's devices and qualities, the playback pane's boost and times read in the user's
 * locale, the saving pane's file name format and folder, the general pane's options, font and
 * updates, and how panes and the keyboard move through the window.
 */
#include "PreferencesFixture.h"
#include "preferences/ArchivedValues.h"
#include "support/ScopedDefaultLocale.h"
#include "support/ScriptedPanelPresenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolTip>

#include <functional>

namespace lq::test {
namespace {

using namespace Qt::StringLiterals;

// The pop-up's item texts in order; an empty pop-up gives an empty list.
QStringList items(const QComboBox *popUp)
{
    QStringList shown;
    for (int i = 0; i < popUp->count(); ++i)
        shown.append(popUp->itemText(i));
    return shown;
}

TEST_F(PreferencesTest, TheCallRecorderIsOffAndOnlyASettingOfAnEarlierVersionCanBeTurnedOff)
{
    // The controls the call recorder stands in for: all enabled while it is off, none while it is
    // on.
    const QStringList replaced = {u"recordAudio"_s,      u"recordVideo"_s,
                                  u"audioDevicePopUp"_s, u"audioQualityPopUp"_s,
                                  u"videoDevicePopUp"_s, u"videoQualityPopUp"_s};
    // Names come back in the order of replaced, so equality with replaced means every one is
    // enabled.
    const auto enabledControls = [&] {
        QStringList enabled;
        for (const QString &name : replaced)
            if (find<QWidget>(name)->isEnabled())
                enabled.append(name);
        return enabled;
    };
    openPane(u"recordingToolbarItem"_s);
    auto *box = find<QCheckBox>(u"useCallRecorder"_s);
    EXPECT_FALSE(box->isEnabled());
    // A tooltip request at a point inside the box, as a hover would send.
    QHelpEvent hover(QEvent::ToolTip, QPoint(6, 6), box->mapToGlobal(QPoint(6, 6)));
    QApplication::sendEvent(box, &hover);
    EXPECT_EQ(QToolTip::text(), u"Call Recorder for Skype is not available on Linux, so this "
                                "option cannot be turned on."_s);
    // A click on the disabled box changes nothing and stores nothing; audio recording stays on.
    tick(box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(enabledControls(), replaced);
    EXPECT_FALSE(defaults->contains(u"useCallRecorder"_s));
    EXPECT_TRUE(prefs->shouldRecordAudio());

    // A value stored directly in the defaults; after restart the box shows it ticked and all six
    // controls are disabled.
    defaults->setBool(u"useCallRecorder"_s, true);
    restart();
    EXPECT_TRUE(find<QCheckBox>(u"useCallRecorder"_s)->isChecked());
    EXPECT_EQ(enabledControls(), QStringList());

    openPane(u"recordingToolbarItem"_s);
    // While on, the box takes the click that turns it off; once off it is disabled again, so it
    // cannot be turned back on.
    tick(find<QCheckBox>(u"useCallRecorder"_s));
    EXPECT_EQ(enabledControls(), replaced);
    EXPECT_FALSE(defaults->boolForKey(u"useCallRecorder"_s));
    EXPECT_FALSE(find<QCheckBox>(u"useCallRecorder"_s)->isEnabled());
}

TEST_F(PreferencesTest, APopUpChoiceStoresTheIdSelectsTheNameAndTellsObservers)
{
    // The user picks each pop-up's last item with the End key.
    const struct
    {
        QString popUp;
        QString key;
        QString id;
        std::function<QString()> selected;
        QString notification;
    } cases[] = {
        {u"audioQualityPopUp"_s, u"audioQuality"_s, u"lossless"_s,
         [&] { return prefs->selectedAudioQualityName(); }, u"audio_quality_changed"_s},
        {u"videoQualityPopUp"_s, u"videoQuality"_s, u"hd"_s,
         [&] { return prefs->selectedVideoQualityName(); }, u"video_quality_changed"_s},
        // A camera without 1280x720: the HD row goes, the stored "hd" stays.
        {u"videoDevicePopUp"_s, u"videoDevice"_s, u"cam-sd"_s,
         [&] { return prefs->selectedVideoDeviceName(); }, u"video_device_changed"_s},
        {u"audioDevicePopUp"_s, u"audioDevice"_s, u"mic-usb"_s,
         [&] { return prefs->selectedAudioDeviceName(); }, u"audio_device_changed"_s},
    };
    openPane(u"recordingToolbarItem"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.popUp.toStdString());
        // Each pop-up starts from an empty list of notifications, so exactly one must come per
        // choice.
        posted.clear();
        auto *popUp = find<QComboBox>(c.popUp);
        // End selects the last item, which stores the item's id, not its shown name.
        QTest::keyClick(popUp, Qt::Key_End);
        EXPECT_EQ(defaults->stringForKey(c.key), c.id);
        EXPECT_EQ(c.selected(), popUp->currentText());
        EXPECT_EQ(posted, QStringList{c.notification});
    }
    EXPECT_EQ(items(find<QComboBox>(u"videoQualityPopUp"_s)).size(), 3);
    // The stored id is still "hd", as the loop checked, but the quality in use is "low" for this
    // camera.
    EXPECT_EQ(prefs->currentVideoQuality(), u"low"_s);

    restart();
    for (const auto &c : cases)
        EXPECT_EQ(defaults->stringForKey(c.key), c.id) << c.key.toStdString();
    // After restart, the stored ids select the devices, shown by their names.
    EXPECT_EQ(find<QComboBox>(u"videoDevicePopUp"_s)->currentText(), u"Test Camera"_s);
    EXPECT_EQ(find<QComboBox>(u"audioDevicePopUp"_s)->currentText(), u"USB Microphone"_s);
}

TEST_F(PreferencesTest, DevicesPluggedInOrOutWhileOpenAreListedAndNothingIsStored)
{
    openPane(u"recordingToolbarItem"_s);
    auto *microphones = find<QComboBox>(u"audioDevicePopUp"_s);
    auto *cameras = find<QComboBox>(u"videoDevicePopUp"_s);
    // Three microphones and a camera appear while the pane is open; announce is what makes the
    // pane refill its lists.
    devices.setDevices({{"mic-1", "Test Microphone", CaptureDeviceKind::Audio, true, false},
                        {"mic-usb", "USB Microphone", CaptureDeviceKind::Audio, false, false},
                        {"mic-2", "Headset", CaptureDeviceKind::Audio, false, false},
                        {"cam-sd", "Test Camera", CaptureDeviceKind::Video, true, false}});
    devices.announce();
    EXPECT_EQ(items(microphones),
              (QStringList{u"Test Microphone"_s, u"USB Microphone"_s, u"Headset"_s}));
    EXPECT_EQ(microphones->currentText(), u"Test Microphone"_s);
    EXPECT_EQ(items(cameras), QStringList{u"Test Camera"_s});
    EXPECT_EQ(items(find<QComboBox>(u"videoQualityPopUp"_s)).size(), 3);

    // With no devices, the microphone pop-up empties and selects nothing, index -1.
    devices.setDevices({});
    devices.announce();
    EXPECT_EQ(microphones->count(), 0);
    EXPECT_EQ(microphones->currentIndex(), -1);

    // Neither list change wrote a choice: all four keys stay absent, and each announce posted one
    // notification.
    for (const char *key : {"audioDevice", "videoDevice", "audioQuality", "videoQuality"})
        EXPECT_FALSE(defaults->contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(posted, (QStringList{u"qtDevicesChanged"_s, u"qtDevicesChanged"_s}));
}

TEST_F(PreferencesTest, ThePlaybackPaneShowsTheStoredBoostAndJumpBackTime)
{
    const struct
    {
        QVariant boost; // invalid: not stored
        QVariant jump;
        bool boxOn;
        int slider; // tenths
        QString field;
    } cases[] = {
        {{}, {}, false, 50, u"30"_s},
        {2.5f, qint64(12), true, 25, u"12"_s},
        {-1.0f, {}, true, 25, u"30"_s}, // "off" leaves the box and slider as they were
        {0.0f, qint64(0), true, 0, u"0"_s},
    };
    // Cases run in order on the same defaults; the slider counts tenths, so a boost of 2.5 shows
    // as 25, and with nothing stored the pane shows an unticked box, 50 and 30 seconds.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        defaults->setObject(u"audioBoost"_s, c.boost);
        defaults->setObject(u"defaultJumpBackTime"_s, c.jump);
        openPane(u"playbackToolbarItem"_s);
        EXPECT_EQ(find<QCheckBox>(u"boostAudioCheckbox"_s)->isChecked(), c.boxOn);
        // The slider is usable only while the box is ticked.
        EXPECT_EQ(find<QSlider>(u"boostAudioSlider"_s)->isEnabled(), c.boxOn);
        EXPECT_EQ(find<QSlider>(u"boostAudioSlider"_s)->value(), c.slider);
        EXPECT_EQ(find<QLineEdit>(u"jumpTextField"_s)->text(), c.field);
    }
    // Showing stored values posts nothing.
    EXPECT_EQ(posted, QStringList());
}

TEST_F(PreferencesTest, ThePlaybackPaneStoresWhatTheUserChanges)
{
    openPane(u"playbackToolbarItem"_s);
    auto *box = find<QCheckBox>(u"boostAudioCheckbox"_s);
    auto *slider = find<QSlider>(u"boostAudioSlider"_s);
    auto *jump = find<QLineEdit>(u"jumpTextField"_s);
    // Steps run in order and build on each other: a negative jump time stores nothing; ticking the
    // box stores 5.0, the slider's starting 50 tenths; Right adds one tenth, 5.1; unticking stores
    // -1.0; the lead-in is stored without any notification.
    const struct
    {
        const char *step;
        std::function<void()> act;
        QString key;
        QVariant stored; // invalid: absent
        QString notification;
    } steps[] = {
        {"negative jump", [&] { typeInto(jump, u"-5"_s); }, u"defaultJumpBackTime"_s, {}, {}},
        {"jump", [&] { typeInto(jump, u"12"_s); }, u"defaultJumpBackTime"_s, qint64(12),
         u"jumpBackTimeChanged"_s},
        {"boost on", [&] { tick(box); }, u"audioBoost"_s, 5.0f, u"audioBootChanged"_s},
        {"louder", [&] { QTest::keyClick(slider, Qt::Key_Right); }, u"audioBoost"_s, 5.1f,
         u"audioBootChanged"_s},
        {"boost off", [&] { tick(box); }, u"audioBoost"_s, -1.0f, u"audioBootChanged"_s},
        {"lead-in", [&] { typeInto(find<QLineEdit>(u"eventBufferField"_s), u"2.5"_s); },
         u"eventBuffer"_s, 2.5, QString()},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        posted.clear();
        s.act();
        EXPECT_EQ(defaults->object(s.key), s.stored);
        EXPECT_EQ(posted, s.notification.isNull() ? QStringList() : QStringList{s.notification});
    }
    EXPECT_EQ(jump->text(), u"12"_s);
    // Boost was turned off last, so the slider is disabled.
    EXPECT_FALSE(slider->isEnabled());

    restart();
    EXPECT_EQ(defaults->integerForKey(u"defaultJumpBackTime"_s), 12);
    // After restart the boost keeps its off value, -1.
    EXPECT_EQ(defaults->floatForKey(u"audioBoost"_s), -1.0f);
    EXPECT_EQ(prefs->eventBuffer(), 2.5);
}

// Seconds typed in the user's language: the locale's decimal sign, or a "." that cannot group
// digits; a group separator or a decimal sign where none belongs stores nothing (never 25 for
// "2.5"), and the field shows the stored time again.
TEST_F(PreferencesTest, SecondsTypedInThePlaybackPaneAreReadInTheUsersLanguage)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    const QString leadIn = u"eventBufferField"_s;
    const QString jump = u"jumpTextField"_s;
    // German and Turkish write the decimal sign as a comma, English as a dot; German groups digits
    // with a dot, so "1.000" is refused there; the jump time takes whole seconds only, so "2.5" is
    // refused; 600 is accepted and 600.1 refused.
    const struct
    {
        QLocale locale;
        QString field;
        QString typed;
        QVariant stored; // invalid: nothing stored
        QString shown;
    } cases[] = {
        {german, leadIn, u"2.5"_s, 2.5, u"2.5"_s},
        {german, leadIn, u"2,5"_s, 2.5, u"2,5"_s},
        {german, leadIn, u"1.000"_s, {}, u"10"_s},
        {turkish, leadIn, u"2,5"_s, 2.5, u"2,5"_s},
        {turkish, leadIn, u"0.5"_s, 0.5, u"0.5"_s},
        {english, leadIn, u"2.5"_s, 2.5, u"2.5"_s},
        {english, leadIn, u"2,5"_s, {}, u"10"_s},
        {english, leadIn, u"600"_s, 600.0, u"600"_s},
        {english, leadIn, u"600.1"_s, {}, u"10"_s},
        {english, jump, u"45"_s, qint64(45), u"45"_s},
        {english, jump, u"2.5"_s, {}, u"30"_s},
        {german, jump, u"1.000"_s, {}, u"30"_s},
        {turkish, jump, u"12"_s, qint64(12), u"12"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << ", "
                                        << c.field.toStdString() << ": " << c.typed.toStdString());
        const ScopedDefaultLocale language(c.locale);
        // Both keys are removed and the pane opened after the locale is set, so each case starts
        // from nothing stored and a refused entry leaves the field at what the pane shows then: 10
        // for the lead-in, 30 for the jump time.
        for (const char *key : {"eventBuffer", "defaultJumpBackTime"})
            defaults->removeObject(QLatin1String(key));
        open();
        openPane(u"playbackToolbarItem"_s);
        auto *field = find<QLineEdit>(c.field);
        typeInto(field, c.typed);
        // The lead-in is stored under eventBuffer, the jump time under defaultJumpBackTime.
        EXPECT_EQ(defaults->object(c.field == leadIn ? u"eventBuffer"_s : u"defaultJumpBackTime"_s),
                  c.stored);
        EXPECT_EQ(field->text(), c.shown);
    }
}

TEST_F(PreferencesTest, TheFileNameFormatIsStoredOnlyWhileValidAndShowsTodaysName)
{
    openPane(u"savingToolbarItem"_s);
    auto *field = find<QLineEdit>(u"saveFilenameField"_s);
    auto *invalid = find<QLabel>(u"saveFilenameInvalid"_s);
    auto *wouldLookLike = find<QLabel>(u"wouldLookLike"_s);
    auto *looksLike = find<QLabel>(u"saveFilenameLooksLike"_s);
    // Today's name for the format, computed by the preferences themselves, is what both the
    // example label and the preview below must show.
    const QString today = prefs->saveFilenameForFormat(u"Notes %Y-%m-%d"_s);
    ASSERT_FALSE(today.isEmpty());
    EXPECT_EQ(find<QLabel>(u"saveFilenameExampleOut1"_s)->text(), today);

    QTest::keyClicks(field, u"Notes %Y-%m-%d"_s);
    EXPECT_EQ(defaults->stringForKey(u"defaultSaveFilename"_s), u"Notes %Y-%m-%d"_s);
    EXPECT_TRUE(wouldLookLike->isVisible());
    EXPECT_FALSE(invalid->isVisible());
    EXPECT_EQ(looksLike->text(), today);

    // Appending "/x" makes the format invalid: the last valid format stays stored, the warning
    // shows and the preview empties.
    QTest::keyClicks(field, u"/x"_s);
    EXPECT_EQ(defaults->stringForKey(u"defaultSaveFilename"_s), u"Notes %Y-%m-%d"_s);
    EXPECT_TRUE(invalid->isVisible());
    EXPECT_FALSE(wouldLookLike->isVisible());
    EXPECT_EQ(looksLike->text(), QString());

    restart();
    openPane(u"savingToolbarItem"_s);
    field = find<QLineEdit>(u"saveFilenameField"_s);
    EXPECT_EQ(field->text(), u"Notes %Y-%m-%d"_s);
    // Select all and Backspace empty the field, which removes the key rather than storing an empty
    // format, and hides both labels.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(defaults->contains(u"defaultSaveFilename"_s));
    EXPECT_FALSE(find<QLabel>(u"wouldLookLike"_s)->isVisible());
    EXPECT_FALSE(find<QLabel>(u"saveFilenameInvalid"_s)->isVisible());
}

TEST_F(PreferencesTest, TheSaveLocationIsChosenInAFolderPanelAndCleared)
{
    QTemporaryDir folder;
    // Scripted answers are used in order: the first folder panel is cancelled, the second picks
    // the temporary folder.
    ScriptedPanelPresenter panels;
    panels.cancel();
    panels.choose(folder.path());
    openPane(u"savingToolbarItem"_s);
    auto *path = find<QLineEdit>(u"saveLocationPathControl"_s);

    QTest::mouseClick(find<QWidget>(u"saveLocationButton"_s), Qt::LeftButton);
    EXPECT_FALSE(defaults->contains(u"defaultSaveLocation"_s));
    QTest::mouseClick(find<QWidget>(u"saveLocationButton"_s), Qt::LeftButton);
    EXPECT_EQ(path->text(), folder.path());
    // Both panels were shown; the first one's settings are checked.
    ASSERT_EQ(panels.shown().size(), 2);
    const ScriptedPanelPresenter::Shown &shown = panels.shown().first();
    EXPECT_TRUE(shown.choosesFolder);
    EXPECT_TRUE(shown.canCreateFolders);
    EXPECT_EQ(shown.title, u"Default Save Location"_s);

    restart();
    // The folder is stored as data, read back through ArchivedValues as a file URL.
    EXPECT_EQ(ArchivedValues::decodeFolderURL(defaults->dataForKey(u"defaultSaveLocation"_s)),
              QUrl::fromLocalFile(folder.path()));
    openPane(u"savingToolbarItem"_s);
    EXPECT_EQ(find<QLineEdit>(u"saveLocationPathControl"_s)->text(), folder.path());
    // Clearing removes the key and empties the path shown.
    QTest::mouseClick(find<QWidget>(u"clearSaveLocationButton"_s), Qt::LeftButton);
    EXPECT_FALSE(defaults->contains(u"defaultSaveLocation"_s));
    EXPECT_EQ(find<QLineEdit>(u"saveLocationPathControl"_s)->text(), QString());
}

TEST_F(PreferencesTest, GeneralOptionsFontAndUpdatesAreStored)
{
    // Each option is ticked once from nothing stored; the boxes ticked when absent that store true
    // on the click show the opposite of their key, while the two auto-expand boxes store false as
    // they untick.
    const struct
    {
        QString key;
        bool tickedWhenAbsent;
        bool storedWhenClicked;
    } options[] = {
        {u"checkSpellingByDefault"_s, false, true},
        {u"noAutoRecovery"_s, true, true}, // the box says "autosave"
        {u"autoScrollDuringPlayback"_s, false, true},
        {u"skipHighlightingCharacters"_s, true, true}, // the box says "flash"
        {u"autoExpandAudio"_s, true, false},
        {u"autoExpandVideo"_s, true, false},
    };
    for (const auto &o : options) {
        SCOPED_TRACE(o.key.toStdString());
        auto *box = find<QCheckBox>(o.key);
        EXPECT_EQ(box->isChecked(), o.tickedWhenAbsent);
        tick(box);
        EXPECT_EQ(defaults->boolForKey(o.key), o.storedWhenClicked);
    }

    QTest::mouseClick(find<QWidget>(u"changeFontButton"_s), Qt::LeftButton);
    auto *fontPanel = find<QFontDialog>(u"fontPanel"_s);
    ASSERT_TRUE(fontPanel->isVisible());
    const QFont chosen(u"DejaVu Serif"_s, 15);
    // While the panel is open, a change of its font becomes the default at once.
    fontPanel->setCurrentFont(chosen); // as the user's choice in the panel
    EXPECT_EQ(prefs->currentDefaultFont().family(), chosen.family());
    EXPECT_EQ(find<QLabel>(u"currentDefaultFontString"_s)->text(),
              prefs->currentDefaultFontString().text);
    fontPanel->close();
    fontPanel->setCurrentFont(QFont(u"DejaVu Sans"_s, 9)); // closed: no longer the default's
    EXPECT_EQ(prefs->currentDefaultFont().pointSize(), 15);

    auto *automatic = find<QCheckBox>(u"automaticallyUpdatesCheckbox"_s);
    auto *betas = find<QCheckBox>(u"includeBetasCheckbox"_s);
    // Betas can be chosen only while automatic checking is on.
    EXPECT_FALSE(betas->isEnabled());
    tick(automatic);
    tick(betas);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_TRUE(prefs->includeBetas());
    tick(automatic); // off: back to the release feed
    EXPECT_FALSE(prefs->includeBetas());
    EXPECT_FALSE(betas->isChecked());
    EXPECT_FALSE(betas->isEnabled());

    restart();
    for (const auto &o : options)
        EXPECT_EQ(find<QCheckBox>(o.key)->isChecked(), !o.tickedWhenAbsent) << o.key.toStdString();
    EXPECT_EQ(prefs->currentDefaultFont().family(), chosen.family());
}

TEST_F(PreferencesTest, PanesSwapUnderAFixedTopLeftCornerAndTheLastOneComesBack)
{
    QWidget *prefsWindow = window->prefsWindow();
    // Each pane must open with the window's top-left corner where it was, the pane filling its
    // holder and its toolbar action checked.
    const QPoint corner = prefsWindow->geometry().topLeft();
    QSet<int> heights;
    for (const char *item : {"recordingToolbarItem", "playbackToolbarItem", "savingToolbarItem",
                             "sharingToolbarItem", "generalToolbarItem"}) {
        SCOPED_TRACE(item);
        openPane(QString::fromLatin1(item));
        QWidget *pane = window->currentPane();
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(prefsWindow->geometry().topLeft(), corner);
        EXPECT_EQ(pane->parentWidget()->size(), pane->size());
        EXPECT_TRUE(find<QAction>(QString::fromLatin1(item))->isChecked());
        heights.insert(prefsWindow->height());
    }
    EXPECT_GT(heights.size(), 1); // the heights differ, so the window did resize

    openPane(u"savingToolbarItem"_s);
    QWidget *saving = window->currentPane();
    // Escape hides the window, and showing it again brings back the pane last open.
    QTest::keyClick(prefsWindow, Qt::Key_Escape);
    EXPECT_FALSE(prefsWindow->isVisible());
    window->show();
    EXPECT_TRUE(prefsWindow->isVisible());
    EXPECT_EQ(window->currentPane(), saving);
    EXPECT_TRUE(saving->isVisible());
}

// Escape on an open list closes the list alone, as in any dialog; the next Escape closes the
// window.
TEST_F(PreferencesTest, EscapeOnAnOpenListClosesTheListAlone)
{
    // The window is made active so the keys below go to it.
    QApplication::setActiveWindow(window->prefsWindow());
    openPane(u"recordingToolbarItem"_s);
    auto *popUp = find<QComboBox>(u"audioDevicePopUp"_s);
    popUp->setFocus();
    // Alt+Down opens the pop-up's list; the list is a separate view, so the wait is for it to
    // show.
    QTest::keyClick(popUp, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([popUp] { return popUp->view()->isVisible(); }));
    QTest::keyClick(popUp->view(), Qt::Key_Escape);
    EXPECT_FALSE(popUp->view()->isVisible());
    EXPECT_TRUE(window->prefsWindow()->isVisible());
    QTest::keyClick(popUp, Qt::Key_Escape);
    EXPECT_FALSE(window->prefsWindow()->isVisible());
}

TEST_F(PreferencesTest, TheKeyboardGoesFromTheToolbarIntoThePaneAndMnemonicsWork)
{
    QWidget *prefsWindow = window->prefsWindow();
    QApplication::setActiveWindow(prefsWindow);
    const auto focused = [] { return QApplication::focusWidget(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() != nullptr; }));
    // The window opens with the keyboard on the General toolbar button; Tab moves to the next,
    // Recording, and Space opens its pane.
    EXPECT_EQ(focused(), toolbarButton(u"generalToolbarItem"_s));
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), toolbarButton(u"recordingToolbarItem"_s));
    QTest::keyClick(focused(), Qt::Key_Space);
    EXPECT_TRUE(find<QWidget>(u"recordAudio"_s)->isVisible());
    for (int i = 0; i < 4; ++i) // past the last three toolbar items
        QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), find<QWidget>(u"recordAudio"_s));

    // Alt+V reaches the record-video box by its mnemonic and ticks it; the stored value is waited
    // for.
    QTest::keyClick(prefsWindow, Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return defaults->boolForKey(u"recordVideo"_s); }));
    // Alt+C moves the keyboard to the camera pop-up.
    QTest::keyClick(prefsWindow, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(focused(), find<QWidget>(u"videoDevicePopUp"_s));
}

} // namespace
} // namespace lq::test
