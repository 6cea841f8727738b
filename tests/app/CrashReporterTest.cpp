// The crash reporter: logs a crash leaves, what the next start offers of them, and the report as
// it reaches the report address, or the file it is saved in when the build set no address.

#include "app/CrashReporter.h"

#include "app/CrashLogWriter.h"
#include "app/SystemInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClockSource.h"
#include "shared/ScopedEnvironment.h"
#include "support/FolderContents.h"
#include "support/KilledChild.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/ScriptedPanelPresenter.h"
#include "support/TestUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace lq::test {
namespace {

// Set only in the environment of the child started by ACrashedChildLeavesALogTheNextStartOffers;
// its value picks the way the child dies, and when it is empty the child test skips.
constexpr char kCrashVariable[] = "LQ_CRASH_REPORTER_CHILD";
// The parent's crash folder (a child test program has folders of its own).
constexpr char kFolderVariable[] = "LQ_CRASH_REPORTER_FOLDER";

// Answers one HTTP request with a status and keeps what it received.
class LoopbackServer
{
public:
    // Every connection appends to the same received buffer, so a test should let only one request
    // arrive per server.
    explicit LoopbackServer(int status) : m_status(status)
    {
        // With no port given, the system picks a free one; address() reads it back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // readyRead can fire several times for one request, so bytes pile up in received until
            // the whole request has arrived.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                // The end < 0 test comes first so Content-Length is never read from an unfinished
                // header block. For example, headers ending at index 100 with Content-Length 250
                // need at least 100 + 4 + 250 = 354 bytes.
                const qsizetype end = received.indexOf("\r\n\r\n");
                if (end < 0 || received.size() < end + 4 + contentLength())
                    return;
                // The reply carries the status given to the constructor and an empty body, then
                // the connection closes, which ends the reporter's request.
                socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                              " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
    }
    QUrl address() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/report").arg(m_server.serverPort()));
    }
    // Matches the name without regard to case. The lines are split on '\n' alone, so trimmed()
    // strips the '\r' each one keeps. Without the header, the result is empty.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : received.left(received.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
    // Everything after the first blank line, the request body as sent.
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }

    QByteArray received;

private:
    // A missing or non-numeric header parses as 0, so a request without a body is answered as soon
    // as its headers end.
    qsizetype contentLength() const { return header("Content-Length").toLongLong(); }

    QTcpServer m_server;
    int m_status;
};

// The button start() clicks in the reporter window.
enum class Answer { Send, Save, Remind, Discard };

// What one start saw: whether the reporter window showed during the check, and the crash log text
// it held.
struct Offer
{
    bool offered = false;
    QString log;
};

class CrashReporterTest : public ::testing::Test
{
protected:
    // Each test gets its own state directory and an empty crash folder before anything asks for a
    // log.
    CrashReporterTest()
    {
        environment.set("XDG_STATE_HOME", state.path());
        QDir().mkpath(crash_log::folder());
        JXCrashReporter::setReportAddress(QUrl()); // none, whatever the build set
    }
    // Resets with std::nullopt, not the empty QUrl the constructor sets, so no test leaves its
    // address behind for the next.
    ~CrashReporterTest() override { JXCrashReporter::setReportAddress(std::nullopt); }

    // For example, stamp "2026-01-01-000000" gives "<program name>_2026-01-01-000000_host.crash"
    // inside the crash folder.
    static QString logPath(const QString &stamp)
    {
        return QDir(crash_log::folder())
            .filePath(crash_log::programName() + QLatin1Char('_') + stamp + "_host.crash");
    }
    // The modification time is passed in because the cases order logs by it, such as one a minute
    // older than now.
    static void writeLog(const QString &stamp, const QByteArray &text,
                         const QDateTime &modified = QDateTime::currentDateTime())
    {
        QFile file(logPath(stamp));
        // A failing ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Flushed before the time is set, so data written later at close cannot move the
        // modification time again.
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // The Version line defaults to the bundle's short version, so the log counts as this
    // version's; passing "0.9" makes one of another version.
    static QByteArray crash(const QByteArray &what, const QString &version = Bundle::shortVersion())
    {
        return "Process:     test\nVersion:     " + version.toUtf8() + " (abc)\n" + what + "\n";
    }

    // A start of the program: the check runs, and the window it shows gets the answer.
    Offer start(Answer answer, const QString &comment = {})
    {
        Offer offer;
        QTimer poll;
        // The 10 ms timer fires while the check is still running, and that is how the test answers
        // the window from inside the check. The offered flag keeps later ticks from clicking a
        // second time.
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *reporter = qobject_cast<JXCrashReporter *>(QApplication::activeModalWidget());
            if (!reporter || !reporter->isVisible() || offer.offered)
                return;
            offer.offered = true;
            offer.log = reporter->findChild<QPlainTextEdit *>("crashLogField")->toPlainText();
            if (!comment.isEmpty())
                reporter->findChild<QPlainTextEdit *>("informationField")->setPlainText(comment);
            const char *button = answer == Answer::Send     ? "sendButton"
                                 : answer == Answer::Save   ? "saveButton"
                                 : answer == Answer::Remind ? "remindButton"
                                                            : "discardButton";
            reporter->findChild<QPushButton *>(QLatin1String(button))->click();
        });
        poll.start(10);
        // The check must return true exactly when the window showed during the call.
        EXPECT_EQ(JXCrashReporterCheckForCrash(facts), offer.offered);
        return offer;
    }

    QTemporaryDir state;
    ScopedEnvironment environment;
    TestUserDefaults defaults;
    ScriptedAlertPresenter alerts;
    // The 2400 shows in the log as "CPU Speed: 2.40 GHz".
    MachineFacts facts{QStringLiteral("Unknown (Test Machine)"), 1, 2400, QStringLiteral("12.5.0")};
};

TEST_F(CrashReporterTest, TheNewestLogOfThisVersionIsOfferedWithItsLastCrash)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char *name;
        QList<std::pair<QByteArray, QDateTime>> logs; // written as files, or folders when empty
        bool offered;
        QString shows;
        QString hides;
    };
    // Three crashes in one file, split by starred lines; only the last one should show.
    const QByteArray three = crash("first") + "\n\n**********\n\n" + crash("second") +
                             "\n\n**********\n\n" + crash("third");
    // An empty text makes a folder where the log would be, which the reporter reports as
    // unreadable. The byte 0xE9 is not valid UTF-8, and it is expected to show as é.
    const Case cases[] = {
        {"the later of two",
         {{crash("older"), now.addSecs(-60)}, {crash("newer"), now}},
         true,
         "newer",
         "older"},
        {"the last of three", {{three, now}}, true, "third", "second"},
        {"another version", {{crash("other", QStringLiteral("0.9")), now}}, false, {}, {}},
        {"unreadable", {{QByteArray(), now}}, true, "*** Couldn't read Report ***", "\x01"},
        {"Latin-1", {{crash("caf\xe9"), now}}, true, QString::fromUtf8("caf\xc3\xa9"), "\x01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is cleared for each case, so an earlier case's logs do not compete.
        QDir(crash_log::folder()).removeRecursively();
        QDir().mkpath(crash_log::folder());
        int index = 0;
        for (const auto &[text, modified] : c.logs) {
            const QString stamp = QStringLiteral("2026-01-0%1-000000").arg(++index);
            if (text.isEmpty())
                ASSERT_TRUE(QDir().mkpath(logPath(stamp)));
            else
                writeLog(stamp, text, modified);
        }
        // Remind leaves the crash unanswered, so the last-crash date must stay unset.
        const Offer offer = start(Answer::Remind);
        ASSERT_EQ(offer.offered, c.offered);
        EXPECT_FALSE(defaults->contains(JXCrashReporter::kLastCrashReportDateKey));
        if (!c.offered)
            continue;
        EXPECT_TRUE(offer.log.startsWith("Model: Unknown (Test Machine)\nCPU Speed: 2.40 GHz\n"));
        EXPECT_TRUE(offer.log.contains(c.shows)) << offer.log.toStdString();
        EXPECT_FALSE(offer.log.contains(c.hides)) << offer.log.toStdString();
        EXPECT_TRUE(offer.log.contains("\n\nPreferences:\n{"));
    }
}

// 1'700'000'000 is a multiple of 128, the spacing of single-precision values there. So
// 1'700'000'063 is stored 63 s early and 1'700'000'065 is stored 63 s late.
TEST_F(CrashReporterTest, OnlyADeliveredOrDiscardedLogCountsAsDealtWith)
{
    // Times at which a single-precision store is off by about a minute: 63 s late, 63 s early.
    const auto at = [](double seconds) {
        return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000));
    };
    ManualClockSource clock;
    ClockSource::setCurrent(&clock);
    // Puts the system clock back even when an ASSERT leaves the test early.
    const auto systemClock = qScopeGuard([] { ClockSource::setCurrent(nullptr); });
    struct Case
    {
        const char *name;
        Answer answer;
        int status; // 0: nobody listens; -1: no address, the report is saved
        bool offeredAgain;
    };
    // Only a discard, a send answered with 200 or a save keeps the log from being offered again.
    const Case cases[] = {
        {"discard", Answer::Discard, 200, false}, {"sent", Answer::Send, 200, false},
        {"saved", Answer::Save, -1, false},       {"remind", Answer::Remind, 200, true},
        {"refused", Answer::Send, 0, true},       {"server error", Answer::Send, 500, true},
    };
    const QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        defaults->removeObject(JXCrashReporter::kLastCrashReportDateKey);
        QDir(crash_log::folder()).removeRecursively();
        QDir().mkpath(crash_log::folder());
        // The log is five seconds older than the moment it is dealt with. A date stored 63 s early
        // would make it look newer, and it would be offered again.
        clock.setWallNow(Date::fromSecondsSince1970(1'700'000'063));
        writeLog(QStringLiteral("2026-01-01-000000"), crash("boom"), at(1'700'000'058));
        LoopbackServer server(c.status);
        // Status 0 points at port 1 on the loopback address, where nobody listens, so the send is
        // refused.
        JXCrashReporter::setReportAddress(c.status < 0 ? QUrl()
                                          : c.status   ? server.address()
                                                     : QUrl(QStringLiteral("http://127.0.0.1:1/")));
        ScriptedPanelPresenter panels;
        // The chosen path is used only by the Save case.
        panels.choose(folder.filePath("report.txt"));
        const int alertsBefore = alerts.count();
        ASSERT_TRUE(start(c.answer).offered);
        // Only a send that does not get 200 shows the "could not be sent" alert, and only one.
        const bool failed = c.answer == Answer::Send && c.status != 200;
        EXPECT_EQ(alerts.count(), alertsBefore + (failed ? 1 : 0));
        if (failed) {
            EXPECT_EQ(alerts.last().request.messageText, "The crash report could not be sent.");
        }
        defaults.restart();
        // The second start answers Remind, so any offer comes only from the first answer not
        // counting.
        EXPECT_EQ(start(Answer::Remind).offered, c.offeredAgain);
    }
    // A crash half a minute after the last one was dealt with is a new one.
    clock.setWallNow(Date::fromSecondsSince1970(1'700'000'065));
    // Dealt with at 065, which a single-precision store would shift to 128. The log at 095 is then
    // later than the stored date only when the date is kept exactly.
    writeLog(QStringLiteral("2026-01-02-000000"), crash("boom"), at(1'700'000'060));
    EXPECT_TRUE(start(Answer::Discard).offered);
    writeLog(QStringLiteral("2026-01-03-000000"), crash("again"), at(1'700'000'095));
    EXPECT_TRUE(start(Answer::Remind).log.contains("again"));
}

TEST_F(CrashReporterTest, TheReportArrivesAsOneFormFieldBetweenTwoBoundaries)
{
    // The boundary string is put in the log and in the comment to check that neither can end the
    // form field early.
    writeLog(QStringLiteral("2026-01-01-000000"), crash("boom 0xKhTmLbOuNdArY"));
    LoopbackServer server(200);
    JXCrashReporter::setReportAddress(server.address());
    const Offer offer = start(Answer::Send, QStringLiteral("I typed 0xKhTmLbOuNdArY"));
    ASSERT_TRUE(offer.offered);

    EXPECT_EQ(server.header("Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    EXPECT_EQ(server.header("User-Agent"), "JXCrashReporter");
    // The length header must match the body the server actually received.
    EXPECT_EQ(server.header("Content-Length").toLongLong(), server.body().size());
    // The body holds the comment, a line of equals signs and the log, with every copy of the
    // boundary in the text replaced. The count below then finds only the opening and closing
    // boundaries.
    const QByteArray expected =
        "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"crashlog\"\r\n\r\n"
        "I typed USED_TO_BE_KHTMLBOUNDARY\n==========\n" +
        QString(offer.log).replace("0xKhTmLbOuNdArY", "USED_TO_BE_KHTMLBOUNDARY").toUtf8() +
        "\r\n--0xKhTmLbOuNdArY--\r\n";
    EXPECT_EQ(server.body(), expected);
    EXPECT_EQ(server.body().count("0xKhTmLbOuNdArY"), 2);
}

TEST_F(CrashReporterTest, FeedbackShowsTheSystemAndLeavesTheCrashDateAlone)
{
    JXFeedbackProvider::orderFrontFeedbackWindow();
    JXCrashReporter *reporter = nullptr;
    // The feedback window is not modal, so it is found among the visible top-level windows
    // instead.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<JXCrashReporter *>(window); found && found->isVisible())
            reporter = found;
    ASSERT_NE(reporter, nullptr);
    EXPECT_TRUE(reporter->feedbackMode());
    EXPECT_TRUE(reporter->findChild<QPushButton *>("remindButton")->isHidden());
    EXPECT_EQ(reporter->findChild<QTabWidget *>()->tabText(1), "System Information");
    const QString log = reporter->findChild<QPlainTextEdit *>("crashLogField")->toPlainText();
    EXPECT_TRUE(log.startsWith("Application: Luma Quill " + Bundle::buildRevision() + "\n"));
    EXPECT_TRUE(log.contains("\nSystem Version: ")) << log.toStdString();
    // Screenshot saved beside the test program for inspection; it is not compared.
    reporter->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath("crash-reporter-feedback.png"));
    // The pointer turns null once the window is deleted, which shows that saving closed it.
    QPointer<JXCrashReporter> gone(reporter);
    const QTemporaryDir folder;
    ScriptedPanelPresenter panels;
    panels.choose(folder.filePath("feedback.txt"));
    reporter->findChild<QPushButton *>("saveButton")->click();
    // Runs the pending deleteLater calls so the deletion can be seen without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // The saved file ends with the system information the window showed.
    EXPECT_TRUE(folderContents(folder.path()).value("feedback.txt").endsWith(log.toUtf8()));
    EXPECT_FALSE(defaults->contains(JXCrashReporter::kLastCrashReportDateKey));
}

TEST_F(CrashReporterTest, SaveReportWritesTheReportAndStaysOpenWhenItCannot)
{
    const QTemporaryDir folder;
    QFile older(folder.filePath("report.txt"));
    // An existing report.txt, which the second save must replace.
    ASSERT_TRUE(older.open(QIODevice::WriteOnly) && older.write("an older report") > 0);
    older.close();
    ScriptedPanelPresenter panels;
    // The first save goes into a folder that does not exist, so it fails and the window stays
    // open.
    panels.choose(folder.filePath("missing/report.txt"));
    panels.choose(folder.filePath("report")); // the panel adds the extension
    JXCrashReporter reporter(QStringLiteral("the log"), facts);
    reporter.show();
    reporter.grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath("crash-reporter-save.png"));
    auto *save = reporter.findChild<QPushButton *>("saveButton");
    EXPECT_EQ(save->text(), "Save Report…");

    save->click();
    EXPECT_TRUE(reporter.isVisible());
    EXPECT_EQ(alerts.last().request.messageText, "The report could not be saved.");
    EXPECT_EQ(alerts.last().request.informativeText, "There is no such file or folder.");
    save->click();
    EXPECT_FALSE(reporter.isVisible());
    const QString comments =
        reporter.findChild<QPlainTextEdit *>("informationField")->toPlainText();
    const QMap<QString, QByteArray> saved = {
        {"report.txt", (comments + "\n==========\nthe log").toUtf8()}};
    EXPECT_EQ(folderContents(folder.path()), saved);
}

// Run as a child: installs the handlers and dies the way the variable says.
TEST(CrashReporterChild, Crash)
{
    const QString how = qEnvironmentVariable(kCrashVariable);
    if (how.isEmpty())
        GTEST_SKIP() << "runs only as a child of LeavesALogTheNextStartOffers";
    // No core file is written for the deliberate crashes.
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Writes into the parent's folder, which the parent passes through kFolderVariable.
    ASSERT_TRUE(crash_log::install(qEnvironmentVariable(kFolderVariable)));
    if (how == "segv")
        ::raise(SIGSEGV);
    else if (how == "abort")
        std::abort();
    else if (how == "exception")
        // Out of the test's reach: a thread's function that throws ends the program.
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    else
        qFatal("fatal test message");
}

TEST_F(CrashReporterTest, ACrashedChildLeavesALogTheNextStartOffers)
{
    struct Case
    {
        const char *how;
        int signal;
        const char *reason;
    };
    // An uncaught exception and a qFatal both end the child with SIGABRT, so only the Reason line
    // tells them apart.
    const Case cases[] = {
        {"segv", SIGSEGV, "Crashed with: SIGSEGV (11)"},
        {"abort", SIGABRT, "Crashed with: SIGABRT (6)"},
        {"exception", SIGABRT, "Reason:      uncaught exception: nobody catches this"},
        {"fatal", SIGABRT, "Reason:      fatal message: fatal test message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        if (c.signal == SIGSEGV && crash_log::sanitizerOwnsFaultSignals())
            continue; // the sanitizer reports the fault itself
        // Cleared for each case, so the log that is found is the one this child wrote.
        QDir(crash_log::folder()).removeRecursively();
        defaults->removeObject(JXCrashReporter::kLastCrashReportDateKey);
        ChildTestProcess child(
            QStringLiteral("CrashReporterChild.Crash"),
            {{kCrashVariable, QString::fromLatin1(c.how)}, {kFolderVariable, crash_log::folder()}});
        ASSERT_TRUE(child.process().waitForFinished(30000));
        EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
        // The test expects the signal that ended the child as its exit code.
        EXPECT_EQ(child.process().exitCode(), c.signal);

        const QString path = JXCrashReporterFindTenFiveCrashReportPath(crash_log::programName(),
                                                                       crash_log::folder());
        ASSERT_FALSE(path.isEmpty());
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains("\nVersion:     " + Bundle::shortVersion() + " ("))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        EXPECT_TRUE(text.contains("Backtrace:\n")) << text.toStdString();
        // The next start must offer this log and show the crash reason in it.
        EXPECT_TRUE(start(Answer::Discard).log.contains(c.reason));
    }
}

} // namespace
} // namespace lq::test
