#pragma once
// LoadedModel: a model's files and the value built from them, got once for everyone who asks. The first caller
// starts the job (resolve the files through the model distribution, then build), later callers join it, and all can
// watch one progress figure in two phases, downloading and preparing. A failed attempt is forgotten; the next call
// starts again. Confined to the thread that made it; progress callbacks run on that thread.

#include "ModelCatalog/ModelDeclaration.h"
#include "PlatformSupport/LazyLoader.h"

#include <algorithm>

namespace kvt {

enum class ModelLoadPhase { downloading, preparing };

struct ModelLoadProgress
{
    ModelLoadPhase phase = ModelLoadPhase::downloading;
    double fraction = 0; // within the phase
    bool operator==(const ModelLoadProgress&) const = default;
};

template <class Value>
class LoadedModel
{
public:
    using Build = std::function<zindle::Task<Value>(StoredModel)>;
    using BuildFromDistribution = std::function<zindle::Task<Value>(StoredModel, ModelDistribution)>;
    using Resolve = std::function<zindle::Task<ModelDistribution>()>;

    LoadedModel(
        ModelDistribution distribution, std::optional<QString> directory, std::optional<QString> cacheRoot, Build build)
        : availability_(
              [distribution, directory, cacheRoot] { return distribution.isAvailable(directory, cacheRoot); }),
          loader_(
              [=](Progress progress) { return fromDistribution(distribution, directory, cacheRoot, build, progress); })
    {}

    LoadedModel(Resolve resolve, std::function<bool()> isAvailable, std::optional<QString> directory,
        std::optional<QString> cacheRoot, BuildFromDistribution build)
        : availability_(std::move(isAvailable)),
          loader_([=](Progress progress) { return fromResolve(resolve, directory, cacheRoot, build, progress); })
    {}

    // For a value that needs no download.
    explicit LoadedModel(std::function<Value()> factory)
        : availability_([] { return true; }), loader_([factory](Progress) { return fromFactory(factory); })
    {}

    template <class Declaration>
    static LoadedModel of(std::optional<QString> directory, std::optional<QString> cacheRoot, Build build)
    {
        return LoadedModel(Declaration::distribution(), std::move(directory), std::move(cacheRoot), std::move(build));
    }

    // Whether the model can be had without downloading; no network work.
    bool isDownloaded() const { return availability_(); }

    // Runs or joins the job, reporting the download part only (1 from the moment the files are in place).
    zindle::Task<void> download(std::function<void(double)> progress) const
    {
        return loader_.run([progress](double overall) { progress(overall < 0.5 ? std::min(1.0, 2 * overall) : 1.0); });
    }

    // Runs or joins the job, reporting both phases.
    zindle::Task<void> load(std::function<void(ModelLoadProgress)> progress) const
    {
        return loader_.run([progress](double overall) {
            if (overall < 0.5)
                progress({ModelLoadPhase::downloading, std::min(1.0, 2 * overall)});
            else
                progress({ModelLoadPhase::preparing, std::min(1.0, 2 * (overall - 0.5))});
        });
    }

    zindle::Task<Value> value() const { return loader_.value(); }

private:
    using Progress = typename LazyLoader<Value>::Progress;

    static DownloadProgressHandler firstHalf(Progress progress)
    {
        return [progress](DownloadProgress download) { progress(0.5 * download.fraction()); };
    }

    static zindle::Task<Value> fromDistribution(ModelDistribution distribution, std::optional<QString> directory,
        std::optional<QString> cacheRoot, Build build, Progress progress)
    {
        StoredModel stored = co_await distribution.resolve(directory, cacheRoot, firstHalf(progress));
        progress(0.5);
        co_return co_await build(std::move(stored));
    }

    static zindle::Task<Value> fromResolve(Resolve resolve, std::optional<QString> directory,
        std::optional<QString> cacheRoot, BuildFromDistribution build, Progress progress)
    {
        ModelDistribution distribution = co_await resolve();
        StoredModel stored = co_await distribution.resolve(directory, cacheRoot, firstHalf(progress));
        progress(0.5);
        co_return co_await build(std::move(stored), std::move(distribution));
    }

    static zindle::Task<Value> fromFactory(std::function<Value()> factory) { co_return factory(); }

    std::function<bool()> availability_;
    LazyLoader<Value> loader_;
};

} // namespace kvt
