/*
 * Lets the user keep, as a text file, a report the program cannot send. A save panel opens in the
 * Documents folder, limited to .txt and proposing the given name. The text is then written in
 * UTF-8, replacing any chosen file. A failed write is reported in an alert with its reason, and
 * false is returned.
 */
#include "app/CrashReporterFile.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/FileOperations.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/FilePanel.h"
#include "platform/ui/PanelPresenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("JXCrashReporter", text);
}

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A Documents location that is not an existing folder, or is empty, falls back to the home
    // folder, so the panel always opens somewhere real.
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

} // namespace

bool saveReportToFile(const QString &text, const QString &name)
{
    lq::FilePanel panel(lq::FilePanel::Kind::Save);
    panel.setTitle(tr("Save Report"));
    panel.setMessage(tr("Save the report as a file you can attach to a bug report."));
    panel.setDirectory(startFolder());
    panel.setNameFieldStringValue(name);
    panel.setAllowedExtensions({QStringLiteral("txt")});
    const std::optional<QString> path = lq::PanelPresenter::current().runModal(panel);
    if (!path)
        return false;
    lq::Error error;
    if (lq::writeFileReplacing(*path, text.toUtf8(), &error))
        return true;
    lq::AlertRequest alert;
    alert.messageText = tr("The report could not be saved.");
    alert.informativeText = error.failureReason();
    alert.buttons = {tr("OK")};
    lq::AlertPresenter::current().runModal(alert);
    return false;
}
