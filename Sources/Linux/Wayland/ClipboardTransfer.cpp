/*
 * Moves clipboard bytes through pipes and holds formats whose bytes may arrive later than their
 * names. readPipes and writeAll close the descriptors they are given. HeldFormats joins the two
 * sides: one thread calls fill, while bytesOf and whole block on a condition variable until that
 * has happened, so an object made from names alone must be filled or its readers wait forever.
 */
#include "Linux/Wayland/ClipboardTransfer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace zindle {
namespace ClipboardTransfer {

const QStringList textTypes{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
    QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT")};

PipeReads readPipes(const std::vector<int>& fds, int timeoutMs)
{
    PipeReads reads{std::vector<QByteArray>(fds.size()), std::vector<bool>(fds.size(), true)};
    std::vector<pollfd> pipes;
    for (int fd : fds)
        pipes.push_back({fd, POLLIN, 0});
    // poll ignores negative descriptors, so a finished pipe becomes -1 and keeps its index, which
    // ties it to its slot in the result.
    const auto open = [&pipes] { return std::ranges::any_of(pipes, [](const pollfd& pipe) { return pipe.fd >= 0; }); };
    char buffer[65536];
    while (open()) {
        // The time-out starts afresh with each poll, so it bounds silence, not the total: at 500
        // ms, one pipe sending something every 400 ms keeps all of them open.
        const int ready = ::poll(pipes.data(), nfds_t(pipes.size()), timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        for (std::size_t index = 0; index < pipes.size(); ++index) {
            if (pipes[index].fd < 0 || pipes[index].revents == 0)
                continue;
            const ssize_t count = ::read(pipes[index].fd, buffer, sizeof buffer);
            if (count > 0)
                reads.data[index].append(buffer, count);
            else if (count == 0 || (errno != EINTR && errno != EAGAIN))
                ::close(std::exchange(pipes[index].fd, -1));
        }
    }
    for (std::size_t index = 0; index < pipes.size(); ++index) {
        if (pipes[index].fd >= 0) {
            reads.ended[index] = false;
            ::close(pipes[index].fd);
        }
    }
    return reads;
}

void writeAll(int fd, const QByteArray& data)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (count > 0) {
            written += count;
            continue;
        }
        // A full pipe gives EAGAIN, and poll then waits for room; an interrupted write is simply
        // tried again.
        pollfd ready{fd, POLLOUT, 0};
        if (count < 0 && errno != EINTR && (errno != EAGAIN || ::poll(&ready, 1, writeTimeoutMs) <= 0))
            break;
    }
    ::close(fd);
}

void ignoreBrokenPipes()
{
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // The mask belongs to the calling thread, so this must run on the thread that writes. There
    // write then returns EPIPE, which ends the loop in writeAll.
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

} // namespace ClipboardTransfer

HeldFormats::HeldFormats(const QByteArray& text) : types(ClipboardTransfer::textTypes)
{
    const std::size_t count = std::size_t(types.size());
    reads_ = ClipboardTransfer::PipeReads{std::vector<QByteArray>(count, text), std::vector<bool>(count, true)};
}

void HeldFormats::fill(ClipboardTransfer::PipeReads reads)
{
    {
        const std::lock_guard lock(mutex_);
        reads_ = std::move(reads);
    }
    filled_.notify_all();
}

const ClipboardTransfer::PipeReads& HeldFormats::reads() const
{
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return reads_.has_value(); });
    // The reference outlives the lock, which holds only while fill is called once per object.
    return *reads_;
}

QByteArray HeldFormats::bytesOf(const QString& type) const
{
    const qsizetype index = types.indexOf(type);
    const std::vector<QByteArray>& bytes = reads().data;
    return index >= 0 && std::size_t(index) < bytes.size() ? bytes[std::size_t(index)] : QByteArray();
}

std::shared_ptr<const HeldFormats> HeldFormats::whole() const
{
    const ClipboardTransfer::PipeReads& read = reads();
    QStringList wholeTypes;
    ClipboardTransfer::PipeReads wholeReads;
    // With three formats whose ended flags are true, false, true, the first and third are kept,
    // still paired by index.
    for (std::size_t index = 0; index < read.data.size() && index < std::size_t(types.size()); ++index) {
        if (!read.ended[index])
            continue;
        wholeTypes.append(types[qsizetype(index)]);
        wholeReads.data.push_back(read.data[index]);
        wholeReads.ended.push_back(true);
    }
    auto whole = std::make_shared<HeldFormats>(std::move(wholeTypes));
    whole->fill(std::move(wholeReads));
    return whole;
}

} // namespace zindle
