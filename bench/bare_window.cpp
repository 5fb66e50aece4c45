// The yardstick of the start-up benchmark: a bare Qt Widgets program that shows one empty
// window of the size given on its command line (WIDTH HEIGHT) and nothing else; with a third
// argument, one label of that text in Qt's default face, to show what drawing any text costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/editor/base/StartupProbe.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    if (argc >= 3) window.setFixedSize(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    if (argc >= 4) (new QLabel(QString::fromLocal8Bit(argv[3]), &window))->move(8, 8);
    pellomir::QuitWhenShown::Install(window);
    window.show();
    return QApplication::exec();
}
