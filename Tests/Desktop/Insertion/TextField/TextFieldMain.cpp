// A small Qt window for the insertion tests: `field` shows a focused multi-line text field, `password` a focused
// password field, `clipboard` takes the clipboard with plain text, HTML and a format of its own and keeps it.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTextEdit>

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("field");
    QTextEdit text;
    QLineEdit password;
    if (mode == QLatin1String("clipboard")) {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("plain words"));
        data->setHtml(QStringLiteral("<b>bold words</b>"));
        data->setData(QStringLiteral("application/x-zindle-test"), QByteArray(300000, 'z'));
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        return app.exec();
    }
    QWidget* shown = &text;
    if (mode == QLatin1String("password")) {
        password.setEchoMode(QLineEdit::Password);
        shown = &password;
    } else {
        text.setPlainText(QStringLiteral("Hello world"));
    }
    shown->setWindowTitle(QStringLiteral("Zindle test ") + mode);
    shown->resize(500, 300);
    shown->show();
    shown->activateWindow();
    shown->setFocus();
    return app.exec();
}
