#pragma once
// ModelStoreError: the one error of the model store, its file systems and its transports. Its sentence is the
// description: the store's own failures are short lower-case texts, and the `io` failures name the failing call or
// request and its path. Any thread.

#include "Support/Async/Failure.h"

namespace kvt {

class ModelStoreError : public zindle::Failure
{
public:
    enum class Kind {
        invalidResponse,
        unsupportedPlatform,
        localFileMissing,
        notInRepo,
        integrityCheckFailed,
        io,
        invalidSpec
    };

    static ModelStoreError invalidResponse(const QString& text) { return {Kind::invalidResponse, text}; }
    static ModelStoreError unsupportedPlatform(const QString& platform)
    {
        return {Kind::unsupportedPlatform, platform};
    }
    static ModelStoreError localFileMissing(const QString& path) { return {Kind::localFileMissing, path}; }
    static ModelStoreError notInRepo(const QString& path) { return {Kind::notInRepo, path}; }
    static ModelStoreError integrityCheckFailed(const QString& detail) { return {Kind::integrityCheckFailed, detail}; }
    static ModelStoreError io(const QString& text) { return {Kind::io, text}; }
    static ModelStoreError invalidSpec() { return {Kind::invalidSpec, QString()}; }

    Kind kind() const { return kind_; }
    // The text the case carries (empty for invalidSpec).
    const QString& detail() const { return detail_; }
    const QString& description() const { return sentence(); }

private:
    ModelStoreError(Kind kind, const QString& detail);

    Kind kind_;
    QString detail_;
};

} // namespace kvt
