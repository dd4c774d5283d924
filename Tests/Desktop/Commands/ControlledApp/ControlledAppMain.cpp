// A Qt window that app control drives in the desktop tests: a Save button that reads "Saved" once pressed, a Dark
// Mode check box, a Name field, a City field named by its label, a Send button and a Messages area of rows that
// scrolls. Each change is printed, so the test can tell what the app saw.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTextStream out(stdout);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Controlled app"));
    auto* layout = new QVBoxLayout(&window);
    auto* save = new QPushButton(QStringLiteral("Save"));
    auto* darkMode = new QCheckBox(QStringLiteral("Dark Mode"));
    auto* name = new QLineEdit;
    name->setAccessibleName(QStringLiteral("Name"));
    auto* cityLabel = new QLabel(QStringLiteral("City"));
    auto* city = new QLineEdit;
    cityLabel->setBuddy(city);
    auto* send = new QPushButton(QStringLiteral("Send"));
    auto* messages = new QScrollArea;
    messages->setAccessibleName(QStringLiteral("Messages"));
    messages->setFixedHeight(120);
    auto* rows = new QWidget;
    auto* rowLayout = new QVBoxLayout(rows);
    for (int row = 1; row <= 40; ++row)
        rowLayout->addWidget(new QLabel(QStringLiteral("Row %1").arg(row)));
    messages->setWidget(rows);
    for (QWidget* widget : std::initializer_list<QWidget*>{save, darkMode, name, cityLabel, city, send, messages})
        layout->addWidget(widget);
    QObject::connect(save, &QPushButton::clicked, [&] {
        save->setText(QStringLiteral("Saved"));
        out << "saved" << Qt::endl;
    });
    QObject::connect(send, &QPushButton::clicked, [&] { out << "sent" << Qt::endl; });
    QObject::connect(messages->verticalScrollBar(), &QScrollBar::valueChanged,
        [&](int value) { out << "scrolled to " << value << Qt::endl; });
    QObject::connect(city, &QLineEdit::textChanged, [&](const QString& text) { out << "city " << text << Qt::endl; });
    QObject::connect(name, &QLineEdit::textChanged, [&](const QString& text) { out << "name " << text << Qt::endl; });
    window.show();
    name->setFocus();
    return application.exec();
}
