// Takes on the real sound path: every take holds what the microphone heard from the moment Record
// was pressed, and what is typed is stamped with the moment it was typed, also on a busy machine
// and with a sound server that holds new streams back.

#include "platform/foundation/MainThread.h"
#include "shared/ScopedEnvironment.h"
#include "soundserver/SoundPipelines.h"
#include "support/PrivateSoundServer.h"
#include "support/SoundServerTakes.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace lq::test {
namespace {

constexpr double kTone = 660.0;
// What a user does before the first take: reads the window that just opened.
constexpr auto kBeforeFirstTake = 1500ms;
constexpr auto kTakeLength = 3s;
constexpr auto kBetweenTakes = 1s;
constexpr auto kKeyAfterRecord = 300ms;
// How much a take's media and its keys' stamps may differ from the time that passed.
constexpr double kMediaSlack = 0.15;
constexpr double kStampSlack = 0.1;

class TakeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.isRunning())
            GTEST_SKIP() << server.failure().toStdString();
        environment.unset("LUMAQUILL_AUDIO_OUTPUT");
    }

    // Three takes of one note, the first soon after its window opened, for each way the sound
    // server may serve the microphone.
    void recordThreeTakesOfEachServer()
    {
        const struct
        {
            const char *name;
            std::chrono::milliseconds toneLatency;
        } servers[] = {
            {"a server that answers at once", 0ms},
            // As a desktop's sound player leaves it: the sink wakes every second or two.
            {"a server that holds new streams back", 2000ms},
        };
        for (const auto &row : servers) {
            SCOPED_TRACE(row.name);
            QString why;
            const auto tone = TonePlayer::play(kTone, &why, row.toneLatency);
            ASSERT_TRUE(tone) << why.toStdString();
            SoundServerTakes note;
            ASSERT_TRUE(note.failure().isEmpty()) << note.failure().toStdString();
            runEventLoopUntil([] { return false; }, kBeforeFirstTake);
            for (int take = 1; take <= 3; ++take) {
                SCOPED_TRACE(testing::Message() << "take " << take);
                const auto recorded = note.record(kTakeLength, kKeyAfterRecord);
                ASSERT_TRUE(recorded) << note.failure().toStdString();
                EXPECT_NEAR(recorded->media, recorded->recordToStop, kMediaSlack);
                EXPECT_NEAR(recorded->keyStamped, recorded->keyTyped, kStampSlack);
                runEventLoopUntil([] { return false; }, kBetweenTakes);
            }
        }
    }

    PrivateSoundServer server;
    ScopedEnvironment environment;
};

TEST_F(TakeTest, EveryTakeHoldsItsStartAndStampsItsKeysOnAQuietMachine)
{
    recordThreeTakesOfEachServer();
}

TEST_F(TakeTest, EveryTakeHoldsItsStartAndStampsItsKeysOnABusyMachine)
{
    BusyMachine load;
    if (!load.failure().isEmpty())
        GTEST_SKIP() << load.failure().toStdString();
    recordThreeTakesOfEachServer();
}

} // namespace
} // namespace lq::test
