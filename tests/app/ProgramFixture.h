#pragma once

// What the tests of the real program share: a private home for it, and its start on a desktop.

#include "DesktopSession.h"
#include "document/MyDocument.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Plist.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

// This test program's leak-checker settings (LeakSuppressions.cpp).
extern "C" const char *__lsan_default_suppressions();

namespace lq::test {

using namespace std::chrono_literals;

// A private home for the program: its own data, settings, cache and runtime folders.
class ProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"config", "data", "cache", "runtime"})
            ASSERT_TRUE(QDir().mkpath(home.filePath(QLatin1String(name))));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral("config")));
        // A data folder that does not exist yet: the program makes it with its parents.
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           home.filePath(QStringLiteral("data/new")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                           home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("LUMAQUILL_TEST_DEVICES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("LUMAQUILL_AUDIO_OUTPUT"), QStringLiteral("fake"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Under the leak checker: what the libraries keep that the test programs leave out
        // (their own settings), and what the message bus's client library keeps, is not the
        // program's.
        QFile suppressions(home.filePath(QStringLiteral("lsan.supp")));
        ASSERT_TRUE(suppressions.open(QIODevice::WriteOnly));
        suppressions.write(__lsan_default_suppressions());
        suppressions.write("leak:libdbus-1.so\n");
        suppressions.close();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("fast_unwind_on_malloc=0"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("suppressions=\"%1\"").arg(suppressions.fileName()));
    }

    QString lockPath() const { return home.filePath(QStringLiteral("data/new/Luma Quill/ASLock")); }
    QString socketPath() const
    {
        return home.filePath(QStringLiteral("runtime/lumaquill-%1.socket").arg(::getuid()));
    }

    // Runs the program to its end (a later launch) and answers its exit status; its log goes
    // into output.
    int launchAgain(const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment offscreen = environment;
        offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(offscreen);
        second.start(QStringLiteral(LQ_PROGRAM), arguments);
        const bool finished = second.waitForFinished(20000);
        if (output)
            *output = second.readAll();
        if (!finished) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // Starts the program under desktop with arguments: the window of its untitled note once it
    // is active; empty, with the failure told, when none came.
    static QString startWithNote(lq::test::DesktopSession &desktop,
                                 const QStringList &arguments = {})
    {
        if (!desktop.start(QStringLiteral(LQ_PROGRAM), arguments)) {
            ADD_FAILURE() << desktop.output().toStdString();
            return QString();
        }
        const QStringList windows = desktop.waitForWindows(QStringLiteral("Untitled"), 1, 60s);
        if (windows.size() != 1 || !desktop.waitUntilActive(windows.first(), 30s)) {
            ADD_FAILURE() << "no active untitled note\n" << desktop.output().toStdString();
            return QString();
        }
        return windows.first();
    }

    // Settings as an earlier session left them: true for each key of on.
    void writeSettings(const QStringList &on) const
    {
        const QString settings = home.filePath(QStringLiteral("config/Luma Quill/settings.plist"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        const lq::PlistPtr defaults(plist_new_dict());
        for (const QString &key : on)
            plist_dict_set_item(defaults.get(), key.toUtf8().constData(), plist_new_bool(1));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lq::plistToBinary(defaults.get()));
    }

    // Saves the active untitled note at path (named name) as the user does: Ctrl+S, the path
    // typed into the Save As panel, Return; its window then bears the name.
    static void saveAs(lq::test::DesktopSession &desktop, const QString &path, const QString &name)
    {
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+s")));
        const QStringList panels = desktop.waitForWindows(QStringLiteral("Save As"), 1, 30s);
        ASSERT_EQ(panels.size(), 1);
        ASSERT_TRUE(desktop.waitUntilActive(panels.first(), 30s));
        ASSERT_TRUE(desktop.key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(desktop.type(path));
        ASSERT_TRUE(desktop.key(QStringLiteral("Return")));
        EXPECT_EQ(desktop.waitForWindows(name, 1, 30s).size(), 1) << desktop.output().toStdString();
    }

    // A note saved at path holding text, as an earlier session left it.
    static void writeNote(const QString &path, const QString &text)
    {
        const std::unique_ptr<MyDocument> note = MyDocument::create();
        ASSERT_NE(note, nullptr);
        note->replaceCharacters(lq::TextRange{0, 0}, text);
        lq::Error error;
        ASSERT_TRUE(note->saveToUrl(path, lq::SaveOperation::SaveAs, &error))
            << error.localizedDescription().toStdString();
    }

    // The titles of the program's windows once they kept the same for two seconds, oldest first
    // and joined by " | " (empty when they never did).
    static std::string settledTitles(lq::test::DesktopSession &desktop)
    {
        QStringList titles = desktop.titles();
        QElapsedTimer same;
        same.start();
        const bool settled = QTest::qWaitFor(
            [&] {
                if (const QStringList now = desktop.titles(); now != titles) {
                    titles = now;
                    same.start();
                }
                return same.elapsed() >= 2000;
            },
            60000);
        return settled ? titles.join(QStringLiteral(" | ")).toStdString() : std::string();
    }

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace lq::test
