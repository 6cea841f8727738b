// Recording errors: a restart of the failed recording, or the message on the note's window; the
// alerts of the recording engines' low-level failures; the journal that cannot be written.
#include "document/DocumentWindowController.h"
#include "document/MyDocument.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimerService.h"
#include "platform/ui/AlertPresenter.h"

namespace {

constexpr double kRestartDelaySeconds = 2.0;
// A second error this soon after a restart is shown instead of retried.
constexpr double kLeastSecondsBetweenRestarts = 20.0;

} // namespace

void MyDocument::recordingErrorOccurred(const QString &message, bool shouldRetry)
{
    lq::runOnMainThread([&] { recordingErrorHelper(message, shouldRetry); });
}

void MyDocument::recordingErrorHelper(const QString &message, bool shouldRetry)
{
    const std::optional<ConsistentDate> last = lastErrorDate();
    if (!shouldRetry || (last && last->elapsed() < kLeastSecondsBetweenRestarts)) {
        lq::log(message + QLatin1Char('\n'));
        lq::AlertRequest alert;
        alert.messageText = message;
        if (QWidget *window = windowForSheet())
            lq::AlertPresenter::current().beginSheet(alert, window,
                                                     [](const lq::AlertResponse &) {});
        else
            lq::AlertPresenter::current().runModal(alert);
        return;
    }
    setLastErrorDate(ConsistentDate::now());
    lq::log(QStringLiteral("%1 Restarting recording.\n").arg(message));
    m_restartTimer = lq::TimerService::current().schedule(kRestartDelaySeconds, false,
                                                          [this] { restartRecordingNow(); });
}

void MyDocument::restartRecordingNow()
{
    // A closed note has no folder to record into.
    if (isClosed() || recording || !m_windowController)
        return;
    m_windowController->recordButtonPressed();
}

void MyDocument::lowLevelErrorOccurred(const lq::Notification &notification)
{
    const QVariant alert = notification.userInfo.value(QStringLiteral("alert"));
    if (!alert.canConvert<lq::AlertRequest>())
        return;
    const lq::AlertRequest request = alert.value<lq::AlertRequest>();
    if (lq::isMainThread())
        lq::AlertPresenter::current().runModal(request);
    else
        lq::postToMainThread(this, [request] { lq::AlertPresenter::current().runModal(request); });
}

void MyDocument::journalWritingChanged(bool writing, const QString &reason)
{
    lq::AlertRequest alert;
    if (writing) {
        alert.style = lq::AlertRequest::Style::Informational;
        alert.messageText = tr("Your unsaved changes are kept safe on the disk again.");
        alert.informativeText =
            tr("Everything you typed meanwhile is protected against a crash once more.");
    } else {
        alert.messageText = tr("Your unsaved changes cannot be written to the disk.");
        alert.informativeText = tr("%1 Until there is room again, unsaved changes are not "
                                   "protected against a crash: saving the note now is the safe "
                                   "step.")
                                    .arg(reason);
    }
    // Without a window the log says it (the writer has logged why).
    if (QWidget *window = windowForSheet())
        lq::AlertPresenter::current().beginSheet(alert, window, [](const lq::AlertResponse &) {});
}
