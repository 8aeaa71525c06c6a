// The yardsticks of the start-up benchmark: a Qt Widgets program that shows one empty window of
// the main window's size, and with --text the same window with four labels of the main window's
// texts, so that the cost of the first texts (the font system's start) is in the yardstick too.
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
        const QString texts[] = {QStringLiteral("Definicje klawiszy"), QStringLiteral(u"Wygląd klawiatury"),
                                 QStringLiteral(u"Sprzedaż jednej sztuki"), QStringLiteral(u"Płatność:")};
        int y = 10;
        for (const QString& text : texts) {
            auto* label = new QLabel(text, &window);
            label->move(370, y);
            y += 24;
        }
    }
    window.show();
    return app.exec();
}
