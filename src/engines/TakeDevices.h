#pragma once

#include <QString>

class BMRecordingErrorHandler;

namespace lq {
class CaptureDevices;
}

// The capture devices a take asks for, by unique id (empty: none is chosen).
struct TakeDevices
{
    bool audio = false;
    QString microphone;
    bool video = false;
    QString camera;
};

// At the start of a take: whether every device it asks for is connected. When one is not, the
// handler is told in full sentences which is missing and what the user can do (plug it in, choose
// another in the preferences, or record without it), and the answer is false.
bool takeDevicesConnected(const lq::CaptureDevices &devices, const TakeDevices &take,
                          BMRecordingErrorHandler *handler);
