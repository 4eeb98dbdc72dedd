// The start-up peer: a bare QMainWindow with one label, as little as a Qt Widgets
// program can show.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Veltrane")));
    window.show();
    return app.exec();
}
