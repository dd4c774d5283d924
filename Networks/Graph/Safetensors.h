#pragma once
// SafetensorsFile: the tensors of one published weights file, read in place. The file is mapped, not read: a 2.5 GB
// file costs address space, and only the pages a network touches come from disk. The header is checked strictly
// before any tensor is handed out (sizes, element types, shapes, offsets inside the data and not overlapping), so a
// truncated, corrupt or hostile file fails with WeightsError and never reads out of bounds. Any thread; the object is
// immutable after construction.

#include "Support/Async/Failure.h"

#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace zindle {

class WeightsError : public Failure
{
public:
    using Failure::Failure;
};

enum class WeightType { f64, f32, f16, bf16, i64, i32, i16, i8, u8, boolean };

std::int64_t byteSize(WeightType type);

struct WeightTensor
{
    WeightType type;
    std::vector<std::int64_t> shape;
    std::span<const std::byte> data; // exactly count × byteSize(type) bytes

    std::int64_t count() const;
};

// The header of a safetensors file over its whole contents, checked. Throws WeightsError.
class SafetensorsIndex
{
public:
    explicit SafetensorsIndex(std::span<const std::byte> file);

    const WeightTensor* find(const QString& name) const;
    const WeightTensor& at(const QString& name) const; // throws WeightsError naming the tensor
    std::vector<QString> names() const;
    const QMap<QString, QString>& metadata() const { return metadata_; }

private:
    std::map<QString, WeightTensor> tensors_;
    QMap<QString, QString> metadata_;
};

class SafetensorsFile
{
public:
    explicit SafetensorsFile(const QString& path); // throws WeightsError
    ~SafetensorsFile();
    SafetensorsFile(const SafetensorsFile&) = delete;
    SafetensorsFile& operator=(const SafetensorsFile&) = delete;

    const SafetensorsIndex& index() const { return *index_; }
    const WeightTensor& at(const QString& name) const { return index_->at(name); }
    const WeightTensor* find(const QString& name) const { return index_->find(name); }

private:
    void* mapping_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<SafetensorsIndex> index_;
};

// The values of a floating-point tensor as 32-bit floats; throws WeightsError for other element types.
std::vector<float> floatValues(const WeightTensor& tensor);

} // namespace zindle
