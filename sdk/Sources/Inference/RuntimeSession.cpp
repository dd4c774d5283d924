/*
 * Loads an OpenVINO model for the CPU and runs it along two paths. The predict path copies tensors
 * into cached input buffers, infers and copies the named outputs out, all under one lock because a
 * single request is reused. The bind path gives a BoundCall a request of its own that works
 * directly on the caller's memory, so it needs neither the cache nor that lock. Both paths find
 * ports by tensor name and add to the same activity counters.
 */
#include "Inference/RuntimeSession.h"

#include "Inference/HalfFloat.h"
#include "Inference/InferenceError.h"

#include "Support/Async/Cores.h"
#include "Support/Async/Failure.h"

#include <QDir>
#include <QFileInfo>

#include <openvino/openvino.hpp>
#include <openvino/runtime/exception.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

namespace kvt {

namespace {

// One runtime for the process: it is thread-safe, and each instance would load the CPU plug-in again.
ov::Core& core()
{
    static ov::Core instance;
    return instance;
}

// The runtime's messages begin with a trail of source locations; the last line says what went wrong.
QString shortMessage(const std::exception& error)
{
    const QStringList lines = QString::fromUtf8(error.what()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("unknown runtime error") : lines.last().trimmed();
}

// Float32 precision with dynamically quantised 8-bit weights in groups of 128 was the fastest setting measured for
// the speech networks, and keeps small graphs exact. One thread for each core the process may use, none of them tied
// to its core: a pinned thread whose core is busy with another program holds up every step of the model, while a
// free one moves to a core that is idle.
ov::AnyMap compileOptions()
{
    return {ov::hint::inference_precision(ov::element::f32), ov::hint::dynamic_quantization_group_size(128),
        ov::hint::performance_mode(ov::hint::PerformanceMode::LATENCY),
        ov::inference_num_threads(zindle::usableCores()), ov::hint::enable_cpu_pinning(false)};
}

// The weights are read into memory rather than mapped: a mapped file that is cut short or rewritten while the model
// runs would end the program with a bus error, or feed the model other weights than those it was checked with.
std::shared_ptr<ov::Model> readModel(const QString& modelPath)
{
    const ov::AnyMap reading{ov::enable_mmap(false)};
    const QFileInfo info(modelPath);
    if (info.isDir()) {
        const QDir folder(modelPath);
        const QString graph = folder.filePath(QStringLiteral("model.xml"));
        const QString weights = folder.filePath(QStringLiteral("model.bin"));
        if (!QFileInfo::exists(graph))
            throw InferenceError::sessionUnavailable(QStringLiteral("no model.xml in ") + modelPath);
        return core().read_model(graph.toStdString(), weights.toStdString(), reading);
    }
    if (!info.isFile())
        throw InferenceError::sessionUnavailable(QStringLiteral("no model at ") + modelPath);
    return core().read_model(modelPath.toStdString(), std::string(), reading);
}

bool hasName(const ov::Output<const ov::Node>& port, const QString& name)
{
    return port.get_names().contains(name.toStdString());
}

std::optional<ov::Output<const ov::Node>> findPort(
    const std::vector<ov::Output<const ov::Node>>& ports, const QString& name)
{
    for (const auto& port : ports) {
        if (hasName(port, name))
            return port;
    }
    return std::nullopt;
}

std::optional<Tensor::Shape> declaredShape(const std::optional<ov::Output<const ov::Node>>& port)
{
    // An unknown port and a port of unknown rank both give nothing. Otherwise each dimension that
    // the model leaves open becomes -1, so a model shape of 1 by open by 80 is reported as {1, -1,
    // 80}.
    if (!port || port->get_partial_shape().rank().is_dynamic())
        return std::nullopt;
    Tensor::Shape shape;
    for (const ov::Dimension& dimension : port->get_partial_shape())
        shape.push_back(dimension.is_static() ? dimension.get_length() : -1);
    return shape;
}

std::vector<QString> namesOf(const std::vector<ov::Output<const ov::Node>>& ports)
{
    std::vector<QString> names;
    for (const auto& port : ports)
        names.push_back(QString::fromStdString(port.get_any_name()));
    return names;
}

ov::Shape runtimeShape(const Tensor::Shape& shape)
{
    // Signed dimensions become unsigned here, so a negative one would turn into a huge size;
    // bindBuffer checks that every dimension is at least 1 before it calls this.
    return ov::Shape(shape.begin(), shape.end());
}

ov::element::Type runtimeElement(BufferElement element)
{
    switch (element) {
    case BufferElement::float16:
        return ov::element::f16;
    case BufferElement::float32:
        return ov::element::f32;
    case BufferElement::int32:
        return ov::element::i32;
    case BufferElement::int64:
        return ov::element::i64;
    }
    Q_UNREACHABLE();
}

template <class T>
void widen(const ov::Tensor& tensor, std::vector<float>& values)
{
    const T* data = tensor.data<const T>();
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(data[i]);
}

// Packed int32 outputs of rank two or more come back as int32; every other output comes back as float32.
Tensor readTensor(const QString& name, const ov::Tensor& tensor)
{
    Tensor::Shape shape(tensor.get_shape().begin(), tensor.get_shape().end());
    const std::size_t count = tensor.get_size();
    const ov::element::Type type = tensor.get_element_type();
    // An int32 output of shape {1, 5} returns its 20 bytes unchanged, while one of shape {5}, or
    // one with no elements, goes on to the float path.
    if (type == ov::element::i32 && shape.size() >= 2 && count > 0) {
        const auto* data = static_cast<const std::uint8_t*>(tensor.data());
        return Tensor(Tensor::Element::int32, std::move(shape), Tensor::Bytes(data, data + count * 4));
    }
    std::vector<float> values(count);
    if (count > 0) {
        if (type == ov::element::f16)
            convertToFloat({static_cast<const Half*>(tensor.data()), count}, values);
        else if (type == ov::element::f32)
            std::memcpy(values.data(), tensor.data(), count * sizeof(float));
        else if (type == ov::element::f64)
            widen<double>(tensor, values);
        else if (type == ov::element::i32)
            widen<std::int32_t>(tensor, values);
        else if (type == ov::element::i64)
            widen<std::int64_t>(tensor, values);
        else if (type == ov::element::u8 || type == ov::element::boolean)
            widen<std::uint8_t>(tensor, values);
        else if (type == ov::element::i8)
            widen<std::int8_t>(tensor, values);
        else
            throw InferenceError::runFailed(QStringLiteral("the model's '%1' holds %2 elements, which cannot be read")
                    .arg(name, QString::fromStdString(type.get_type_name())));
    }
    return Tensor::fromFloat32(values, std::move(shape));
}

// Updated without a common lock, by predict and by BoundCalls on whatever threads they run. Each
// counter is atomic by itself, and relaxed order is enough because no other data is published
// through them.
struct ActivityCounters
{
    std::atomic<std::int64_t> bindings = 0;
    std::atomic<std::int64_t> allocatedTensors = 0;
    std::atomic<std::int64_t> predictions = 0;
    std::atomic<std::chrono::nanoseconds::rep> predictingNanoseconds = 0;
};

// Counts one model call, and its time, into `counters`.
class CallTimer
{
public:
    explicit CallTimer(ActivityCounters& counters) : counters_(counters), start_(std::chrono::steady_clock::now()) {}
    // Counting in the destructor includes calls that throw, so failed and cancelled inferences add
    // to both the number of predictions and their time.
    ~CallTimer()
    {
        counters_.predictions.fetch_add(1, std::memory_order_relaxed);
        counters_.predictingNanoseconds.fetch_add(
            (std::chrono::steady_clock::now() - start_).count(), std::memory_order_relaxed);
    }
    CallTimer(const CallTimer&) = delete;
    CallTimer& operator=(const CallTimer&) = delete;

private:
    ActivityCounters& counters_;
    std::chrono::steady_clock::time_point start_;
};

// element is the type of the caller's tensor, which cacheMatches compares, and not always the type
// of buffer: a float32 tensor for a half-precision port has an f16 buffer.
struct CachedInput
{
    Tensor::Element element;
    Tensor::Shape shape;
    ov::Tensor buffer;
};

} // namespace

// compiled, inputs and outputs are filled by the constructor and not replaced afterwards, so bind
// and the shape and name queries use them without the lock. The lock guards request and cache,
// which must change together.
struct RuntimeSession::Runtime
{
    ov::CompiledModel compiled;
    // Shared with the session's BoundCalls, which may outlive it.
    std::shared_ptr<ActivityCounters> counters = std::make_shared<ActivityCounters>();
    std::vector<ov::Output<const ov::Node>> inputs;
    std::vector<ov::Output<const ov::Node>> outputs;

    // The input cache: the request and the buffers bound to it, reused while names, shapes and types stay the same.
    std::mutex lock;
    std::optional<ov::InferRequest> request;
    std::map<QString, CachedInput> cache;

    bool cacheMatches(const TensorMap& tensors) const;
    void rebuildCache(const TensorMap& tensors);
    void fillCache(const TensorMap& tensors);
};

RuntimeSession::RuntimeSession(const QString& modelPath, ComputeUnits, const std::optional<QString>& functionName)
{
    if (functionName) {
        throw InferenceError::sessionUnavailable(
            QStringLiteral("multifunction models are unavailable on this computer; '%1' is unreachable here")
                .arg(*functionName));
    }
    auto runtime = std::make_unique<Runtime>();
    try {
        runtime->compiled = core().compile_model(readModel(modelPath), "CPU", compileOptions());
        runtime->inputs = runtime->compiled.inputs();
        runtime->outputs = runtime->compiled.outputs();
    } catch (const InferenceError&) {
        // An InferenceError from readModel already has its message and passes unchanged. It has to
        // be caught first, because std::exception is its base and the next handler would wrap it
        // again.
        throw;
    } catch (const std::exception& error) {
        throw InferenceError::sessionUnavailable(shortMessage(error));
    }
    runtime_ = std::move(runtime);
}

RuntimeSession::~RuntimeSession() = default;

zindle::Task<std::vector<Tensor>> RuntimeSession::run(
    TensorMap inputs, std::vector<QString> outputs, std::optional<QString> deviceId)
{
    co_return predict(inputs, outputs);
}

std::vector<Tensor> RuntimeSession::predict(const TensorMap& inputs, const std::vector<QString>& outputs)
{
    // Refused before the cache is looked at: an int64 tensor would otherwise reuse a cache built for int32.
    for (const auto& [name, tensor] : inputs) {
        if (tensor.element() == Tensor::Element::int64)
            throw InferenceError::invalidTensor(
                QStringLiteral("sessions take int32, not int64; export the model accordingly"));
    }
    Runtime& runtime = *runtime_;
    // Held until the outputs are copied: another run would overwrite the cached inputs during
    // infer, or the request's output memory while it is read.
    std::lock_guard guard(runtime.lock);
    // The first run, and any change of names, shapes or types, pays for a new request. With two
    // inputs and three outputs the first run adds 5 to allocatedTensors, and a repeat with the
    // same shapes adds 3.
    if (!runtime.request || !runtime.cacheMatches(inputs))
        runtime.rebuildCache(inputs);
    runtime.fillCache(inputs);
    try {
        const CallTimer timer(*runtime.counters);
        runtime.request->infer();
    } catch (const std::exception& error) {
        throw InferenceError::runFailed(shortMessage(error));
    }
    std::vector<Tensor> results;
    // The results follow the order of the requested names, and a repeated name gives a second
    // copy. An unknown name is found out only here, after the model has run and the call has been
    // counted.
    for (const QString& name : outputs) {
        const auto port = findPort(runtime.outputs, name);
        if (!port)
            throw InferenceError::runFailed(QStringLiteral("the model returned no '%1'").arg(name));
        results.push_back(readTensor(name, runtime.request->get_tensor(*port)));
        runtime.counters->allocatedTensors.fetch_add(1, std::memory_order_relaxed);
    }
    return results;
}

bool RuntimeSession::Runtime::cacheMatches(const TensorMap& tensors) const
{
    // Map keys are unique, so equal sizes and a hit for each name mean the same set of names;
    // without the size test, a cache holding an extra input would match.
    if (cache.size() != tensors.size())
        return false;
    for (const auto& [name, tensor] : tensors) {
        const auto found = cache.find(name);
        if (found == cache.end() || found->second.shape != tensor.shape() || found->second.element != tensor.element())
            return false;
    }
    return true;
}

void RuntimeSession::Runtime::rebuildCache(const TensorMap& tensors)
{
    // The old state goes first and the new state is built in locals, so a throw on the way leaves
    // no request and an empty cache, and the next predict rebuilds instead of running with half of
    // its inputs bound.
    cache.clear();
    request.reset();
    try {
        ov::InferRequest fresh = compiled.create_infer_request();
        std::map<QString, CachedInput> built;
        for (const auto& [name, tensor] : tensors) {
            const auto port = findPort(inputs, name);
            if (!port)
                throw InferenceError::invalidTensor(QStringLiteral("the model has no input '%1'").arg(name));
            // predict has already refused int64, so a tensor that is not float32 is bound as i32.
            // Float32 data is stored as f16 only when the port holds f16; for other port types an
            // f32 buffer is offered and set_tensor decides.
            ov::element::Type type = ov::element::i32;
            if (tensor.element() == Tensor::Element::float32)
                type = port->get_element_type() == ov::element::f16 ? ov::element::f16 : ov::element::f32;
            ov::Tensor buffer(type, runtimeShape(tensor.shape()));
            // Copies of an ov::Tensor share one memory block, so what fillCache writes through the
            // cached handle is what the request reads.
            fresh.set_tensor(*port, buffer);
            counters->allocatedTensors.fetch_add(1, std::memory_order_relaxed);
            built.emplace(name, CachedInput{tensor.element(), tensor.shape(), buffer});
        }
        cache = std::move(built);
        request = std::move(fresh);
    } catch (const InferenceError&) {
        throw;
    } catch (const std::exception& error) {
        throw InferenceError::invalidTensor(shortMessage(error));
    }
}

void RuntimeSession::Runtime::fillCache(const TensorMap& tensors)
{
    for (const auto& [name, tensor] : tensors) {
        // cacheMatches or rebuildCache has made sure that the name exists and that the buffer has
        // the tensor's shape, which the copies below rely on.
        ov::Tensor& buffer = cache.at(name).buffer;
        if (buffer.get_element_type() == ov::element::f16) {
            const auto count = std::size_t(tensor.count());
            const auto* floats = reinterpret_cast<const float*>(tensor.bytes().data());
            convertToHalf({floats, count}, {static_cast<Half*>(buffer.data()), count});
        } else if (!tensor.bytes().empty()) {
            std::memcpy(buffer.data(), tensor.bytes().data(), tensor.bytes().size());
        }
    }
}

std::optional<std::int64_t> RuntimeSession::inputWidth(const QString& name) const
{
    const auto shape = inputShape(name);
    // A declared {1, -1, 80} gives 80; {1, 80, -1} gives nothing because its last dimension is
    // open, and so does a scalar, whose shape is empty.
    if (!shape || shape->empty() || shape->back() < 1)
        return std::nullopt;
    return shape->back();
}

std::optional<Tensor::Shape> RuntimeSession::inputShape(const QString& name) const
{
    return declaredShape(findPort(runtime_->inputs, name));
}

std::optional<Tensor::Shape> RuntimeSession::outputShape(const QString& name) const
{
    return declaredShape(findPort(runtime_->outputs, name));
}

std::vector<QString> RuntimeSession::inputNames() const
{
    return namesOf(runtime_->inputs);
}

std::vector<QString> RuntimeSession::outputNames() const
{
    return namesOf(runtime_->outputs);
}

struct BoundCall::State
{
    ov::InferRequest request;
    std::shared_ptr<ActivityCounters> counters;
};

BoundCall::BoundCall(std::unique_ptr<State> state) : state_(std::move(state))
{}
BoundCall::BoundCall(BoundCall&&) noexcept = default;
BoundCall& BoundCall::operator=(BoundCall&&) noexcept = default;
BoundCall::~BoundCall() = default;

void BoundCall::predict(std::stop_token stop)
{
    // A stop requested beforehand leaves here, before the timer exists, so it is not counted as a
    // prediction.
    if (stop.stop_requested())
        throw zindle::TaskCancelled();
    try {
        const CallTimer timer(*state_->counters);
        // The runtime stops between two of the model's operations; a stop that comes just as the call begins may be
        // seen only by the next one.
        const std::stop_callback cancel(stop, [this] { state_->request.cancel(); });
        // The stop callback is destroyed on every way out of this block, and its destructor waits
        // for a callback running on another thread, so the captured this is not used after predict
        // ends.
        state_->request.infer();
    } catch (const ov::Cancelled&) {
        // ov::Cancelled also derives from std::exception, so its handler has to come first for a
        // stop not to be reported as a failed run.
        throw zindle::TaskCancelled();
    } catch (const std::exception& error) {
        throw InferenceError::runFailed(shortMessage(error));
    }
}

namespace {

void bindBuffer(ov::InferRequest& request, const std::vector<ov::Output<const ov::Node>>& ports,
    const BufferBinding& binding, const char* role)
{
    const auto port = findPort(ports, binding.name);
    if (!port)
        throw InferenceError::invalidTensor(
            QStringLiteral("the model has no %1 '%2'").arg(QLatin1String(role), binding.name));
    // No conversion happens on this path, so the types must be equal: a float32 buffer is refused
    // for an f16 input, where RuntimeSession::predict would have converted the values.
    const ov::element::Type type = runtimeElement(binding.element);
    if (port->get_element_type() != type) {
        throw InferenceError::invalidTensor(QStringLiteral("%1 '%2' holds %3, not %4")
                .arg(QLatin1String(role), binding.name,
                    QString::fromStdString(port->get_element_type().get_type_name()),
                    QString::fromStdString(type.get_type_name())));
    }
    // For a port of open by 80, {4, 80} fits and {4, 40} is incompatible. A dimension of -1 reads
    // as open, so is_static refuses it; 0 passes that test and is refused by the loop.
    const ov::PartialShape wanted(std::vector<ov::Dimension>(binding.shape.begin(), binding.shape.end()));
    bool fits = wanted.is_static() && port->get_partial_shape().compatible(wanted);
    for (std::int64_t dimension : binding.shape)
        fits = fits && dimension >= 1;
    if (!fits || binding.data == nullptr) {
        throw InferenceError::invalidTensor(QStringLiteral("%1 '%2' cannot take a buffer of shape %3")
                .arg(QLatin1String(role), binding.name, describeShape(binding.shape)));
    }
    // The tensor wraps the caller's memory without copying or owning it, so that memory must stay
    // valid, and large enough for the shape, as long as the request uses it.
    request.set_tensor(*port, ov::Tensor(type, runtimeShape(binding.shape), binding.data));
}

} // namespace

BoundCall RuntimeSession::bind(std::span<const BufferBinding> inputs, std::span<const BufferBinding> outputs) const
{
    auto state = std::make_unique<BoundCall::State>();
    state->counters = runtime_->counters;
    try {
        state->request = runtime_->compiled.create_infer_request();
        for (const BufferBinding& binding : inputs)
            bindBuffer(state->request, runtime_->inputs, binding, "input");
        for (const BufferBinding& binding : outputs)
            bindBuffer(state->request, runtime_->outputs, binding, "output");
    } catch (const InferenceError&) {
        throw;
    } catch (const std::exception& error) {
        throw InferenceError::invalidTensor(shortMessage(error));
    }
    // Each model input must be covered, under any of its names; outputs are not checked and may be
    // left out.
    for (const auto& port : runtime_->inputs) {
        const bool bound =
            std::ranges::any_of(inputs, [&](const BufferBinding& binding) { return hasName(port, binding.name); });
        if (!bound)
            throw InferenceError::invalidTensor(
                QStringLiteral("input '%1' is not bound").arg(QString::fromStdString(port.get_any_name())));
    }
    runtime_->counters->bindings.fetch_add(std::int64_t(inputs.size() + outputs.size()), std::memory_order_relaxed);
    return BoundCall(std::move(state));
}

RuntimeSession::Threads RuntimeSession::threads() const
{
    return {.count = runtime_->compiled.get_property(ov::inference_num_threads),
        .pinned = runtime_->compiled.get_property(ov::hint::enable_cpu_pinning)};
}

SessionActivity RuntimeSession::activity() const
{
    // The loads are separate, so a snapshot taken during a run can mix values from before and
    // after it. A total of 2500000000 nanoseconds is returned as 2.5 seconds.
    const ActivityCounters& counters = *runtime_->counters;
    return {.bindings = counters.bindings.load(std::memory_order_relaxed),
        .allocatedTensors = counters.allocatedTensors.load(std::memory_order_relaxed),
        .predictions = counters.predictions.load(std::memory_order_relaxed),
        .predictingSeconds = double(counters.predictingNanoseconds.load(std::memory_order_relaxed)) / 1e9};
}

} // namespace kvt
