#pragma once
// InferenceSession: the one way model code runs a model. A session takes named input tensors and the names of the
// outputs it wants, and returns those outputs in the order of the names. Sessions may be shared between tasks; a
// run does its work on the awaiting thread without suspending, so heavy runs belong on a SerialWorker.

#include "Inference/InferenceContext.h"
#include "Inference/Tensor.h"

#include "Support/Async/Task.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace kvt {

// Which hardware a session may use. On this platform every case means the CPU.
enum class ComputeUnits { all, cpuAndNeuralEngine, cpuOnly };

using TensorMap = std::map<QString, Tensor>;

class InferenceSession
{
public:
    virtual ~InferenceSession() = default;

    // One prediction. Throws InferenceError.
    virtual zindle::Task<std::vector<Tensor>> run(
        TensorMap inputs, std::vector<QString> outputs, std::optional<QString> deviceId) = 0;

    // The last dimension of the named input, when the session knows it and it is positive.
    virtual std::optional<std::int64_t> inputWidth(const QString& name) const { return std::nullopt; }

    // The same run, on behalf of the device bound in InferenceContext::deviceId.
    zindle::Task<std::vector<Tensor>> run(TensorMap inputs, std::vector<QString> outputs)
    {
        std::optional<QString> device = co_await InferenceContext::deviceId.get();
        co_return co_await run(std::move(inputs), std::move(outputs), std::move(device));
    }
};

} // namespace kvt
