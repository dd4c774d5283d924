#pragma once
// Assets: everything loaded from a complete model folder before the recogniser can run (the validated geometry, the
// vocabulary, the embedding table, the three compiled models and the decode step's lane count), and Buffer,
// one preallocated half-float tensor that a model reads or writes in place. Loading blocks: run it on the
// recogniser's worker. Assets are only read after loading; a Buffer belongs to its pipeline's thread.

#include "Quomi/Configuration.h"

#include "Inference/HalfFloat.h"
#include "Inference/InferenceSession.h"
#include "Inference/RuntimeSession.h"

#include <QFile>
#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace kvt {

struct Assets
{
    Configuration configuration;
    QStringList vocabulary;
    std::shared_ptr<const RuntimeSession> mel;
    std::shared_ptr<const RuntimeSession> encoder;
    std::shared_ptr<const RuntimeSession> decodeStep;
    std::int64_t decodeLanes = 0;

    // Throws QuomiError::invalidModel, zindle::FileFailure for a file that cannot be read, zindle::JsonFailure for
    // malformed JSON and InferenceError for a model the runtime cannot load.
    static Assets load(const QString& directory, ComputeUnits computeUnits);

    // The embedding table, (vocabSize + 1) rows of predHidden half floats.
    std::span<const Half> embedding() const { return embedding_; }

private:
    std::vector<Half> embedding_;
};

// The product of the sizes, or QuomiError::invalidModel "model metadata has invalid geometry" when it overflows or
// exceeds what one tensor may hold.
std::int64_t checkedProduct(std::initializer_list<std::int64_t> sizes);

class Buffer
{
public:
    // Zero-filled. The shape's product is checked as checkedProduct checks it.
    explicit Buffer(Tensor::Shape shape);

    Half* ptr() { return data_.data(); }
    const Half* ptr() const { return data_.data(); }
    std::int64_t count() const { return std::int64_t(data_.size()); }
    const Tensor::Shape& shape() const { return shape_; }
    void fill(float value);
    BufferBinding binding(const char* name)
    {
        return {QString::fromLatin1(name), BufferElement::float16, shape_, ptr()};
    }

private:
    Tensor::Shape shape_;
    std::vector<Half> data_;
};

} // namespace kvt
