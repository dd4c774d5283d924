#pragma once
// The sweep reveal, an effect for a text view: when its trigger changes, the content is hidden and then swept in
// from the top over 0.85 s, a soft edge 46 high running down it while the blur clears. Content shown for the first
// time is not swept in, and with less motion the new content is simply there. Onboarding's example and practice
// texts use it: `label->setGraphicsEffect(new MagicReveal(label))`, then setTrigger() with each new text. Main thread.

#include <QGraphicsEffect>
#include <QString>

#include <optional>

class QTimer;

namespace zindle {

class MagicReveal final : public QGraphicsEffect
{
    Q_OBJECT
public:
    static constexpr double edge = 46;
    static constexpr double seconds = 0.85;

    explicit MagicReveal(QObject* parent = nullptr);

    const std::optional<QString>& trigger() const { return trigger_; }
    // The first trigger only records the value; each later change replays the reveal.
    void setTrigger(const QString& trigger);
    // 0 hidden, 1 fully revealed and sharp.
    double progress() const;
    bool animating() const;

    // How far the mask's column lies above the content of height h, and the blur, at a progress.
    static double maskShift(double height, double progress) { return (height + edge) * (1 - progress); }
    static double blurRadius(double progress) { return 3 * (1 - progress); }
    // The content masked and blurred for a progress; `source` has its device pixel ratio set.
    static QImage masked(const QImage& source, double progress);

protected:
    void draw(QPainter* painter) override;

private:
    std::optional<QString> trigger_;
    std::optional<double> started_;
    QTimer* clock_;
};

} // namespace zindle
