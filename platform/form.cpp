#include "platform/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>
#include <vector>

#include "platform/fonts.h"
#include "platform/layout.h"
#include "platform/modal.h"
#include "platform/text.h"
#include "platform/widgets.h"

namespace plat {
namespace {

// The control of a focus widget: the widget itself or the nearest enclosing control (the line
// edit inside a spin box, the radio button inside a radio group).
QWidget* ControlOf(QWidget* widget, const QWidget* form)
{
    for (QWidget* w = widget; w && w != form; w = w->parentWidget())
        if (dynamic_cast<FocusControl*>(w)) return w;
    return widget;
}

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window)
{
    LoadStoredFaces();  // before any control takes the layout's fonts
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

Form::~Form()
{
    // The focus moves while the QWidget part is torn down, after this part is gone.
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
}

void Form::SetCaption(const std::string& caption)
{
    setWindowTitle(ToQt(caption));
}

std::string Form::Caption() const
{
    return FromQt(windowTitle());
}

QWidget* Form::FindComponent(std::string_view name) const
{
    QString wanted = ToQt(name);
    for (QWidget* child : findChildren<QWidget*>())
        if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
    return nullptr;
}

void Form::ShowModal()
{
    Modal().ShowModal(*this);
}

void Form::setVisible(bool visible)
{
    bool centre = visible && centred_ && !isVisible();
    auto place = [this] {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return;
        QRect desktop = screen->availableGeometry();
        QSize outer = frameGeometry().size().expandedTo(size());
        move(desktop.x() + (desktop.width() - outer.width()) / 2, desktop.y() + (desktop.height() - outer.height()) / 2);
    };
    if (centre) place();
    QWidget::setVisible(visible);
    if (centre) place();  // the frame's size is known once the window is there
}

void SetTabOrder(std::initializer_list<QWidget*> controls)
{
    std::vector<QWidget*> chain;
    for (QWidget* control : controls) {
        if (auto* group = qobject_cast<RadioGroup*>(control)) {
            for (int i = 0; i < group->ItemCount(); ++i) chain.push_back(group->ItemButton(i));
        } else {
            chain.push_back(control);
        }
    }
    for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void RestoreAndRaise(QWidget* window)
{
    if (!window || !window->isVisible()) return;
    if (window->isMinimized()) window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
}

void Form::FocusChanged(QWidget* now)
{
    // Focus that leaves for another window (a message box) or comes back from it is not a
    // change of the form's active control.
    if (!now || now->window() != this) return;
    QWidget* control = ControlOf(now, this);
    if (control == active_) return;
    QPointer<QWidget> previous = active_;
    active_ = control;
    if (previous)
        if (auto* fc = dynamic_cast<FocusControl*>(previous.data())) Fire(fc->OnExit, previous);
    if (auto* fc = dynamic_cast<FocusControl*>(control)) Fire(fc->OnEnter, control);
}

bool Form::event(QEvent* event)
{
    // A stored layout sets the form's font properties before it makes the controls: taken at
    // once, the controls are made in the form's font and not first laid out in the default one.
    if (event->type() == QEvent::DynamicPropertyChange &&
        IsStoredFontProperty(static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName()))
        ApplyStoredFont(this);
    return QWidget::event(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || !isVisible()) return false;
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && qobject_cast<Button*>(button)) {
        button->click();  // Enter on a focused button clicks that button
        return true;
    }
    if (default_ && default_->isVisible() && default_->isEnabled()) {
        default_->click();
        return true;
    }
    return false;
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Hidden();
}

}  // namespace plat

