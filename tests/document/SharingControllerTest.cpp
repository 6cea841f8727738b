// The web sharing settings: the first-use settings window, the share panel with its include
// options, and what reaches the note's export.
#include "document/LQSharingController.h"
#include "document/MyDocument.h"
#include "document/WebExportDestination.h"
#include "platform/foundation/Error.h"
#include "preferences/ArchivedValues.h"
#include "support/FakeEngineFactory.h"
#include "support/FakeUiServices.h"
#include "support/ModalWatcher.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/ScriptedPanelPresenter.h"
#include "support/TestUserDefaults.h"
#include "support/WidgetPictures.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// Settings key under which the default share folder is stored as an archived folder URL; tests set
// and read it through defaults.
const QString kLocation = QLatin1String(LQSharingController::kDefaultShareLocationKey);
// Settings key for the author name typed in the settings window.
const QString kAuthor = QLatin1String(LQSharingController::kDefaultShareAuthorNameKey);
// The include boxes by letter.
const QString kBoxes = u"AVSO"_s;
// Parallel to kBoxes, so letter i names box i: 'V' is at index 1, giving "includeVideoCheckbox"
// and the export key "htmlIncludesVideo".
const QStringList kBoxNames = {u"Audio"_s, u"Video"_s, u"Slides"_s, u"Original"_s};

// Fails the test when no child has the object name; because ASSERT_NE returns only from click, the
// calling code goes on after a failure.
void click(const QWidget *parent, const QString &name)
{
    auto *widget = parent->findChild<QWidget *>(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    // On a check box's box, as the user does.
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(6, widget->height() / 2));
}

// Each test gets a fresh controller bound to a fresh note, with the real export replaced by one
// that only records what it was asked to include.
class SharingControllerTest : public testing::Test
{
protected:
    SharingControllerTest()
    {
        sharing.setCurrentDoc(note.get());
        // The exporter checks that it got this fixture's note and the "Shared" folder the panel
        // answered, then appends the include map, so exported holds one map per export, in order.
        sharing.setExporter([this](MyDocument &doc, const QString &folder,
                                   const QVariantMap &include, lq::Error *error) {
            EXPECT_EQ(&doc, note.get());
            EXPECT_EQ(folder, temp.filePath(u"Shared"_s));
            exported.append(include);
            // Reports failure with an empty error, which is why the first test expects no alert
            // after each failed export.
            lq::setError(error, lq::Error());
            return false;
        });
    }

    // Creates the folder under the temporary directory and returns it encoded the way the settings
    // store a folder, so stored values point at a real folder.
    QByteArray archived(const QString &name) const
    {
        QDir(temp.path()).mkpath(name);
        return lq::ArchivedValues::encodeFolderURL(QUrl::fromLocalFile(temp.filePath(name)));
    }
    // The share panel answers "Shared" after act did its clicks on the accessory.
    void share(std::function<void(QWidget &accessory)> act)
    {
        // Scripts the next file panel: act runs on the accessory while the panel is shown, and
        // only then is "Shared" returned as the chosen place.
        panels.choose([this, act](lq::FilePanel &panel) -> std::optional<QString> {
            act(*panel.accessoryView());
            return temp.filePath(u"Shared"_s);
        });
    }

    lq::test::TestUserDefaults defaults;
    lq::test::FakeEngineFactory engines;
    lq::test::ScriptedPanelPresenter panels;
    lq::test::ScriptedAlertPresenter alerts;
    QTemporaryDir temp;
    // Members are built in declaration order, so the note and the settings exist before the
    // controller that uses them.
    std::unique_ptr<MyDocument> note = MyDocument::create();
    LQSharingController sharing;
    QList<QVariantMap> exported;
};

TEST_F(SharingControllerTest, TheIncludeOptionsFollowWhatTheNoteHasAndTheUsersClicks)
{
    // Each field is a set of box letters: possible sets what the note has, clicks lists boxes
    // clicked in order, and the last two give the boxes expected ticked in the export and greyed
    // out.
    const struct
    {
        const char *name;
        QString possible, clicks, included, disabled; // box letters
    } cases[] = {
        {"everything possible", u"AVS"_s, {}, u"AVS"_s, {}},
        {"no video, no slides", u"A"_s, {}, u"A"_s, u"VS"_s},
        {"audio off takes video", u"AVS"_s, u"A"_s, u"S"_s, u"V"_s},
        {"audio back frees video, unticked", u"AVS"_s, u"AA"_s, u"AS"_s, {}},
        {"audio back, no video to free", u"AS"_s, u"AA"_s, u"AS"_s, u"V"_s},
        {"the original alone", {}, u"O"_s, u"O"_s, u"AVS"_s},
    };
    // One controller serves all cases, so each case sets all three possibilities again rather than
    // relying on the previous case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sharing.setAudioPossible(c.possible.contains(u'A'));
        sharing.setVideoPossible(c.possible.contains(u'V'));
        sharing.setSlidesPossible(c.possible.contains(u'S'));
        QString disabled;
        // The disabled boxes are read inside the panel callback, after the clicks, while the
        // accessory is shown.
        share([&](QWidget &accessory) {
            // A letter maps to its box name through its index: 'A' is index 0, so
            // "includeAudioCheckbox".
            for (const QChar box : c.clicks)
                click(&accessory, u"include%1Checkbox"_s.arg(kBoxNames[kBoxes.indexOf(box)]));
            for (qsizetype i = 0; i < kBoxes.size(); ++i)
                if (!accessory.findChild<QCheckBox *>(u"include%1Checkbox"_s.arg(kBoxNames[i]))
                         ->isEnabled())
                    disabled.append(kBoxes[i]);
        });
        sharing.openShareDialog();
        QVariantMap included;
        // All four keys are expected every time; for "audio off takes video" only Slides is true,
        // and Audio, Video and Original are false.
        for (qsizetype i = 0; i < kBoxes.size(); ++i)
            included.insert(u"htmlIncludes"_s + kBoxNames[i], c.included.contains(kBoxes[i]));
        EXPECT_EQ(exported.last(), included);
        EXPECT_EQ(disabled, c.disabled);
    }
    // No case raises an alert, even though every export returns false.
    EXPECT_EQ(alerts.count(), 0); // the export failed without an error to tell
}

TEST_F(SharingControllerTest, WhatStandsInTheChosenPlaceIsReplacedOnlyWhenItMayBe)
{
    QDir shared(temp.filePath(u"Shared"_s));
    // Makes the parent folders and an empty file; the ASSERT returns from this lambda only.
    const auto create = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // The files an earlier export leaves behind, together with the player's own files, which count
    // as an earlier export and are replaced without asking.
    QStringList earlier{u"index.html"_s,   u"recording.mp4"_s,
                        u"slides/1.png"_s, u"slides/fullsize/1.png"_s,
                        u"Shared.zip"_s,   u"image-1.png"_s};
    for (const QFileInfo &player : WebExportDestination::playerFiles())
        earlier.append(player.fileName());
    const QString question = u"“Shared” already exists. Do you want to replace it?"_s;
    const QString replaced = u" Sharing replaces the folder and everything in it."_s;
    // Indexes of the alert buttons as queued with addResponse.
    const int cancel = 0, replace = 1;
    const struct
    {
        const char *name;
        QStringList items; // in the chosen folder; "-" for a file in its place
        // Set only when the question is expected; a refusal or no alert at all queues no answer.
        std::optional<int> answer;
        QString alert; // the question or the refusal
        bool shared;
    } cases[] = {
        {"nothing there", {}, {}, {}, true},
        {"an earlier export", earlier, {}, {}, true},
        {"an earlier export and a file of the user's, kept", earlier + QStringList{u"todo.txt"_s},
         cancel, question, false},
        {"an earlier export and a file of the user's, replaced",
         earlier + QStringList{u"todo.txt"_s}, replace, question, true},
        {"a page without the player", {u"index.html"_s}, cancel, question, false},
        {"other files", {u"thesis/draft.pdf"_s}, cancel, question, false},
        {"a file", {u"-"_s}, replace, question, true},
        {"a note",
         earlier + QStringList{u"Old.lumaquill/meta"_s},
         {},
         u"Cannot share into “Shared”, because it holds the note “Old.lumaquill”."_s + replaced,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both the folder and the plain-file form of "Shared" are removed, so each case starts
        // with nothing in the chosen place.
        shared.removeRecursively();
        QFile::remove(shared.path());
        for (const QString &name : c.items)
            create(name == u"-" ? shared.path() : shared.filePath(name));
        if (c.answer)
            alerts.addResponse(*c.answer);
        // Counts before the share, so each case checks only its own alerts and exports.
        const int alertsBefore = alerts.count();
        const qsizetype exportsBefore = exported.size();
        share([](QWidget &) {});
        sharing.openShareDialog();
        EXPECT_EQ(alerts.count() - alertsBefore, c.alert.isEmpty() ? 0 : 1);
        if (!c.alert.isEmpty()) {
            EXPECT_EQ(alerts.last().request.messageText, c.alert);
        }
        if (c.answer) {
            // Whenever the question is asked, its informative text names the folder that holds
            // "Shared".
            EXPECT_TRUE(alerts.last().request.informativeText.contains(temp.path()));
        }
        EXPECT_EQ(exported.size() - exportsBefore, c.shared ? 1 : 0);
        // The note inside is never removed: its meta file still exists exactly when the case
        // created it, here only in the refused case.
        EXPECT_EQ(QFileInfo::exists(shared.filePath(u"Old.lumaquill/meta"_s)),
                  c.items.contains(u"Old.lumaquill/meta"_s));
    }
}

TEST_F(SharingControllerTest, ThePanelStartsInTheDefaultFolderOnlyWhenItIsOne)
{
    const struct
    {
        const char *name;
        QVariant stored;
        QString directory;
    } cases[] = {
        {"a folder", archived(u"Public"_s), temp.filePath(u"Public"_s)},
        {"gone", lq::ArchivedValues::encodeFolderURL(QUrl::fromLocalFile(u"/gone"_s)), {}},
        {"undecodable", QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 16), {}},
        {"none", QVariant(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(kLocation, c.stored);
        // No choice is scripted, so the panel is cancelled and nothing is exported.
        sharing.openShareDialog(); // cancelled
        EXPECT_EQ(panels.shown().last().directory, c.directory);
        // The stored value stays as it was, even when it could not be used.
        EXPECT_EQ(defaults->object(kLocation), c.stored); // left as it was
    }
}

TEST_F(SharingControllerTest, TheSettingsWindowStoresRestoresAndGoesOnToTheShare)
{
    // Records each help page opened, for the check after the loop.
    lq::test::RecordingHelpBook help;
    const QByteArray before = archived(u"Before"_s), chosen = archived(u"Chosen"_s);
    // Object names of the window's Cancel and Save buttons.
    const QString cancel = u"cancelButton"_s, save = u"needsToBeBlueButton"_s;
    const struct
    {
        const char *name;
        QVariant locationBefore, authorBefore;
        QStringList keys; // buttons clicked (or keys typed) after Browse and typing "Bea"
        QVariant locationAfter, authorAfter;
        bool shared;
    } cases[] = {
        {"cancel restores the folder", before, {}, {cancel}, before, {}, false},
        {"cancel restores the name", {}, u"Ann"_s, {cancel}, {}, u"Ann"_s, false},
        {"escape cancels", before, {}, {u"Escape"_s}, before, {}, false},
        {"save", {}, {}, {save}, chosen, u"Bea"_s, true},
        {"clear, save", before, {}, {u"clearButton"_s, save}, {}, u"Bea"_s, true},
        {"help, then save", {}, {}, {u"learnDropboxButton"_s, save}, chosen, u"Bea"_s, true},
        {"help, then cancel", before, {}, {u"learnDropboxButton"_s, cancel}, before, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject(kLocation, c.locationBefore);
        defaults->setObject(kAuthor, c.authorBefore);
        // Only one answer is scripted: Browse takes "Chosen", and a share panel shown after a save
        // gets no answer and cancels.
        panels.choose(temp.filePath(u"Chosen"_s)); // Browse; the share panel cancels
        whenModalShown<QDialog>([&](QDialog *window) {
            click(window, u"browseButton"_s);
            auto *author = window->findChild<QLineEdit *>(u"authorNameField"_s);
            // Selecting first makes typing replace any stored name, so "Ann" becomes "Bea" before
            // any button is clicked.
            author->selectAll();
            QTest::keyClicks(author, u"Bea"_s);
            for (const QString &key : c.keys) {
                // Each button but Learn More ends the window's run.
                EXPECT_TRUE(window->isVisible()) << key.toStdString();
                EXPECT_EQ(author->text(), u"Bea"_s);
                // "Escape" is sent as a key press to the window; any other entry is a button name
                // to click.
                key == u"Escape" ? QTest::keyClick(window, Qt::Key_Escape) : click(window, key);
            }
        });
        sharing.showPrefsWindowIfNecessary();
        // Save stores the chosen folder and "Bea"; clear then save stores no folder; every cancel
        // restores both values as they were before.
        EXPECT_EQ(defaults->object(kLocation), c.locationAfter);
        EXPECT_EQ(defaults->object(kAuthor), c.authorAfter);
        // The last panel's title shows whether the share followed: the share panel after a save,
        // otherwise the Browse panel is the last one shown.
        EXPECT_EQ(panels.shown().last().title,
                  c.shared ? u"Share for the Web"_s : u"Default Share Location"_s);
    }
    // Two cases click Learn More, each opening the Dropbox section of the sharing help once.
    EXPECT_EQ(help.pages, QStringList(2, u"sharing.html#dropbox"_s));
    // The Browse panel, shown first, chooses folders rather than files.
    EXPECT_TRUE(panels.shown().first().choosesFolder);
}

TEST_F(SharingControllerTest, PicturesOfTheSettingsWindowAndTheShareOptions)
{
    defaults->setObject(kLocation, archived(u"Dropbox/Public"_s));
    // Video is turned off so the options picture shows a greyed-out box.
    sharing.setVideoPossible(false);
    const auto save = [](QWidget &widget, const QString &name) {
        for (const qreal scale : {1.0, 2.0}) {
            const QImage image = lq::test::picture(widget, scale);
            EXPECT_GT(lq::test::colourCount(image), 20) << name.toStdString(); // not blank
            EXPECT_TRUE(image.save(QDir(QCoreApplication::applicationDirPath())
                                       .filePath(u"sharing-%1@%2x.png"_s.arg(name).arg(scale))));
        }
    };
    whenModalShown<QDialog>([&](QDialog *window) {
        save(*window, u"settings"_s);
        // Rejecting the window ends its modal run, so showPrefsWindow returns.
        window->reject();
    });
    sharing.showPrefsWindow();
    share([&](QWidget &accessory) {
        // Sized to its hint before the picture, since the accessory is captured outside the
        // panel's layout.
        accessory.adjustSize();
        save(accessory, u"options"_s);
    });
    sharing.openShareDialog();
}

} // namespace
