#pragma once

#include "shared/ScopedEnvironment.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class MyDocument;
class PrefsController;
class RecordingController;

namespace lq {
class GstCaptureDevices;
}

namespace lq::test {

class TestDeviceEngines;

// A new note with its window that records the private sound server's microphone (the monitor of
// its sink) as a user does: Audio ticked, Record pressed, a key typed, Stop pressed. Made on the
// main thread while a PrivateSoundServer runs.
class SoundServerTakes
{
public:
    SoundServerTakes();
    ~SoundServerTakes();
    SoundServerTakes(const SoundServerTakes &) = delete;
    SoundServerTakes &operator=(const SoundServerTakes &) = delete;

    // Why no take can be recorded, as a sentence; empty when takes can be recorded.
    QString failure() const { return m_failure; }

    // One take, in seconds from the press of Record.
    struct Take
    {
        double recordToStop = 0.0; // until Stop was pressed
        double media = 0.0;        // what the take's media file holds
        double keyTyped = 0.0;     // when the key was typed
        double keyStamped = 0.0;   // the moment the note stamped it with
    };
    // Presses Record, types a key keyAt later, presses Stop length after Record and waits for the
    // media to be written; nothing, with failure() telling why, when the take failed.
    std::optional<Take> record(std::chrono::milliseconds length, std::chrono::milliseconds keyAt);

private:
    ScopedEnvironment m_environment;
    std::unique_ptr<GstCaptureDevices> m_devices;
    std::unique_ptr<PrefsController> m_preferences;
    std::unique_ptr<TestDeviceEngines> m_engines;
    std::unique_ptr<MyDocument> m_note;
    RecordingController *m_window = nullptr; // owned by the note
    QString m_failure;
};

// Every core of the machine kept busy by stress-ng while it lives, as other programs do.
class BusyMachine
{
public:
    BusyMachine();
    ~BusyMachine();
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

    // Why the machine is not kept busy, as a sentence; empty while it is.
    QString failure() const { return m_failure; }

private:
    QProcess m_load;
    QString m_failure;
};

} // namespace lq::test
