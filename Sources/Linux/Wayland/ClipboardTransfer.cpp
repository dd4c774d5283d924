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
    PipeReads reads{std::vector<QByteArray>(fds.size()), true};
    std::vector<pollfd> pipes;
    for (int fd : fds)
        pipes.push_back({fd, POLLIN, 0});
    const auto open = [&pipes] { return std::ranges::any_of(pipes, [](const pollfd& pipe) { return pipe.fd >= 0; }); };
    char buffer[65536];
    while (open()) {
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
    for (const pollfd& pipe : pipes) {
        if (pipe.fd >= 0) {
            reads.complete = false;
            ::close(pipe.fd);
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
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

} // namespace ClipboardTransfer

HeldFormats::HeldFormats(const QByteArray& text)
    : types(ClipboardTransfer::textTypes), bytes_(std::vector<QByteArray>(ClipboardTransfer::textTypes.size(), text))
{}

void HeldFormats::fill(std::vector<QByteArray> bytes)
{
    {
        const std::lock_guard lock(mutex_);
        bytes_ = std::move(bytes);
    }
    filled_.notify_all();
}

QByteArray HeldFormats::bytesOf(const QString& type) const
{
    const qsizetype index = types.indexOf(type);
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return bytes_.has_value(); });
    return index >= 0 && std::size_t(index) < bytes_->size() ? (*bytes_)[std::size_t(index)] : QByteArray();
}

} // namespace zindle
