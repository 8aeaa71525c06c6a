#pragma once
// Driving the real modal dialogs of the platform's Qt service in a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Runs open(), which shows a modal dialog; once the dialog is up, look() runs on it and must close
// it. False when no dialog came up within five seconds (any modal window is then closed). Inside
// another dialog's look(), pass that dialog as `over`: the one looked for is the next one up.
inline bool WithModalDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& look,
                            QWidget* over = nullptr)
{
    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog != over && dialog->isVisible()) {
            seen = true;
            poll.stop();
            look(dialog);
        } else if (clock.elapsed() > 5000) {
            poll.stop();
            if (dialog && dialog != over) dialog->close();
        }
    });
    poll.start();
    open();
    return seen;
}
