#pragma once
// RuntimeSession: an InferenceSession over one model on the CPU, loaded from a compiled folder "NAME.openvino/"
// (model.xml and model.bin, the weights read into memory rather than mapped) or from an ONNX file.
//
// Two ways to call it:
// - run(): named Tensor values in, Tensor values out. The session keeps its input buffers between runs and reuses
//   them while the names, shapes and element types stay the same. Runs of one session are serialised by a lock, so
//   the session may be shared between tasks and threads.
// - bind(): the fixed-shape form for code that calls a model many times a second. The caller binds buffers it owns,
//   once, to every input and to the outputs it reads; each BoundCall::predict() then reads and writes those buffers
//   in place, allocating nothing. One buffer may be an output of one model and an input of the next. A BoundCall is
//   used by one thread at a time; several BoundCalls of one session may run on different threads.
//
// Errors are InferenceError: sessionUnavailable when loading fails, invalidTensor for inputs or bindings that do not
// fit the model, runFailed when a prediction fails or lacks a requested output.

#include "Inference/InferenceSession.h"

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

namespace kvt {

// The element types a bound buffer may hold; each must equal the model's own type for that input or output.
enum class BufferElement { float16, float32, int32, int64 };

struct BufferBinding
{
    QString name;
    BufferElement element;
    Tensor::Shape shape;
    void* data; // count × element size bytes, owned by the caller and kept alive as long as the BoundCall
};

// What a session has done since it was loaded, for the tests and benchmarks that hold its callers to their word:
// a transcription binds nothing and makes no tensor for a window or a step, and spends its time in the models.
struct SessionActivity
{
    std::int64_t bindings = 0; // buffers bound by bind()
    std::int64_t allocatedTensors = 0; // tensors made by run() and predict(): input buffers and the outputs read
    std::int64_t predictions = 0; // model calls of either form
    double predictingSeconds = 0; // wall-clock time inside those calls
};

class BoundCall
{
public:
    BoundCall(BoundCall&&) noexcept;
    BoundCall& operator=(BoundCall&&) noexcept;
    ~BoundCall();

    // One prediction from the bound inputs into the bound outputs. Synchronous; throws InferenceError::runFailed, or
    // zindle::TaskCancelled when `stop` is requested before the call or during it, which it then cuts short.
    void predict(std::stop_token stop = {});

private:
    friend class RuntimeSession;
    struct State;
    explicit BoundCall(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class RuntimeSession final : public InferenceSession
{
public:
    // `computeUnits` is accepted and always means the CPU. A function name is refused: this runtime's models have
    // one function each.
    RuntimeSession(const QString& modelPath, ComputeUnits computeUnits = ComputeUnits::all,
        const std::optional<QString>& functionName = std::nullopt);
    ~RuntimeSession() override;
    RuntimeSession(const RuntimeSession&) = delete;
    RuntimeSession& operator=(const RuntimeSession&) = delete;

    using InferenceSession::run;
    // `deviceId` is accepted and not used.
    zindle::Task<std::vector<Tensor>> run(
        TensorMap inputs, std::vector<QString> outputs, std::optional<QString> deviceId) override;
    // The same, without a task: for code already on its worker thread.
    std::vector<Tensor> predict(const TensorMap& inputs, const std::vector<QString>& outputs);

    std::optional<std::int64_t> inputWidth(const QString& name) const override;
    // The declared shape of an input or output, a dimension that is not fixed being −1; nothing for an unknown name
    // or a shape of unknown rank.
    std::optional<Tensor::Shape> inputShape(const QString& name) const;
    std::optional<Tensor::Shape> outputShape(const QString& name) const;
    std::vector<QString> inputNames() const;
    std::vector<QString> outputNames() const;

    // Binds buffers to every input of the model and to some of its outputs. Throws InferenceError::invalidTensor
    // when a name is unknown, an element type differs from the model's, a shape does not fit the model's, an input
    // is left unbound or a pointer is null.
    BoundCall bind(std::span<const BufferBinding> inputs, std::span<const BufferBinding> outputs) const;

    // Any thread.
    SessionActivity activity() const;

    // The compute threads of the session's calls: one for each core the process could use when it was loaded,
    // none tied to a core.
    struct Threads
    {
        int count = 0;
        bool pinned = false;
    };
    Threads threads() const;

private:
    struct Runtime;
    std::unique_ptr<Runtime> runtime_;
};

} // namespace kvt
