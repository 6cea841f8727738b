/*
 * Finds the newest crash log the program left, decides whether it is new and from this version,
 * and shows it in a dialog that sends it by HTTP post or saves it to a file. The same dialog also
 * serves as a feedback window, filled with machine facts and the preferences instead of a crash
 * log. Send, Save and Discard store the current time under a defaults key, and later checks ignore
 * any log not modified after that time; Remind Me Later stores nothing. Whether the dialog sends
 * or saves depends only on whether the report address is empty.
 */
#include "app/CrashReporter.h"

#include "app/CrashLogWriter.h"
#include "app/CrashReporterFile.h"
#include "app/SystemInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileOperations.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertPresenter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

constexpr qint64 kLargestLog = 16 * 1024 * 1024;
const QString kCrashSeparator = QStringLiteral("\n\n**********\n\n");
const QString kUnreadable = QStringLiteral("*** Couldn't read Report ***");

std::optional<QUrl> g_reportAddress;

// The reporter's strings table.
QString text(const char *key)
{
    // Built once, on the first call, so the translations are the ones in force at that time; an
    // unknown key gives an empty string.
    static const QMap<QString, QString> table = {
        {QStringLiteral("FEEDBACK_EXPLANATION_TEXT"),
         JXCrashReporter::tr("Tell us what you think of %%APPNAME, what you miss in it or what "
                             "went wrong. The information about your system on the second tab "
                             "is sent with your message.")},
        {QStringLiteral("FEEDBACK_MESSAGE_TEXT"),
         JXCrashReporter::tr("Name: %%LONGUSERNAME\nE-mail: %%EMAILADDRESS\n\nYour message:\n")},
        {QStringLiteral("MISSING_EMAIL_ADDRESS"),
         JXCrashReporter::tr("(please give an address if you would like an answer)")},
        {QStringLiteral("SYSTEM_INFO_TAB_NAME"), JXCrashReporter::tr("System Information")},
        {QStringLiteral("COULDNT_SEND_CRASH_REPORT_ERROR"),
         JXCrashReporter::tr("The crash report could not be sent.")},
        {QStringLiteral("COULDNT_SEND_FEEDBACK_ERROR"),
         JXCrashReporter::tr("Your feedback could not be sent.")},
        {QStringLiteral("COULDNT_SEND_CRASH_REPORT_ERROR_OK"), JXCrashReporter::tr("OK")},
    };
    return table.value(QString::fromLatin1(key));
}

// A report the program cannot send is saved, and the explanation says so.
QString explanation(bool feedbackMode, bool saves)
{
    // "saves" is true when there is no report address, so the wording asks the user to save and
    // attach rather than send.
    if (feedbackMode)
        return saves ? JXCrashReporter::tr(
                           "Tell us what you think of %%APPNAME, what you miss in it or what went "
                           "wrong. Save your message, with the information about your system on "
                           "the second tab, as a file you can attach to a bug report.")
                     : text("FEEDBACK_EXPLANATION_TEXT");
    return saves ? JXCrashReporter::tr(
                       "%%APPNAME quit unexpectedly the last time you used it. Please save the "
                       "report below, with a few words on what you were doing, and attach it to a "
                       "bug report, so that the problem can be found and fixed.")
                 : JXCrashReporter::tr(
                       "%%APPNAME quit unexpectedly the last time you used it. Please send the "
                       "report below, with a few words on what you were doing, so that the "
                       "problem can be found and fixed.");
}

QString crashInformation()
{
    return JXCrashReporter::tr(
        "Name: %%LONGUSERNAME\nE-mail: %%EMAILADDRESS\n\nWhat were you doing when it quit?\n");
}

QString corePrefix(int cores)
{
    // Four cores give "4x " in front of the speed; one core or none gives nothing.
    return cores > 1 ? QStringLiteral("%1x ").arg(cores) : QString();
}

QString gigahertz(long megahertz)
{
    // Megahertz shown as gigahertz with two decimals, e.g. 2400 gives "2.40".
    return QString::asprintf("%.2f", static_cast<double>(megahertz) / 1000.0);
}

QString quotedIfNeeded(const QString &value)
{
    // Only strings made wholly of these characters stay bare; an empty string fails the "+" and
    // comes out as "". Otherwise backslashes are doubled and quotes escaped, so a"b gives "a\"b".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.$/:-]+$"));
    if (plain.match(value).hasMatch())
        return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString describe(const QVariant &value, const QString &indent);

QString describeMap(const QVariantMap &map, const QString &indent)
{
    QString out = QStringLiteral("{\n");
    // Each entry sits four spaces deeper than its braces, and a nested map carries that deeper
    // indent on to its own entries and closing brace. QVariantMap iterates in key order, so the
    // output is sorted by key.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out += indent + QStringLiteral("    ") + quotedIfNeeded(it.key()) + QStringLiteral(" = ") +
               describe(it.value(), indent + QStringLiteral("    ")) + QStringLiteral(";\n");
    return out + indent + QLatin1Char('}');
}

// A value in the old property-list text form.
QString describe(const QVariant &value, const QString &indent)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return describeMap(value.toMap(), indent);
    case QMetaType::QVariantList: {
        QStringList items;
        // List items keep the list's indent and are joined on one line, so only maps inside them
        // break lines.
        for (const QVariant &item : value.toList())
            items.append(describe(item, indent));
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    case QMetaType::QByteArray:
        // Bytes are shown as hex between angle brackets, e.g. two bytes 0x01 0xff give <01ff>.
        return QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex()) +
               QLatin1Char('>');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return quotedIfNeeded(value.toString());
    }
}

QString preferencesDescription()
{
    return describeMap(lq::UserDefaults::standard().dictionaryRepresentation(), QString());
}

// UTF-8 (a byte-order mark honoured), else Latin-1.
QString decodedLog(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);
    // A single bad UTF-8 sequence anywhere makes the whole log be read as Latin-1, which cannot
    // fail.
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

QString lastCrashOf(const QString &path)
{
    const std::optional<QByteArray> bytes =
        lq::readRegularFile(path, kLargestLog, lq::LinkHandling::Follow, nullptr);
    if (!bytes)
        return kUnreadable;
    // The log holds crashes joined by the separator, and only the last part is kept. split always
    // returns at least one part, so constLast is safe even for an empty file.
    return decodedLog(*bytes).split(kCrashSeparator).constLast();
}

// False when a "Version:" line names another version than this one.
bool writtenByThisVersion(const QString &crash)
{
    const QString version = lq::Bundle::shortVersion();
    // With no known version every log counts as this version's.
    if (version.isEmpty())
        return true;
    for (const QString &line : crash.split(QLatin1Char('\n'))) {
        const QStringList words =
            line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Only the first word after "Version:" is compared, so "Version: 1.2 (34)" compares "1.2".
        // Any one differing Version line rejects the log, even if another line matches.
        if (words.size() > 1 && words.first() == QLatin1String("Version:") &&
            words.at(1) != version)
            return false;
    }
    return true;
}

double secondsSince1970(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QString filledTemplate(QString text)
{
    const QString appName = lq::Bundle::name();
    const QString userName = system_info::longUserName();
    // Applied to the explanation and the comments text only, never to the crash log. The e-mail
    // placeholder is always replaced by the request to give an address.
    return text.replace(QStringLiteral("%%APPNAME"), appName)
        .replace(QStringLiteral("%%LONGUSERNAME"), userName)
        .replace(QStringLiteral("%%EMAILADDRESS"), ::text("MISSING_EMAIL_ADDRESS"));
}

} // namespace

MachineFacts MachineFacts::current()
{
    return {system_info::JXMachineName(), system_info::JXCountCores(), system_info::JXClockSpeed(),
            system_info::JXSystemVersionString()};
}

JXCrashReporter::JXCrashReporter(const QString &logText, const MachineFacts &facts, QWidget *parent)
    : JXCrashReporter(logText, facts, false, parent)
{}

JXCrashReporter::JXCrashReporter(const MachineFacts &facts, QWidget *parent)
    : JXCrashReporter(QString(), facts, true, parent)
{}

JXCrashReporter::JXCrashReporter(const QString &logText, const MachineFacts &facts,
                                 bool feedbackMode, QWidget *parent)
    : QDialog(parent), m_feedbackMode(feedbackMode)
{
    // The delegating constructors reach here with feedbackMode set, and m_feedbackMode is set
    // before buildWindow reads it for the Cancel/Discard label.
    setWindowTitle(feedbackMode ? tr("Send Feedback") : tr("Crash Report"));
    const bool saves = reportAddress().isEmpty();
    buildWindow(explanation(feedbackMode, saves),
                feedbackMode ? text("FEEDBACK_MESSAGE_TEXT") : crashInformation(), saves);
    if (!feedbackMode) {
        // In crash mode the caller's log goes into the read-only second tab as it is.
        m_crashLogField->setPlainText(logText);
        return;
    }
    // Feedback has no crash to come back to, so Remind Me Later is hidden. Tab 1 is the crash-log
    // tab added second in buildWindow, renamed and reused for the system information.
    m_remindButton->hide();
    m_switchTabView->setTabText(1, text("SYSTEM_INFO_TAB_NAME"));
    m_crashLogField->setPlainText(
        QStringLiteral("Application: %1 %2\nModel: %3\nCPU Speed: %4%5 GHz\nSystem Version: "
                       "%6\n\nPreferences:\n%7")
            .arg(lq::Bundle::name(), lq::Bundle::buildRevision(), facts.machineName,
                 corePrefix(facts.cores), gigahertz(facts.megahertz), facts.systemVersion,
                 preferencesDescription()));
}

JXCrashReporter::~JXCrashReporter() = default;

void JXCrashReporter::buildWindow(const QString &explanation, const QString &information,
                                  bool saves)
{
    m_explanationField = new QLabel(filledTemplate(explanation));
    m_explanationField->setWordWrap(true);
    m_informationField = new QPlainTextEdit(filledTemplate(information));
    m_informationField->setObjectName(QStringLiteral("informationField"));
    m_crashLogField = new QPlainTextEdit;
    m_crashLogField->setObjectName(QStringLiteral("crashLogField"));
    m_crashLogField->setReadOnly(true);
    m_crashLogField->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_switchTabView = new QTabWidget;
    m_switchTabView->addTab(m_informationField, tr("Your Comments"));
    m_switchTabView->addTab(m_crashLogField, tr("Crash Log"));
    m_progressIndicator = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a busy indicator rather than a percentage; it stays hidden
    // until a send starts.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(120);
    m_progressIndicator->hide();

    m_sendButton = new QPushButton(saves ? tr("Save Report…") : tr("Send"));
    m_sendButton->setObjectName(saves ? QStringLiteral("saveButton")
                                      : QStringLiteral("sendButton"));
    m_sendButton->setDefault(true);
    m_remindButton = new QPushButton(tr("Remind Me Later"));
    m_remindButton->setObjectName(QStringLiteral("remindButton"));
    m_discardButton = new QPushButton(m_feedbackMode ? tr("Cancel") : tr("Discard"));
    m_discardButton->setObjectName(QStringLiteral("discardButton"));
    // The one default button either saves or sends, chosen by the same "saves" flag as its label.
    connect(m_sendButton, &QPushButton::clicked, this,
            saves ? &JXCrashReporter::saveCrashReport : &JXCrashReporter::sendCrashReport);
    connect(m_remindButton, &QPushButton::clicked, this, &JXCrashReporter::remindMeLater);
    connect(m_discardButton, &QPushButton::clicked, this, &JXCrashReporter::discardCrashReport);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_progressIndicator);
    buttons->addStretch();
    buttons->addWidget(m_discardButton);
    buttons->addWidget(m_remindButton);
    buttons->addWidget(m_sendButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_explanationField);
    layout->addWidget(m_switchTabView, 1);
    layout->addLayout(buttons);
    resize(560, 440);
}

QUrl JXCrashReporter::reportAddress()
{
    // A stored address overrides the built-in one; storing an empty URL switches dialogs built
    // afterwards to saving, and storing nullopt restores the built-in address.
    return g_reportAddress.value_or(QUrl(QStringLiteral(LQ_REPORT_ADDRESS)));
}

void JXCrashReporter::setReportAddress(std::optional<QUrl> address)
{
    g_reportAddress = std::move(address);
}

QString JXCrashReporter::reportText() const
{
    // The user's comments come first, then a line of equals signs, then the log or system
    // information.
    return m_informationField->toPlainText() + QStringLiteral("\n==========\n") +
           m_crashLogField->toPlainText();
}

void JXCrashReporter::saveCrashReport()
{
    const QString name = m_feedbackMode ? tr("%1 Feedback.txt") : tr("%1 Crash Report.txt");
    // If the file is not written the dialog stays open and no date is stored, so the user can try
    // again.
    if (!saveReportToFile(reportText(), name.arg(lq::Bundle::name())))
        return;
    storeHandledDate();
    accept();
}

void JXCrashReporter::sendCrashReport()
{
    const QByteArray boundary(kBoundary);
    QString report = reportText();
    // Any copy of the boundary inside the report is rewritten first, so the report cannot end the
    // multipart part early.
    report.replace(QString::fromLatin1(boundary), QStringLiteral("USED_TO_BE_KHTMLBOUNDARY"));
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"crashlog\"\r\n\r\n" +
                            report.toUtf8() + "\r\n--" + boundary + "--\r\n";

    QNetworkRequest request(reportAddress());
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setRawHeader("User-Agent", "JXCrashReporter");
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));
    m_progressIndicator->show();
    // All three buttons stay disabled until the reply finishes, which prevents a second post or
    // closing mid-send.
    m_sendButton->setEnabled(false);
    m_remindButton->setEnabled(false);
    m_discardButton->setEnabled(false);
    // Created on the first send and owned by the dialog, so a retry reuses it.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_connection = m_network->post(request, body);
    connect(m_connection, &QNetworkReply::finished, this, &JXCrashReporter::connectionFinished);
}

void JXCrashReporter::connectionFinished()
{
    // m_connection is cleared before anything else; deleteLater only frees the reply after control
    // returns to the event loop, so reading its attributes below is still valid.
    QNetworkReply *reply = std::exchange(m_connection, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    // A network error wins over the status; with no error, anything outside 200–299 fails,
    // including 0 when the reply carries no HTTP status.
    if (reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    else if (status < 200 || status > 299)
        error = tr("The server answered with status %1.").arg(status);
    // The date is stored only on success, so a failed crash report is offered again on the next
    // check.
    if (error.isEmpty())
        storeHandledDate();
    // Queued, so the modal alert and accept() run after this slot has returned rather than inside
    // the reply's finished signal.
    QMetaObject::invokeMethod(
        this, [this, error] { showFinishedMessage(error); }, Qt::QueuedConnection);
}

void JXCrashReporter::showFinishedMessage(const QString &error)
{
    if (!error.isEmpty()) {
        lq::AlertRequest alert;
        alert.messageText = text(m_feedbackMode ? "COULDNT_SEND_FEEDBACK_ERROR"
                                                : "COULDNT_SEND_CRASH_REPORT_ERROR");
        alert.informativeText = error;
        alert.buttons = {text("COULDNT_SEND_CRASH_REPORT_ERROR_OK")};
        lq::AlertPresenter::current().runModal(alert);
    }
    // The dialog closes after a failure too; only the stored date differs.
    accept();
}

void JXCrashReporter::remindMeLater()
{
    // No date is stored, so the same log is offered again on the next check.
    reject();
}

void JXCrashReporter::discardCrashReport()
{
    // Storing the date makes every log not modified after now count as handled.
    storeHandledDate();
    reject();
}

void JXCrashReporter::storeHandledDate()
{
    if (m_feedbackMode) // feedback leaves the date of the crashes alone
        return;
    lq::UserDefaults &defaults = lq::UserDefaults::standard();
    // JXCrashReporterCheckForCrash compares this time with the log's modification time, and only a
    // later modification shows the dialog again.
    defaults.setDouble(QLatin1String(kLastCrashReportDateKey), lq::Date::now().secondsSince1970());
    defaults.synchronize();
}

void JXFeedbackProvider::orderFrontFeedbackWindow()
{
    // Parentless and non-modal, unlike the crash dialog; WA_DeleteOnClose frees it when it closes.
    auto *reporter = new JXCrashReporter(MachineFacts::current());
    reporter->setAttribute(Qt::WA_DeleteOnClose);
    reporter->show();
    reporter->raise();
    reporter->activateWindow();
}

QString JXCrashReporterFindTenFiveCrashReportPath(const QString &programName, const QString &folder)
{
    const QString prefix = programName + QLatin1Char('_');
    QDir base(folder);
    QString newest;
    QDateTime newestDate;
    // Searches subfolders too, but the prefix is tested on the path relative to the folder, so a
    // log in a subfolder matches only if that subfolder's name starts with the prefix.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString relative = base.relativeFilePath(path);
        if (!relative.startsWith(prefix) || !relative.endsWith(QLatin1String(".crash")))
            continue;
        const QDateTime modified = entries.fileInfo().lastModified();
        // The newest modification time wins; on a tie the first file found is kept. No match
        // returns an empty string.
        if (newest.isEmpty() || modified > newestDate) {
            newest = path;
            newestDate = modified;
        }
    }
    return newest;
}

bool JXCrashReporterCheckForCrash(const MachineFacts &facts)
{
    try {
        const QString found = JXCrashReporterFindTenFiveCrashReportPath(crash_log::programName(),
                                                                        crash_log::folder());
        if (found.isEmpty())
            return false;
        // canonicalFilePath follows links and is empty when the target is gone, so a dangling link
        // fails exists() below.
        const QFileInfo log(QFileInfo(found).canonicalFilePath());
        lq::UserDefaults &defaults = lq::UserDefaults::standard();
        const double handled =
            defaults.doubleForKey(QLatin1String(JXCrashReporter::kLastCrashReportDateKey));
        // A log not modified after the last stored handling date has already been sent, saved or
        // discarded.
        if (!log.exists() || secondsSince1970(log.lastModified()) <= handled)
            return false;
        const QString crash = lastCrashOf(log.filePath());
        if (!writtenByThisVersion(crash))
            return false;
        // The machine facts and preferences go in front of and after the crash text; this is the
        // text later posted or saved.
        const QString logText =
            QStringLiteral("Model: %1\nCPU Speed: %2%3 GHz\n%4\n\nPreferences:\n%5")
                .arg(facts.machineName, corePrefix(facts.cores), gigahertz(facts.megahertz), crash,
                     preferencesDescription());
        JXCrashReporter reporter(logText, facts);
        // exec() blocks until the dialog closes; true means only that the dialog was shown,
        // whatever the user chose.
        reporter.exec();
        return true;
    } catch (const std::exception &exception) {
        // Any standard exception thrown during the check is logged and treated as no crash found,
        // so start-up continues.
        lq::log(QStringLiteral("Error during check for crash: %1\n")
                    .arg(QString::fromUtf8(exception.what())));
        return false;
    }
}
