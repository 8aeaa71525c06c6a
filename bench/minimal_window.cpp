// The yardstick of the start-up benchmark: a Qt Widgets program that shows one empty window, of
// the main window's size. With --text the window shows one line of text as well, so that the
// cost of the first text (the font system's start) can be told apart.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt window"));
    window.resize(610, 441);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel(QStringLiteral("Definiowanie klawiszy"), &window);
        label->move(10, 10);
    }
    window.show();
    return app.exec();
}
