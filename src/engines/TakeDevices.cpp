/*
 * Checks before a take that the microphone and camera it asks for are among the capture devices.
 * When any is missing, it reports one translated message naming what is missing and what to do,
 * then answers false.
 */
#include "engines/TakeDevices.h"

#include "platform/media/CaptureDevices.h"
#include "shared/RecordingErrors.h"

#include <QCoreApplication>

namespace {

bool connected(const lq::CaptureDevices &devices, bool asked, const QString &uniqueId)
{
    // A kind that was not asked for always passes; an asked one needs a non-empty id that the
    // devices can find.
    return !asked || (!uniqueId.isEmpty() && devices.device(uniqueId).has_value());
}

QString translated(const char *text)
{
    return QCoreApplication::translate("TakeDevices", text);
}

} // namespace

bool takeDevicesConnected(const lq::CaptureDevices &devices, const TakeDevices &take,
                          BMRecordingErrorHandler *handler)
{
    const bool microphone = connected(devices, take.audio, take.microphone);
    const bool camera = connected(devices, take.video, take.camera);
    if (microphone && camera)
        return true;
    QString message;
    if (!microphone && !camera) {
        message = translated("Luma Quill cannot record, because no microphone and no camera are "
                             "connected. Plug them in, or choose other devices in Preferences > "
                             "Recording, then press Record again.");
    } else if (!microphone) {
        message = translated("Luma Quill cannot record, because no microphone is connected. Plug "
                             "one in, or choose another microphone in Preferences > Recording, "
                             "then press Record again.");
    } else if (take.audio) {
        message = translated("Luma Quill cannot record, because no camera is connected. Plug one "
                             "in, choose another camera in Preferences > Recording, or untick "
                             "Video to record sound only.");
    } else {
        message = translated("Luma Quill cannot record, because no camera is connected. Plug one "
                             "in, choose another camera in Preferences > Recording, or untick "
                             "Video.");
    }
    reportRecordingError(handler, message, false);
    return false;
}
