#include "ScriptedModel.h"

#include "Quomi/Pipeline.h"

#include <gtest/gtest.h>

#include <array>

using namespace kvt;
using kvt::testing::ScriptedModel;

namespace {

struct Totals
{
    std::int64_t bindings = 0;
    std::int64_t allocatedTensors = 0;
    std::array<std::int64_t, 3> predictions{};
};

Totals totals(const std::array<std::shared_ptr<const RuntimeSession>, 3>& sessions)
{
    Totals sum;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionActivity activity = sessions[i]->activity();
        sum.bindings += activity.bindings;
        sum.allocatedTensors += activity.allocatedTensors;
        sum.predictions[i] = activity.predictions;
    }
    return sum;
}

} // namespace

// Every input and output of the three models is bound once, when the pipeline is made: a transcription of many
// windows, more than the lanes, binds no buffer and makes no tensor, so a window or a decode step costs its model
// calls and nothing more.
TEST(Pipeline, bindsEveryTensorWhenMadeAndNoneForAWindowOrAStep)
{
    ScriptedModel model(2);
    Assets assets = Assets::load(model.path(), ComputeUnits::cpuAndNeuralEngine);
    const std::array sessions{assets.mel, assets.encoder, assets.decodeStep};
    Pipeline pipeline(std::move(assets));
    const Totals loaded = totals(sessions);
    EXPECT_EQ(loaded.bindings, 3 + 4 + 7);
    EXPECT_EQ(loaded.allocatedTensors, 0);

    const std::vector<kvt::testing::ScriptedWord> script = ScriptedModel::script(38);
    ArrayAudioStream stream(ScriptedModel::audio(script, 24.0));
    const auto [text, words] = pipeline.run(stream, {});
    EXPECT_EQ(text, ScriptedModel::transcript(script));

    const Totals after = totals(sessions);
    EXPECT_EQ(after.bindings, loaded.bindings);
    EXPECT_EQ(after.allocatedTensors, 0);
    const std::int64_t windowsEncoded = after.predictions[0];
    EXPECT_GE(windowsEncoded, 6); // 24 s in windows of at most 4 s
    EXPECT_EQ(after.predictions[1], windowsEncoded);
    EXPECT_GT(after.predictions[2], std::int64_t(script.size()) / 2); // decode steps: one per word on each lane
}
