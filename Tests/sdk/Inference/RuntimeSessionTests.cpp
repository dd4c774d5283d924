/*
 * Runs RuntimeSession against small OpenVINO graphs that are built in code, saved to a temporary
 * folder and loaded again, so expected results can be worked out by hand. Sessions are driven two
 * ways: with tensors passed by name through run or predict, and with caller-owned memory tied once
 * through bind and then predicted repeatedly. Around these the tests check error kinds and texts,
 * activity counts, thread settings and concurrent use. The graph builders name the tensors, and
 * those names are what the sessions are addressed by.
 */
#include "Inference/HalfFloat.h"
#include "Inference/InferenceError.h"
#include "Inference/RuntimeSession.h"

#include "Support/Async/Cores.h"
#include "Support/Files/Files.h"

#include "Doubles/RunLoop.h"

#include <QDir>
#include <QFile>

#include <openvino/openvino.hpp>
#include <openvino/opsets/opset13.hpp>

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

using namespace kvt;
using zindle::testing::runTask;
namespace ops = ov::opset13;

namespace {

std::shared_ptr<ops::Parameter> parameter(const char* name, ov::element::Type type, ov::PartialShape shape)
{
    auto node = std::make_shared<ops::Parameter>(type, std::move(shape));
    node->output(0).set_names({name});
    return node;
}

// Naming replaces the names already on the value's tensor. A graph input passed here directly
// would lose its own name, so callers hand over the output of another node.
std::shared_ptr<ops::Result> result(const char* name, ov::Output<ov::Node> value)
{
    value.set_names({name});
    return std::make_shared<ops::Result>(value);
}

ov::Output<ov::Node> asFloat(ov::Output<ov::Node> value)
{
    return std::make_shared<ops::Convert>(value, ov::element::f32);
}

// Writes a graph as the runtime's compiled folder and returns the folder.
QString saveModel(const zindle::TemporaryFolder& folder, const QString& name, std::shared_ptr<ov::Model> model)
{
    const QString path = folder.filePath(name + QStringLiteral(".openvino"));
    QDir().mkpath(path);
    // The last argument turns off OpenVINO's default compression of float constants to half
    // floats, so the saved graph keeps the element types built here. The weights go to model.bin
    // beside the XML.
    ov::save_model(model, (path + QStringLiteral("/model.xml")).toStdString(), false);
    return path;
}

// "sum" = a + b, b declared as half floats; "ids" = i as a packed [1, 5] int32; "flat" = the same ids in one
// dimension; "wide" passes through an input of shape [1, 80, 3000].
std::shared_ptr<ov::Model> mixedModel()
{
    auto a = parameter("a", ov::element::f32, {1, 3});
    auto b = parameter("b", ov::element::f16, {1, 3});
    auto i = parameter("i", ov::element::i32, {1, 5});
    auto w = parameter("w", ov::element::f32, {1, 80, 3000});
    // Add needs both sides in one element type, so the half-float b is converted to float32 first.
    auto sum = std::make_shared<ops::Add>(a, asFloat(b));
    // Adding zero changes no value but gives "ids" a tensor of its own, so that naming the result
    // leaves the input's name "i" in place. Converting w, which is float32 already, does the same
    // for "wide".
    auto ids = std::make_shared<ops::Add>(i, ops::Constant::create(ov::element::i32, {}, {0}));
    auto flat = std::make_shared<ops::Reshape>(i, ops::Constant::create(ov::element::i64, {1}, {5}), false);
    return std::make_shared<ov::Model>(
        ov::ResultVector{result("sum", sum), result("ids", ids), result("flat", flat), result("wide", asFloat(w))},
        ov::ParameterVector{a, b, i, w});
}

// "y" = 2 × x + 1 in half floats.
std::shared_ptr<ov::Model> doublingModel(const char* input = "x", const char* output = "y")
{
    // The names are parameters so that one model's output can carry the name of another's input.
    // The constants are f16 because Multiply and Add do not mix element types.
    auto x = parameter(input, ov::element::f16, {1, 4});
    auto twice = std::make_shared<ops::Multiply>(x, ops::Constant::create(ov::element::f16, {}, {2.0f}));
    auto y = std::make_shared<ops::Add>(twice, ops::Constant::create(ov::element::f16, {}, {1.0f}));
    return std::make_shared<ov::Model>(ov::ResultVector{result(output, y)}, ov::ParameterVector{x});
}

// "y" = 3 × x, with x declared int32; the result is float32.
std::shared_ptr<ov::Model> tripleIntModel()
{
    auto x = parameter("x", ov::element::i32, {1, 2});
    auto y = std::make_shared<ops::Multiply>(x, ops::Constant::create(ov::element::i32, {}, {3}));
    return std::make_shared<ov::Model>(ov::ResultVector{result("y", asFloat(y))}, ov::ParameterVector{x});
}

// Returns the InferenceError that the call throws, so a test can look at its kind or message. If
// nothing is thrown, the test is marked failed and a stand-by error is returned to let the
// remaining expectations run. Exceptions of other types pass through.
template <class Call>
InferenceError failure(Call call)
{
    try {
        call();
    } catch (const InferenceError& error) {
        return error;
    }
    ADD_FAILURE() << "expected an InferenceError";
    return InferenceError::runFailed({});
}

std::vector<Half> halves(std::initializer_list<float> values)
{
    std::vector<Half> result;
    for (float value : values)
        result.push_back(halfFromFloat(value));
    return result;
}

std::vector<float> floats(const std::vector<Half>& values)
{
    std::vector<float> result;
    for (Half value : values)
        result.push_back(floatFromHalf(value));
    return result;
}

// The folder belongs to the fixture, so it outlives the sessions that test bodies create as locals
// and is removed after them.
class RuntimeSessionTest : public ::testing::Test
{
protected:
    zindle::TemporaryFolder folder{QStringLiteral("inference-")};
};

} // namespace

TEST_F(RuntimeSessionTest, RunsNamedTensorsAndReadsEachOutputAsThePartSays)
{
    RuntimeSession session(saveModel(folder, QStringLiteral("mixed"), mixedModel()));
    // b is handed over as float32 although the model declares f16; the session converts it. The
    // tensor w needs 1 × 80 × 3000 = 240000 values to match its shape.
    const TensorMap inputs{
        {QStringLiteral("a"), Tensor::fromFloat32({1, 2, 3}, {1, 3})},
        {QStringLiteral("b"), Tensor::fromFloat32({0.5f, 0.25f, 1.0f / 3}, {1, 3})},
        {QStringLiteral("i"), Tensor::fromInt32({7, 8, 9, 10, 11}, {1, 5})},
        {QStringLiteral("w"), Tensor::fromFloat32(std::vector<float>(240000, 0.5f), {1, 80, 3000})},
    };
    // Results come back in the order of the requested names. "wide" is not requested and therefore
    // not returned.
    const auto outputs =
        runTask(session.run(inputs, {QStringLiteral("sum"), QStringLiteral("ids"), QStringLiteral("flat")}));
    ASSERT_EQ(outputs.size(), 3u);
    // b went in as half floats: 1/3 arrives rounded to 0.333251953125.
    EXPECT_EQ(outputs[0].float32Values(), (std::vector<float>{1.5f, 2.25f, 3.333251953125f}));
    EXPECT_EQ(outputs[1].element(), Tensor::Element::int32);
    // Five int32 values of 4 bytes each, with no padding between them.
    EXPECT_EQ(outputs[1].bytes().size(), 20u);
    EXPECT_EQ(outputs[1].int32Values(), (std::vector<std::int32_t>{7, 8, 9, 10, 11}));
    // One-dimensional int32 outputs come back as float32.
    EXPECT_EQ(outputs[2].shape(), Tensor::Shape{5});
    EXPECT_EQ(outputs[2].float32Values(), (std::vector<float>{7, 8, 9, 10, 11}));

    // Asking for no outputs still runs the model: it raises predictions to 2 but adds nothing to
    // the allocated tensors.
    EXPECT_TRUE(runTask(session.run(inputs, {})).empty());
    // The four input buffers were made once and reused; each output read is a tensor of its own.
    const SessionActivity activity = session.activity();
    EXPECT_EQ(activity.allocatedTensors, 4 + 3);
    EXPECT_EQ(activity.predictions, 2);
    EXPECT_EQ(activity.bindings, 0);
    // The width is the last dimension of [1, 80, 3000]; an unknown name gives no value instead of
    // an error.
    EXPECT_EQ(session.inputWidth(QStringLiteral("w")), 3000);
    EXPECT_EQ(session.inputWidth(QStringLiteral("nothing")), std::nullopt);
}

TEST_F(RuntimeSessionTest, RefusesWhatTheModelCannotTakeAndRecovers)
{
    RuntimeSession session(saveModel(folder, QStringLiteral("triple"), tripleIntModel()));
    // The tensor is moved in, so each call below builds a fresh one; the output name can be
    // replaced to provoke a missing output.
    const auto run = [&](Tensor x, QString output = QStringLiteral("y")) {
        return session.predict({{QStringLiteral("x"), std::move(x)}}, {output});
    };
    EXPECT_EQ(run(Tensor::fromInt32({2, -5}, {1, 2}))[0].float32Values(), (std::vector<float>{6, -15}));

    EXPECT_EQ(failure([&] { run(Tensor::fromInt64({2, 5}, {1, 2})); }).message(),
        QStringLiteral("Invalid tensor: sessions take int32, not int64; export the model accordingly"));
    // A float32 tensor of the same shape must not be copied into the int32 buffer the last run left behind.
    EXPECT_EQ(failure([&] { run(Tensor::fromFloat32({2, 5}, {1, 2})); }).kind(), InferenceError::Kind::invalidTensor);
    // The element type is right here and only the shape differs, [1, 3] against the declared [1,
    // 2].
    EXPECT_EQ(failure([&] { run(Tensor::fromInt32({1, 2, 3}, {1, 3})); }).kind(), InferenceError::Kind::invalidTensor);
    EXPECT_EQ(failure([&] { run(Tensor::fromInt32({1, 2}, {1, 2}), QStringLiteral("logits")); }).message(),
        QStringLiteral("Inference failed: the model returned no 'logits'"));
    // No output is requested, yet the unknown input name is still refused.
    EXPECT_EQ(
        failure([&] { session.predict({{QStringLiteral("z"), Tensor::fromInt32({1, 2}, {1, 2})}}, {}); }).message(),
        QStringLiteral("Invalid tensor: the model has no input 'z'"));

    // After five refused calls the same session must still answer correctly: 1 and 2 become 3 and
    // 6.
    EXPECT_EQ(run(Tensor::fromInt32({1, 2}, {1, 2}))[0].float32Values(), (std::vector<float>{3, 6}));
}

TEST_F(RuntimeSessionTest, LoadingFailsWithTheSessionsError)
{
    EXPECT_EQ(failure([&] { RuntimeSession(folder.filePath(QStringLiteral("absent.openvino"))); }).kind(),
        InferenceError::Kind::sessionUnavailable);

    const QString broken = folder.filePath(QStringLiteral("broken.openvino"));
    QDir().mkpath(broken);
    // The XML stops inside an open element, so the folder exists but its graph cannot be parsed.
    zindle::writeFileAtomically(broken + QStringLiteral("/model.xml"), "<net name=\"x\" version=\"11\"><layers>");
    EXPECT_EQ(failure([&] { RuntimeSession{broken}; }).kind(), InferenceError::Kind::sessionUnavailable);

    // The weights file is cut short: the graph names more bytes than there are.
    const QString cut = saveModel(folder, QStringLiteral("cut"), tripleIntModel());
    QFile::resize(cut + QStringLiteral("/model.bin"), 2);
    EXPECT_EQ(failure([&] { RuntimeSession{cut}; }).kind(), InferenceError::Kind::sessionUnavailable);

    const QString good = saveModel(folder, QStringLiteral("good"), doublingModel());
    // The folder is a valid model, so the refusal comes from the function name alone.
    EXPECT_EQ(failure([&] { RuntimeSession(good, ComputeUnits::cpuOnly, QStringLiteral("prefill")); }).message(),
        QStringLiteral("Inference session unavailable: multifunction models are unavailable on this computer; "
                       "'prefill' is unreachable here"));
}

TEST_F(RuntimeSessionTest, LoadsAnOnnxFile)
{
    // A path to a single file instead of a compiled folder. The directory macro must be a string
    // literal, since it is joined to the file name at compile time.
    RuntimeSession detector(QStringLiteral(ZINDLE_SILERO_DIR "/silero_vad_op18_ifless.onnx"));
    // The names are searched for rather than compared as a list, so their order does not matter.
    const auto names = detector.inputNames();
    EXPECT_NE(std::ranges::find(names, QStringLiteral("state")), names.end());
    EXPECT_NE(std::ranges::find(names, QStringLiteral("sr")), names.end());
}

// A session runs one thread for each core the process may use, none tied to its core: on a machine shared with other
// programs, a pinned thread whose core is busy holds up the whole model.
TEST_F(RuntimeSessionTest, ThreadsFollowTheCoresTheProcessMayUseAndAreNotPinned)
{
    const QString model = saveModel(folder, QStringLiteral("mixed"), mixedModel());
    const RuntimeSession::Threads everyCore = RuntimeSession(model).threads();
    EXPECT_EQ(everyCore.count, zindle::usableCores());
    EXPECT_FALSE(everyCore.pinned);

    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t first;
    CPU_ZERO(&first);
    // Takes the lowest core from the permitted set. Simply choosing core 0 could fail where the
    // process is not allowed to run on it.
    for (int core = 0, taken = 0; core < CPU_SETSIZE && taken < 1; ++core)
        if (CPU_ISSET(core, &allowed)) {
            CPU_SET(core, &first);
            ++taken;
        }
    RuntimeSession::Threads oneCore;
    // On Linux a call with pid 0 changes the affinity of the calling thread, so a short-lived
    // thread takes the restriction and later tests keep all their cores. The session has to be
    // built inside that thread to see the narrowed set. The join makes oneCore readable
    // afterwards.
    std::thread([&] {
        if (sched_setaffinity(0, sizeof first, &first) == 0)
            oneCore = RuntimeSession(model).threads();
    }).join();
    EXPECT_EQ(oneCore.count, 1);
    EXPECT_FALSE(oneCore.pinned);
}

TEST_F(RuntimeSessionTest, BoundBuffersAreReadAndWrittenInPlaceAndCanChainModels)
{
    RuntimeSession first(saveModel(folder, QStringLiteral("first"), doublingModel("x", "y")));
    RuntimeSession second(saveModel(folder, QStringLiteral("second"), doublingModel("y", "z")));
    // The bindings below keep raw pointers into these vectors, so none may be resized or
    // reassigned while the bound calls are in use. The vector middle is both the first model's
    // output and the second's input.
    std::vector<Half> x = halves({0, 1, 2, 3}), middle(4), z(4);
    const BufferBinding xBinding{QStringLiteral("x"), BufferElement::float16, {1, 4}, x.data()};
    const BufferBinding yOut{QStringLiteral("y"), BufferElement::float16, {1, 4}, middle.data()};
    const BufferBinding yIn{QStringLiteral("y"), BufferElement::float16, {1, 4}, middle.data()};
    const BufferBinding zOut{QStringLiteral("z"), BufferElement::float16, {1, 4}, z.data()};
    BoundCall doubling = first.bind({&xBinding, 1}, {&yOut, 1});
    BoundCall again = second.bind({&yIn, 1}, {&zOut, 1});

    // The order matters because the second call reads what the first has just written. The input 3
    // becomes 2 × 3 + 1 = 7 in middle and 2 × 7 + 1 = 15 in z.
    doubling.predict();
    again.predict();
    EXPECT_EQ(floats(middle), (std::vector<float>{1, 3, 5, 7}));
    EXPECT_EQ(floats(z), (std::vector<float>{3, 7, 11, 15}));

    // Copies into the existing storage. Assigning a new vector could replace the memory and leave
    // the binding pointing at the old block. The value 100 then gives 201 and finally 403, which a
    // half float holds exactly.
    std::ranges::copy(halves({-1, 0.5f, 10, 100}), x.begin());
    doubling.predict();
    again.predict();
    EXPECT_EQ(floats(z), (std::vector<float>{-1, 5, 43, 403}));
    // Bound calls make nothing: each call is counted with its time.
    const SessionActivity activity = first.activity();
    EXPECT_EQ(activity.bindings, 2);
    EXPECT_EQ(activity.allocatedTensors, 0);
    // Activity is kept per session: the two calls of the second model are not included.
    EXPECT_EQ(activity.predictions, 2);
    EXPECT_GT(activity.predictingSeconds, 0);
    EXPECT_EQ(first.inputShape(QStringLiteral("x")), (Tensor::Shape{1, 4}));
    EXPECT_EQ(first.outputShape(QStringLiteral("y")), (Tensor::Shape{1, 4}));
}

TEST_F(RuntimeSessionTest, BindingRefusesBuffersThatDoNotFit)
{
    RuntimeSession session(saveModel(folder, QStringLiteral("doubling"), doublingModel()));
    // Eight halves are 16 bytes, enough for both [1, 8] halves and [1, 4] floats. The refusals
    // below therefore come from comparing the declarations, not from running out of memory.
    std::vector<Half> memory(8);
    const auto bindInput = [&](BufferBinding binding) {
        return failure([&] { session.bind({&binding, 1}, {}); }).message();
    };
    EXPECT_EQ(bindInput({QStringLiteral("q"), BufferElement::float16, {1, 4}, memory.data()}),
        QStringLiteral("Invalid tensor: the model has no input 'q'"));
    EXPECT_EQ(bindInput({QStringLiteral("x"), BufferElement::float32, {1, 4}, memory.data()}),
        QStringLiteral("Invalid tensor: input 'x' holds f16, not f32"));
    EXPECT_EQ(bindInput({QStringLiteral("x"), BufferElement::float16, {1, 8}, memory.data()}),
        QStringLiteral("Invalid tensor: input 'x' cannot take a buffer of shape [1, 8]"));
    // Type and shape are right here; the null pointer alone causes the refusal, reported with the
    // same text as a wrong shape.
    EXPECT_EQ(bindInput({QStringLiteral("x"), BufferElement::float16, {1, 4}, nullptr}),
        QStringLiteral("Invalid tensor: input 'x' cannot take a buffer of shape [1, 4]"));
    // Binding checks completeness too: an input left without a buffer is an error at bind time,
    // before any prediction.
    EXPECT_EQ(
        failure([&] { session.bind({}, {}); }).message(), QStringLiteral("Invalid tensor: input 'x' is not bound"));
}

TEST_F(RuntimeSessionTest, ConcurrentRunsOfOneSessionEachGetTheirOwnAnswer)
{
    RuntimeSession session(saveModel(folder, QStringLiteral("triple"), tripleIntModel()));
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the rest can be captured by
        // reference since the threads are joined before those locals end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto y =
                    session.predict({{QStringLiteral("x"), Tensor::fromInt32({t, i}, {1, 2})}}, {QStringLiteral("y")});
                // The input carries the thread and the step, so an answer meant for another run is
                // recognisable: thread 2 at step 5 must get exactly 6 and 15. Mismatches go to an
                // atomic counter because four threads may add to it at once.
                if (y[0].float32Values() != std::vector<float>{float(3 * t), float(3 * i)})
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
