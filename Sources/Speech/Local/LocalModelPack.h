#pragma once
// LocalModelPack: the model repositories that the local models come from, as the program's manifest names them
// ("LocalModelPack.json" among its data): each at a fixed revision, with the exact files, their sizes and, for most,
// their SHA-256 digests. The download fetches every pack from the model hub into the models root, under
// "models/<repo>/<path>", each file through a temporary name beside it that a broken transfer resumes, reuses files
// that are already complete, and checks every file of a pack before the next pack starts. A file that fails its
// check is deleted, so that the next try fetches it again.
//
// The download runs on the awaiting thread's loop (the main thread) and hashes on the worker it is given.

#include "Support/Async/Task.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace zindle {

class SerialWorker;

struct LocalModelPack
{
    struct File
    {
        QString path; // inside the repository, "/"-separated
        std::int64_t bytes = 0;
        std::optional<QString> sha256; // 64 lower-case hexadecimal digits; absent: checked by size alone
    };

    QString role; // "speech" or "cleanup": shown in labels and sentences, and how the manager finds a pack
    QString repo;
    QString revision;
    std::vector<File> files;

    std::int64_t bytes() const;
    // What is still to download of the pack into the models root: its files not yet complete, less what their
    // partial files already hold.
    std::int64_t bytesToFetch(const QString& modelsRoot) const;
    // The pack's folder under the models root: "models/" + repo.
    QString folder(const QString& modelsRoot) const;

    // Throws ZindleError "The local model manifest is missing. Reinstall the app." for a missing file, and
    // JsonFailure for one that is not a manifest.
    static std::vector<LocalModelPack> readManifest(const QString& path);

    // Checks the pack's files on disk. Throws TaskCancelled, FileFailure for a missing file, and the pack's sentences
    // for a wrong size or digest, after deleting that file. Blocking: hashes whole files.
    void validate(const QString& modelsRoot, const std::stop_token& stop) const;
};

// label, fraction of the whole download from 0 to 0.9; any thread.
using PackProgress = std::function<void(QString label, double fraction)>;
// Called on the awaiting thread for each pack once all its files are in place and valid.
using PackVerified = std::function<void(const LocalModelPack& pack)>;

// Downloads and validates every pack, in order. Throws the first failure: NetworkFailure for no network, a
// ZindleError sentence for a refused file, or the failures of validate(). The packs verified before it stay.
Task<void> downloadPacks(std::vector<LocalModelPack> packs, QString modelsRoot, QUrl hub, SerialWorker* hashing,
    PackProgress progress, PackVerified verified = {});

} // namespace zindle
