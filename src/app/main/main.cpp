/*
 * Starts the program. It first answers help and version requests without a display. It then parses
 * the launch arguments and hands them to an already running copy if there is one. Otherwise it
 * installs the process-wide factories, presenters and menus, takes the data folder, listens for
 * later launches, opens this launch's files and runs the event loop. Many of these objects live on
 * main's stack and are registered through static setCurrent calls, and the end lambda unregisters
 * several of them before main returns. The order of the steps matters: the forwarder listens
 * before start-up waits on the user, and deliverRequests runs only after this launch's files are
 * open.
 */
#include "app/AppDelegate.h"
#include "app/AppMenus.h"
#include "app/CrashLogWriter.h"
#include "app/InstanceForwarder.h"
#include "app/LQApplication.h"
#include "app/LaunchArguments.h"
#include "app/LaunchOpening.h"
#include "app/LoggingAlertPresenter.h"
#include "app/LumaDocumentController.h"
#include "document/ImportMediaDialogs.h"
#include "document/MyDocument.h"
#include "engines/avf/MediaEngineFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/MainMenu.h"
#include "window/DocumentMenus.h"
#include "window/FindSlidesController.h"
#include "window/LQVideoViewFactory.h"
#include "window/RecordingController.h"

#include <QIcon>
#include <QMainWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Runs before any QApplication exists, so argv is decoded here with the local 8-bit encoding, and
// Qt's own options are still in the list.
QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Given to the document controller as the way to give a note its window; the RecordingController
// is passed to the note as a unique_ptr.
void makeNoteWindow(MyDocument &note)
{
    note.addWindowController(std::make_unique<RecordingController>(note));
}

} // namespace

int main(int argc, char *argv[])
{
    // Help and the version need no display.
    if (const QString information = launchInformation(argumentList(argc, argv));
        !information.isEmpty()) {
        std::fputs(qPrintable(information), stdout);
        // Prints to stdout and exits with status 0 before any QApplication is built.
        return 0;
    }
    // The application takes Qt's own options out of the arguments first.
    LQApplication app(argc, argv);
    QString argumentError;
    const std::optional<LaunchRequest> request =
        parseLaunchArguments(QApplication::arguments(), &argumentError);
    // parseLaunchArguments fills argumentError when it returns no request; status 2 marks bad
    // arguments, kept apart from the status 1 of the start-up failures further down.
    if (!request) {
        std::fprintf(stderr, "%s\n", qPrintable(argumentError));
        return 2;
    }
    // A copy that runs already takes the files, and this one ends.
    if (InstanceForwarder::send(*request))
        return 0;

    QApplication::setApplicationName(QStringLiteral("Luma Quill"));
    QApplication::setApplicationVersion(lq::Bundle::shortVersion());
    QApplication::setDesktopFileName(QStringLiteral("lumaquill"));
    crash_log::install(crash_log::folder());
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("lumaquill"), QIcon(QStringLiteral(":/lumaquill.svg"))));
    // Lives on main's stack, and becomes the current presenter only when LUMAQUILL_ALERTS is
    // exactly "log".
    LoggingAlertPresenter loggedAlerts;
    if (qEnvironmentVariable("LUMAQUILL_ALERTS") == QLatin1String("log"))
        lq::AlertPresenter::setCurrent(&loggedAlerts);
    // Each factory is a local whose address is registered as current, so it is valid only until
    // main returns.
    MediaEngineFactory engines;
    LQEngineFactory::setCurrent(&engines);
    LQVideoViewFactory videoViews;
    VideoViewFactory::setCurrent(&videoViews);
    ImportMediaDialogs importDialogs;
    MediaImportDialogFactory::setCurrent(&importDialogs);

    AppDelegate &delegate = AppDelegate::init();
    delegate.setFilesNotHandedOver(request->files);
    LumaDocumentController documents(&makeNoteWindow);
    app.setDocumentController(&documents);
    lq::MainMenu mainMenu;
    lq::MainMenu::setCurrent(&mainMenu);
    AppMenus menus(mainMenu, documents, &app);
    // The note commands join the "Edit", "View" and "Recording" menus before start-up adds its
    // own items.
    installDocumentMenus(mainMenu);
    // Find in Slides follows the active note, else the open note opened last.
    FindSlidesController::setSharedCurrentDocument([&documents]() -> MyDocument * {
        // Falls back to the last note in notes() that is still open, scanning from the back, and
        // answers nullptr when every note is closed or there is none.
        if (MyDocument *note = documents.currentNote(); note && !note->isClosed())
            return note;
        const std::vector<MyDocument *> notes = documents.notes();
        const auto open = std::find_if(notes.rbegin(), notes.rend(),
                                       [](const MyDocument *note) { return !note->isClosed(); });
        return open == notes.rend() ? nullptr : *open;
    });

    // Every exit after this point goes through end, which drops the registrations pointing at
    // main's locals and destroys the delegate. The alert presenter is cleared only if the logged
    // one is still current.
    const auto end = [&](int status) {
        app.setDocumentController(nullptr);
        lq::MainMenu::setCurrent(nullptr);
        AppDelegate::destroy();
        if (&lq::AlertPresenter::current() == &loggedAlerts)
            lq::AlertPresenter::setCurrent(nullptr);
        return status;
    };
    // The lock, then the hand-over, before the rest of the start: later launches are heard from
    // here on, also while start-up waits for the user (a crash report), and their files are opened
    // once this launch's are.
    const QString dataFolder = AppDelegate::appSupportFolder();
    // Exits with status 1 when the data folder cannot be created or another copy already holds it.
    if (!AppDelegate::createAppSuppDir(dataFolder) || delegate.anotherCopyRunning(dataFolder))
        return end(1);
    InstanceForwarder forwarder;
    forwarder.listen();
    if (!delegate.awakeFromNib())
        return end(1);

    // A later launch with files opens them together with its search text; a launch without files
    // only shows the last note, if there is one.
    QObject::connect(&forwarder, &InstanceForwarder::requestReceived, &documents,
                     [&documents](const LaunchRequest &received) {
                         for (const QString &file : received.files)
                             lq::log(QStringLiteral("Opening %1 from another launch.\n").arg(file));
                         if (!received.files.isEmpty())
                             documents.openFiles(received.files, received.searchText);
                         else if (MyDocument *note = documents.notes().empty()
                                                         ? nullptr
                                                         : documents.notes().back())
                             documents.showDocument(note);
                     });
    // The connection is queued, so terminate runs from the event loop after lastNoteClosed has
    // been emitted, not inside the emission.
    QObject::connect(
        &documents, &LumaDocumentController::lastNoteClosed, &app, [&app] { app.terminate(); },
        Qt::QueuedConnection);
    app.handleTerminationSignals();

    if (!openAtLaunch(documents, *request))
        return end(1);
    forwarder.deliverRequests();
    // The exec status becomes the exit status after end has cleaned up.
    const int status = app.exec();
    return end(status);
}
