// A generic Qt plugin for the start-up benchmark (QT_QPA_GENERIC_PLUGINS=druvelshown): when a
// window whose title holds DRUVEL_BENCH_TITLE has been exposed and painted for the first time, it
// writes the monotonic clock in nanoseconds to the descriptor DRUVEL_BENCH_SHOWN_FD and ends the
// process at once. The measured program needs no code of its own for it.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

class ShownWatcher : public QObject {
public:
    ShownWatcher() : title_(QString::fromUtf8(qgetenv("DRUVEL_BENCH_TITLE"))), fd_(qEnvironmentVariableIntValue("DRUVEL_BENCH_SHOWN_FD")) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(watched);
        if (!window->isExposed() || !window->title().contains(title_)) return false;
        // The window handles its exposure here and now (its widgets paint and the picture goes to
        // the screen); then the moment is taken.
        watched->event(event);
        timespec t {};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        char line[32];
        int n = std::snprintf(line, sizeof line, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        if (fd_ > 0 && ::write(fd_, line, size_t(n)) != n) ::_exit(3);
        ::_exit(0);
    }

private:
    QString title_;
    int fd_;
};

}  // namespace

class ShownPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "shown_plugin.json")
public:
    QObject* create(const QString& name, const QString&) override
    {
        if (name.compare(QLatin1String("druvelshown"), Qt::CaseInsensitive) != 0) return nullptr;
        auto* watcher = new ShownWatcher;
        QCoreApplication::instance()->installEventFilter(watcher);
        return watcher;
    }
};

#include "shown_plugin.moc"
