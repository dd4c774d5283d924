#pragma once
// One AT-SPI object as an AccessibleElement. It holds a reference that is dropped on the worker thread, and its bus
// name and path, which tell two elements apart without asking the app. Main thread.

#include "Linux/AtSpi/AtSpiBus.h"

namespace zindle {

class AtSpiElement final : public AccessibleElement
{
public:
    AtSpiElement(std::shared_ptr<AtSpiBus> bus, AtspiAccessible* owned);
    ~AtSpiElement() override;

    bool same(const AccessibleElement& other) const override;
    Task<std::optional<qint64>> pid() override;
    Task<std::optional<AccessibleRole>> role() override;
    Task<QString> roleName() override;
    Task<std::optional<QString>> name() override;
    Task<std::optional<QString>> label() override;
    Task<std::optional<QString>> description() override;
    Task<std::optional<QString>> documentURL() override;
    Task<std::optional<AccessibleStates>> states() override;
    Task<ElementRef> parent() override;
    Task<std::vector<ElementRef>> children() override;
    Task<ElementRef> window() override;
    Task<ElementRef> focusedElement() override;
    Task<ElementRef> focusedWindow() override;
    Task<std::optional<QString>> value() override;
    Task<std::optional<TextRange>> selection() override;
    Task<std::optional<QString>> selectedText() override;
    Task<std::optional<QString>> text(TextRange range) override;
    Task<std::optional<bool>> canReplaceSelection() override;
    Task<EditOutcome> replaceSelection(QString text) override;
    Task<std::vector<QString>> actions() override;
    Task<bool> doAction(QString action) override;
    Task<bool> grabFocus() override;
    Task<bool> scrollPage(Qt::Orientation orientation, bool forward) override;

    AtspiAccessible* accessible() const { return accessible_; }

private:
    Task<ElementRef> wrapped(std::function<AtspiAccessible*(AtSpiBus::State&)> job);

    std::shared_ptr<AtSpiBus> bus_;
    AtspiAccessible* accessible_;
    QString busName_;
    QString path_;
};

} // namespace zindle
