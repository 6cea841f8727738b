// What a take loses at its start on the real sound path: a private sound server (a null sink
// whose monitor is the microphone, a tone played into it), a note with its window, and three
// takes of 3 s, the first 1.5 s after the window showed, a key typed 0.3 s after each press.
// Reported per take: lost_s, the time between Record and Stop that its media do not hold, and
// stamp_error_s, how far the key's stamp lies from when it was typed.
//
// Arguments: the sound server (0: its sink answers a new stream at once; 1: it holds new streams
// back, as after a player that asked for two seconds of buffering) and the machine (0: quiet;
// 1: every core busy with stress-ng).

#include "platform/foundation/MainThread.h"
#include "soundserver/SoundPipelines.h"
#include "support/NoteWindowBench.h"
#include "support/PrivateSoundServer.h"
#include "support/SoundServerTakes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using namespace std::chrono_literals;

void BM_TakeLostTime(benchmark::State &state)
{
    useTemporaryFolders();
    const bool heldBack = state.range(0) == 1;
    const bool busy = state.range(1) == 1;
    lq::test::PrivateSoundServer server;
    if (!server.isRunning()) {
        state.SkipWithError(server.failure().toStdString().c_str());
        return;
    }
    qunsetenv("LUMAQUILL_AUDIO_OUTPUT");
    std::unique_ptr<lq::test::BusyMachine> load;
    if (busy) {
        load = std::make_unique<lq::test::BusyMachine>();
        if (!load->failure().isEmpty()) {
            state.SkipWithError(load->failure().toStdString().c_str());
            return;
        }
    }
    QString why;
    const auto tone = lq::test::TonePlayer::play(660.0, &why, heldBack ? 2000ms : 0ms);
    if (!tone) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    lq::test::SoundServerTakes note;
    if (!note.failure().isEmpty()) {
        state.SkipWithError(note.failure().toStdString().c_str());
        return;
    }
    lq::runEventLoopUntil([] { return false; }, 1500ms);
    double lost = 0.0;
    double stampError = 0.0;
    double worstLost = -std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        const auto take = note.record(3s, 300ms);
        if (!take) {
            state.SkipWithError(note.failure().toStdString().c_str());
            return;
        }
        state.SetIterationTime(take->recordToStop);
        lost += take->recordToStop - take->media;
        worstLost = std::max(worstLost, take->recordToStop - take->media);
        stampError += std::abs(take->keyStamped - take->keyTyped);
        state.PauseTiming();
        lq::runEventLoopUntil([] { return false; }, 1s);
        state.ResumeTiming();
    }
    const double takes = double(state.iterations());
    state.counters["lost_s"] = lost / takes;
    state.counters["worst_lost_s"] = worstLost;
    state.counters["stamp_error_s"] = stampError / takes;
}

BENCHMARK(BM_TakeLostTime)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"held_back", "busy"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
