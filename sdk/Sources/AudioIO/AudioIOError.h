#pragma once
// AudioIOError: the audio module's error. `decodeFailed` covers reading and decoding, `unsupported` a format or
// file that cannot be written; each carries its detail, which `what()` returns as it stands. Any thread.

#include <QByteArray>
#include <QString>

#include <exception>

namespace kvt {

class AudioIOError : public std::exception
{
public:
    enum class Kind { decodeFailed, unsupported };

    AudioIOError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)), what_(detail_.toUtf8()) {}

    static AudioIOError decodeFailed(QString detail) { return {Kind::decodeFailed, std::move(detail)}; }
    static AudioIOError unsupported(QString detail) { return {Kind::unsupported, std::move(detail)}; }

    Kind kind() const noexcept { return kind_; }
    const QString& detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QString detail_;
    QByteArray what_;
};

} // namespace kvt
