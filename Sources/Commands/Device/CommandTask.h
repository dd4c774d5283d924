#pragma once
// What one voice command asks for once its words are understood: a device action, a file workflow, or a goal for
// app control in an app (opened first when the command names one). Also what the command session captured when it
// began. Any thread.

#include "Commands/Device/DeviceAction.h"
#include "Commands/Files/FileWorkflowRequest.h"

#include <QList>

#include <optional>

namespace zindle {

struct AppCommandTask
{
    QString goal;
    std::optional<QString> applicationEntry; // the desktop entry of the app to open first
    bool operator==(const AppCommandTask&) const = default;
};

struct CommandTask
{
    std::variant<DeviceAction, FileWorkflowRequest, AppCommandTask> value;

    template <class Case>
    const Case* as() const
    {
        return std::get_if<Case>(&value);
    }
    bool operator==(const CommandTask&) const = default;
};

struct DeviceCommandContext
{
    std::optional<QString> selectedText; // the selection when the command began
    QList<QUrl> fileURLs; // the files the command works on
};

} // namespace zindle
