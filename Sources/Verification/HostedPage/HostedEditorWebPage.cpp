// The hosted editor check's web page on Qt WebEngine: a plug-in, so that only the check loads the engine.

#include "Verification/HostedEditorPage.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace zindle {

class HostedEditorWebPage final : public QObject, public HostedEditorPage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZindleHostedEditorPage_iid)
    Q_INTERFACES(zindle::HostedEditorPage)

public:
    void enableAccessibility() override
    {
        // The engine builds its pages' accessibility tree only when asked, and then only for new renderers.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--force-renderer-accessibility"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --force-renderer-accessibility");
    }

    QWidget* createView(const QString& html, QSize size, QWidget* parent) override
    {
        auto* view = new QWebEngineView(parent);
        view->resize(size);
        view->setHtml(html, QUrl());
        return view;
    }

    void evaluate(QWidget* view, const QString& script, std::function<void(std::optional<QVariant>)> answer) override
    {
        auto* web = qobject_cast<QWebEngineView*>(view);
        if (!web) {
            answer(std::nullopt);
            return;
        }
        // A script that throws answers with an invalid value.
        web->page()->runJavaScript(script, [answer = std::move(answer)](const QVariant& value) {
            answer(value.isValid() ? std::optional(value) : std::nullopt);
        });
    }
};

} // namespace zindle

#include "HostedEditorWebPage.moc"
