#pragma once
// The web view of the hosted editor check, behind an interface: it lives in a plug-in that only that check loads,
// so the app neither links a web engine nor needs one installed. Main thread.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtPlugin>

#include <functional>
#include <optional>

class QWidget;

namespace zindle {

class HostedEditorPage
{
public:
    virtual ~HostedEditorPage() = default;

    // Switches the engine's accessibility on; before the first view is made.
    virtual void enableAccessibility() = 0;
    // A view of `size` that shows `html`, loaded with no base URL.
    virtual QWidget* createView(const QString& html, QSize size, QWidget* parent) = 0;
    // Runs `script` in the page of `view` and answers later with its value, or nothing after an error.
    virtual void evaluate(
        QWidget* view, const QString& script, std::function<void(std::optional<QVariant>)> answer) = 0;
};

} // namespace zindle

#define ZindleHostedEditorPage_iid "zindle.HostedEditorPage/1"
Q_DECLARE_INTERFACE(zindle::HostedEditorPage, ZindleHostedEditorPage_iid)
