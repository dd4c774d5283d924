#pragma once
// MessageError: for error types whose whole user-facing description is one message. An adopter supplies message();
// errorDescription() and what() report it unchanged. No type of the SDK adopts it; it is offered to hosts. Any
// thread.

#include <QByteArray>
#include <QString>

#include <exception>

namespace kvt {

class MessageError : public std::exception
{
public:
    virtual QString message() const = 0;

    QString errorDescription() const { return message(); }
    const char* what() const noexcept override;

private:
    mutable QByteArray utf8_;
};

} // namespace kvt
