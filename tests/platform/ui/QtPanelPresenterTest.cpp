/*
 * Drives the Qt file dialogs that QtPanelPresenter::runModal shows for a FilePanel, and checks
 * what they display and which path they answer. Each test sets up a panel and passes a callback to
 * whenModalShown that acts on the QFileDialog as a user would: it types a name, selects a file,
 * accepts or rejects. The test then calls runModal. The answer is the chosen path, which a save
 * panel completes with an allowed extension, or nothing after a cancel. Nested callbacks and a
 * polling timer answer the overwrite question that can follow an accepted name.
 */
#include "platform/ui/QtPanelPresenter.h"

#include "platform/ui/FilePanel.h"
#include "support/ModalWatcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture holding a save panel for .mov files in a fresh temporary folder. Its title, prompt, name
// label and accessory label are all set, so a test can check that each reaches the dialog.
class QtPanelPresenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_panel.setTitle(QStringLiteral("Export Audio/Video"));
        m_panel.setPrompt(QStringLiteral("Export"));
        m_panel.setNameFieldLabel(QStringLiteral("Export As:"));
        m_panel.setDirectory(m_folder.path());
        m_panel.setAllowedExtensions({QStringLiteral("mov")});
        // The unique_ptr hands the accessory label to the panel, which owns it from then on.
        m_panel.setAccessoryView(std::make_unique<QLabel>(QStringLiteral("accessory")));
    }

    QTemporaryDir m_folder;
    lq::FilePanel m_panel{lq::FilePanel::Kind::Save};
};

TEST_F(QtPanelPresenterTest, SavePanelShowsThePanelAndCompletesTheTypedName)
{
    // A QPointer turns null if the accessory is deleted, so the checks after runModal can tell
    // whether it survived the dialog.
    QPointer<QWidget> accessory = m_panel.accessoryView();
    QString title, prompt, nameLabel, suffixWhileShown, proposedName;
    bool accessoryInDialog = false;
    m_panel.setNameFieldStringValue(QStringLiteral("proposed.mov"));
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        proposedName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        prompt = dialog->labelText(QFileDialog::Accept);
        nameLabel = dialog->labelText(QFileDialog::FileName);
        accessoryInDialog = accessory && accessory->window() == dialog;
        // This changes the allowed extension while the dialog is shown, so the dialog's default
        // suffix must follow it and the answer takes the new extension.
        m_panel.setAllowedExtensions({QStringLiteral("m4a")});
        suffixWhileShown = dialog->defaultSuffix();
        // "txt" is not allowed, so the name is completed by appending: "clip.txt" plus "m4a" gives
        // clip.txt.m4a, and the extension is not replaced.
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("clip.txt"));
        static_cast<QDialog *>(dialog)->accept(); // as the confirming button does
    });

    const std::optional<QString> chosen = lq::QtPanelPresenter().runModal(m_panel);

    EXPECT_EQ(chosen, m_folder.filePath(QStringLiteral("clip.txt.m4a")));
    EXPECT_EQ(title, QStringLiteral("Export Audio/Video"));
    EXPECT_EQ(prompt, QStringLiteral("Export"));
    EXPECT_EQ(nameLabel, QStringLiteral("Export As:"));
    EXPECT_EQ(proposedName, QStringLiteral("proposed.mov"));
    EXPECT_EQ(suffixWhileShown, QStringLiteral("m4a"));
    EXPECT_TRUE(accessoryInDialog);
    ASSERT_TRUE(accessory);
    // Once the dialog has closed, the accessory has been taken out of it but kept alive, with no
    // parent.
    EXPECT_EQ(accessory->parentWidget(), nullptr);
}

TEST(QtOpenPanelTest, TheMessageIsShownAboveTheFiles)
{
    lq::FilePanel panel(lq::FilePanel::Kind::Open);
    panel.setMessage(QStringLiteral("Select the audio or video file to import"));
    bool shownAbove = false;
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        // Gives the dialog a known size, so the positions of the message label and the file list
        // are laid out before they are compared.
        dialog->resize(600, 400);
        // The message label's bottom edge must lie above the top of the file list, mapped into the
        // dialog's coordinates.
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            if (label->text() == panel.message())
                shownAbove = label->geometry().bottom() <
                             dialog->findChild<QWidget *>(QStringLiteral("listView"))
                                 ->mapTo(dialog, QPoint(0, 0))
                                 .y();
        dialog->reject();
    });
    EXPECT_EQ(lq::QtPanelPresenter().runModal(panel), std::nullopt);
    EXPECT_TRUE(shownAbove);
}

TEST(QtOpenPanelTest, AFolderPanelShowsFoldersOnlyAndAnswersTheFolder)
{
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("Notes")));
    lq::FilePanel panel(lq::FilePanel::Kind::Open);
    panel.setChoosesFolder(true);
    panel.setDirectory(parent.path());
    bool foldersOnly = false;
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        // A folder panel must both pick directories and hide plain files.
        foldersOnly = dialog->fileMode() == QFileDialog::Directory &&
                      dialog->testOption(QFileDialog::ShowDirsOnly);
        dialog->selectFile(QStringLiteral("Notes"));
        static_cast<QDialog *>(dialog)->accept();
    });
    // The answer is the full path of the selected folder inside the panel's directory.
    EXPECT_EQ(lq::QtPanelPresenter().runModal(panel), parent.filePath(QStringLiteral("Notes")));
    EXPECT_TRUE(foldersOnly);
}

TEST_F(QtPanelPresenterTest, OverwriteIsConfirmedForTheCompletedName)
{
    // An empty file already holds the name the completion will produce from "clip.txt", so
    // accepting raises an overwrite question.
    QFile existing(m_folder.filePath(QStringLiteral("clip.txt.mov")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString question;
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        // Arranged before accepting, so the confirmation that accepting raises is answered with
        // Yes and the dialog goes on to answer the path.
        whenModalShown<QMessageBox>([&](QMessageBox *confirmation) {
            question = confirmation->text();
            confirmation->button(QMessageBox::Yes)->click();
        });
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("clip.txt"));
        static_cast<QDialog *>(dialog)->accept();
    });

    EXPECT_EQ(lq::QtPanelPresenter().runModal(m_panel), existing.fileName());
    // The question names the completed file, not the typed "clip.txt".
    EXPECT_TRUE(question.contains(QStringLiteral("clip.txt.mov"))) << qPrintable(question);
}

// What a typed name answers in a save panel making a folder (asking nothing: its caller does) and
// in one saving a file, where a folder the user sees as a file is replaced as a file is.
TEST(QtSavePanelTest, ATypedFolderOrPackageIsAnsweredNotEntered)
{
    QTemporaryDir parent;
    const QDir folder(parent.path());
    ASSERT_TRUE(folder.mkdir(QStringLiteral("Talk")) && folder.mkdir(QStringLiteral("Essay.rtfd")));
    QFile file(folder.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The package extensions are shared by all panels, so they are cleared at the end of this test
    // to keep packages out of later tests.
    lq::FilePanel::setPackageExtensions({QStringLiteral("rtfd")});
    const struct
    {
        const char *name;
        bool makesFolder;
        const char *typed;
        const char *answered;
        bool asked;
    } cases[] = {
        {"an existing folder", true, "Talk", "Talk", false},
        {"an existing file", true, "notes.txt", "notes.txt", false},
        {"a new folder", true, "Lecture", "Lecture", false},
        {"a package, saving a file", false, "Essay", "Essay.rtfd", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lq::FilePanel panel(lq::FilePanel::Kind::Save);
        panel.setChoosesFolder(c.makesFolder);
        panel.setDirectory(parent.path());
        if (!c.makesFolder)
            panel.setAllowedExtensions({QStringLiteral("rtfd")});
        bool asked = false;
        // Polls every 10 ms for a modal message box, answers it with Yes and records that a
        // question was asked; a case that asks nothing never triggers it.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *replace = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = true;
                replace->button(QMessageBox::Yes)->click();
            }
        });
        answer.start(10);
        whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            field->setText(QString::fromUtf8(c.typed));
            // Return in the name field, as a user would press it. If the dialog enters the folder
            // instead of answering it, the delayed reject ends the dialog, runModal answers
            // nothing and the check below fails.
            QTest::keyClick(field, Qt::Key_Return);
            // Still shown: it entered the folder.
            QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
        });
        // For "Essay" the allowed extension gives Essay.rtfd, an existing package, so it is
        // replaced like a file, after a question. The folder-making cases answer the typed name as
        // it stands, without asking.
        EXPECT_EQ(lq::QtPanelPresenter().runModal(panel),
                  folder.filePath(QString::fromUtf8(c.answered)));
        EXPECT_EQ(asked, c.asked);
    }
    lq::FilePanel::setPackageExtensions({});
}

TEST_F(QtPanelPresenterTest, CancellingAnswersNothing)
{
    whenModalShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });

    EXPECT_EQ(lq::QtPanelPresenter().runModal(m_panel), std::nullopt);
    // Cancelling leaves the accessory with the panel.
    EXPECT_NE(m_panel.accessoryView(), nullptr);
}

TEST(FilePanelTest, OnlySavePanelsCompleteChosenPaths)
{
    lq::FilePanel save(lq::FilePanel::Kind::Save);
    lq::FilePanel open(lq::FilePanel::Kind::Open);
    // Only save panels may create folders.
    EXPECT_TRUE(save.canCreateFolders());
    EXPECT_FALSE(open.canCreateFolders());
    for (lq::FilePanel *panel : {&save, &open})
        panel->setAllowedExtensions({QStringLiteral("rtf"), QStringLiteral("txt")});

    struct Case
    {
        QString chosen;
        QString saved;
    };
    // A name whose extension is not allowed gets the first allowed one appended: "/a/notes.pdf"
    // becomes "/a/notes.pdf.rtf". In "/a.b/notes" the dot belongs to the folder, so the file
    // counts as having no extension.
    const Case cases[] = {
        {QStringLiteral("/a/notes"), QStringLiteral("/a/notes.rtf")},
        {QStringLiteral("/a/notes.txt"), QStringLiteral("/a/notes.txt")},
        {QStringLiteral("/a/notes.rtf"), QStringLiteral("/a/notes.rtf")},
        {QStringLiteral("/a/notes.pdf"), QStringLiteral("/a/notes.pdf.rtf")},
        {QStringLiteral("/a.b/notes"), QStringLiteral("/a.b/notes.rtf")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(save.completedPath(c.chosen), c.saved);
        // Open panels return the chosen path unchanged, whatever its extension.
        EXPECT_EQ(open.completedPath(c.chosen), c.chosen);
    }
}

} // namespace
