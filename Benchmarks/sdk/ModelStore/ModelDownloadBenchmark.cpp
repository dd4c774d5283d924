// Downloading and verifying a 1 GB model file from a loopback hub through the platform file system must stay
// within 64 MB resident. The hub runs in a child process, so that the file it serves is not counted here; the
// figure reported is the peak resident size of this process ("peak_resident_MB").

#include "ModelStore/FoundationFileSystem.h"
#include "ModelStore/FoundationTransport.h"
#include "ModelStore/ModelStore.h"

#include "Doubles/ModelHub.h"
#include "Doubles/RunLoop.h"

#include "Support/Files/Files.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qsizetype fileBytes = qsizetype(1) << 30;
// Set once by main() before the benchmarks run, because a benchmark function receives only its
// State.
QString hubEndpoint;

[[noreturn]] void serveHub(int portPipe, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    zindle::testing::LoopbackServer server;
    zindle::testing::ModelHub hub(server);
    hub.addFile(
        QStringLiteral("bench/large"), QStringLiteral("v1"), QStringLiteral("weights.bin"), QByteArray(fileBytes, 'w'));
    // The endpoint goes out only after the file is added, so the parent cannot ask for a file the
    // hub does not have yet.
    const QByteArray endpoint = hub.endpoint().toUtf8();
    [[maybe_unused]] const auto written = ::write(portPipe, endpoint.constData(), size_t(endpoint.size()));
    ::close(portPipe);
    // Serves until the SIGTERM from main() ends the process, normally without returning here.
    app.exec();
    std::_Exit(0);
}

// Reads the kernel's high-water mark, which covers the whole life of the process and does not fall
// when memory is freed. A line "VmHWM: 51200 kB" gives 51200 * 1024 = 52428800 bytes, reported as
// 50 MB. Returns -1 when the file or the line is absent.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

void BM_DownloadAndVerify1GB(benchmark::State& state)
{
    for (auto _ : state) {
        const zindle::TemporaryFolder folder(QStringLiteral("kvt-download-bench"));
        const kvt::ModelStore store(std::make_shared<kvt::FoundationTransport>(),
            std::make_shared<kvt::FoundationFileSystem>(folder.path()), hubEndpoint);
        const kvt::ModelSpec spec{
            QStringLiteral("bench/large"), QStringLiteral("v1"), {QStringLiteral("weights.bin")}, {}};
        zindle::testing::runTask(store.download(spec, [](kvt::DownloadProgress) {}), std::chrono::minutes(10));
    }
    state.SetBytesProcessed(state.iterations() * fileBytes);
    state.counters["peak_resident_MB"] = double(peakResidentBytes()) / (1 << 20);
}

// One fixed iteration keeps the library from repeating the 1 GB transfer to settle its timing.
BENCHMARK(BM_DownloadAndVerify1GB)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 1;
    // Forks before any QCoreApplication exists, so that each process builds its own.
    const pid_t hub = ::fork();
    if (hub == 0) {
        ::close(pipeEnds[0]);
        serveHub(pipeEnds[1], argc, argv);
    }
    ::close(pipeEnds[1]);
    char endpoint[256] = {};
    // Blocks until the child sends its endpoint. With the write end closed here, a child that dies
    // early, or a failed fork, gives length 0 rather than an endless wait.
    const ssize_t length = ::read(pipeEnds[0], endpoint, sizeof endpoint - 1);
    ::close(pipeEnds[0]);
    if (length <= 0)
        return 1;
    hubEndpoint = QString::fromUtf8(endpoint, length);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::kill(hub, SIGTERM);
    ::waitpid(hub, nullptr, 0);
    return 0;
}
