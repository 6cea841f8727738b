#include "platform/ui/QtPanelPresenter.h"

#include "platform/ui/FilePanel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

namespace lq {
namespace {

QString nameFilterFor(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return QStringLiteral("*");
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return patterns.join(QLatin1Char(' '));
}

// A file dialog that shows a panel, keeps its file filter in step with the panel's allowed
// extensions, completes a typed save name before the overwrite check sees it, and takes a package
// as a file.
class PanelDialog : public QFileDialog
{
public:
    explicit PanelDialog(FilePanel &panel) : m_panel(panel)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        const bool saving = panel.kind() == FilePanel::Kind::Save;
        setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (saving)
            setFileMode(QFileDialog::AnyFile);
        else
            setFileMode(panel.choosesFolder() ? QFileDialog::Directory : QFileDialog::ExistingFile);
        // A panel making a folder leaves replacing what is there to its caller.
        setOption(QFileDialog::DontConfirmOverwrite, saving && panel.choosesFolder());
        setOption(QFileDialog::ShowDirsOnly, panel.choosesFolder());
        setOption(QFileDialog::ReadOnly, !panel.canCreateFolders());
        setWindowTitle(panel.title());
        if (!panel.message().isEmpty())
            showMessage(panel.message());
        if (!panel.prompt().isEmpty())
            setLabelText(QFileDialog::Accept, panel.prompt());
        if (!panel.nameFieldLabel().isEmpty())
            setLabelText(QFileDialog::FileName, panel.nameFieldLabel());
        if (!panel.directory().isEmpty())
            setDirectory(panel.directory());
        if (saving && !panel.nameFieldStringValue().isEmpty())
            selectFile(panel.nameFieldStringValue());
        applyExtensions(panel.allowedExtensions());
        connect(&panel, &FilePanel::allowedExtensionsChanged, this, &PanelDialog::applyExtensions);
        connect(this, &QFileDialog::directoryEntered, this, &PanelDialog::leavePackage);
        if (QWidget *accessory = panel.accessoryView()) {
            auto *grid = qobject_cast<QGridLayout *>(layout());
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            accessory->show();
        }
    }

    ~PanelDialog() override
    {
        // The accessory belongs to the panel and outlives the dialog.
        if (QWidget *accessory = m_panel.accessoryView()) {
            layout()->removeWidget(accessory);
            accessory->setParent(nullptr);
        }
    }

    void accept() override
    {
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QString typed = selectedFiles().value(0);
            const QString completed = m_panel.completedPath(typed);
            if (!typed.isEmpty() && completed != typed)
                selectFile(completed);
        }
        // The file dialog would enter them.
        const QString chosen = selectedFiles().value(0);
        if (FilePanel::isPackage(chosen)) {
            choosePackage(chosen);
            return;
        }
        if (savesFolder() && QFileInfo(chosen).isDir() && isTyped(chosen)) {
            m_folder = chosen;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

    // The package or folder taken as it is; empty when the file dialog answered.
    QString chosenFolder() const { return m_folder; }

private:
    // Entered by a double click or Return in the list: taken as a file is, from its folder.
    void leavePackage(const QString &folder)
    {
        if (!FilePanel::isPackage(folder))
            return;
        setDirectory(QFileInfo(folder).path());
        choosePackage(folder);
    }

    // A save panel that makes a folder: its caller asks before replacing what is there.
    bool savesFolder() const
    {
        return acceptMode() == QFileDialog::AcceptSave && m_panel.choosesFolder();
    }

    // Whether path is what the name field holds, not a folder the list or the field went to.
    bool isTyped(const QString &path) const
    {
        const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = field ? field->text().trimmed() : QString();
        return !typed.isEmpty() &&
               QFileInfo(directory().absoluteFilePath(typed)).absoluteFilePath() ==
                   QFileInfo(path).absoluteFilePath();
    }

    // Not a folder for an open panel choosing one; replacing one is confirmed as for a file,
    // except by a save panel that makes a folder.
    void choosePackage(const QString &package)
    {
        if (m_panel.choosesFolder() && !savesFolder())
            return;
        if (acceptMode() == QFileDialog::AcceptSave && !savesFolder() &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(package).fileName()),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes)
            return;
        m_folder = package;
        QDialog::accept();
    }

    // Above everything the dialog lays out: its grid moves down a row.
    void showMessage(const QString &message)
    {
        auto *grid = qobject_cast<QGridLayout *>(layout());
        struct Placed
        {
            QLayoutItem *item;
            int row, column, rowSpan, columnSpan;
        };
        QList<Placed> placed;
        while (grid->count() > 0) {
            Placed p{};
            grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            p.item = grid->takeAt(0);
            placed.append(p);
        }
        for (const Placed &p : placed)
            grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
        auto *label = new QLabel(message, this);
        label->setWordWrap(true);
        grid->addWidget(label, 0, 0, 1, grid->columnCount());
    }

    void applyExtensions(const QStringList &extensions)
    {
        setNameFilter(nameFilterFor(extensions));
        setDefaultSuffix(extensions.value(0));
    }

    FilePanel &m_panel;
    QString m_folder;
};

} // namespace

std::optional<QString> QtPanelPresenter::choosePath(FilePanel &panel)
{
    PanelDialog dialog(panel);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (!dialog.chosenFolder().isEmpty())
        return dialog.chosenFolder();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace lq
