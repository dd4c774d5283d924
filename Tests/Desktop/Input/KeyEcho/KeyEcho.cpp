// A small Qt app that stands in for "another app with the focus": a window with a menu bar and a text field that
// writes each key it receives, by X keycode, to the file named by its one argument, one line a key.

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>

namespace {

class KeyLog : public QObject
{
public:
    explicit KeyLog(const QString& path) : file_(path)
    {
        file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

    void write(const QByteArray& line) { file_.write(line + '\n'); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat() && qobject_cast<QLineEdit*>(watched))
                write((event->type() == QEvent::KeyPress ? "press " : "release ") +
                    QByteArray::number(key->nativeScanCode()));
        }
        if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched))
            write("focus");
        return false;
    }

private:
    QFile file_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    KeyLog log(QString::fromLocal8Bit(argv[1]));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("KeyEcho"));
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    auto* field = new QLineEdit;
    window.setCentralWidget(field);
    app.installEventFilter(&log);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    field->setFocus();
    return app.exec();
}
