// A take that asks for a device that is not connected is refused, and the user is told which is
// missing and what to do, by either engine family.
#include "engines/avf/LQRecordingSession.h"
#include "engines/legacy/WrenRecordingSession.h"
#include "support/RecordingRig.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

struct TakeCase
{
    const char *name;
    bool microphone; // the chosen one is connected
    bool camera;
    bool audio; // what the take asks for
    bool video;
    const char *told; // the report; none: the take records
};

const TakeCase kCases[] = {
    {"no microphone", false, true, true, false,
     "Luma Quill cannot record, because no microphone is connected. Plug one in, or choose "
     "another microphone in Preferences > Recording, then press Record again."},
    {"no camera, with sound", true, false, true, true,
     "Luma Quill cannot record, because no camera is connected. Plug one in, choose another "
     "camera in Preferences > Recording, or untick Video to record sound only."},
    {"no camera, pictures alone", true, false, false, true,
     "Luma Quill cannot record, because no camera is connected. Plug one in, choose another "
     "camera in Preferences > Recording, or untick Video."},
    {"neither", false, false, true, true,
     "Luma Quill cannot record, because no microphone and no camera are connected. Plug them "
     "in, or choose other devices in Preferences > Recording, then press Record again."},
    {"no camera, sound alone", true, false, true, false, nullptr},
};

template <class Engine>
void takeEach(const char *family)
{
    for (const TakeCase &c : kCases) {
        SCOPED_TRACE(std::string(family) + ", " + c.name);
        lq::test::RecordingRigFor<Engine> rig;
        // A name the device lists do not hold: the device chosen is gone.
        if (!c.microphone)
            rig.preferences.setSelectedAudioDeviceName(u"Unplugged Microphone"_s);
        if (!c.camera)
            rig.preferences.setSelectedVideoDeviceName(u"Unplugged Camera"_s);
        if (!c.told) {
            QStringList files;
            EXPECT_TRUE(rig.record(300ms, c.audio, c.video, &files));
            EXPECT_EQ(files.size(), 1);
            EXPECT_TRUE(rig.errors.reports.isEmpty());
            continue;
        }
        EXPECT_FALSE(rig.engine.startRecording(rig.stem(), c.audio, c.video));
        ASSERT_EQ(rig.errors.reports.size(), 1);
        EXPECT_EQ(rig.errors.reports[0].message.toStdString(), c.told);
        EXPECT_FALSE(rig.errors.reports[0].retry);
        EXPECT_FALSE(rig.engine.currentlyRecording());
        EXPECT_FALSE(rig.engine.writingFile());
        EXPECT_TRUE(QDir(rig.folder.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST(TakeDevicesTest, ATakeWithoutADeviceItAsksForIsRefusedAndTheUserToldWhatToDo)
{
    takeEach<LQRecordingSession>("today's engine");
    takeEach<WrenRecordingSession>("legacy engine");
}

} // namespace
