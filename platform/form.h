#pragma once
// A form: a top-level window whose controls are named children. It keeps the control that has
// the focus within it, so that enter and exit events run when the focus moves between its
// controls and not when the window itself loses or regains activation; and it clicks its
// default button on Enter while that button is shown.
#include <QPointer>
#include <QWidget>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/widgets.h"

namespace plat {



class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // The control of that component name, letter case not regarded; nullptr when there is none.
    QWidget* FindComponent(std::string_view name) const;
    template <class T>
    T* Find(std::string_view name) const { return qobject_cast<T*>(FindComponent(name)); }

    void SetDefaultButton(Button* button) { default_ = button; }
    Button* DefaultButton() const { return default_; }
    QWidget* ActiveControl() const { return active_; }

    void ShowModal();  // through the modal service
    void Close() { close(); }

    // Placed in the middle of the desktop each time it is shown.
    void SetDesktopCentred(bool on) { centred_ = on; }
    void setVisible(bool visible) override;

signals:
    void Hidden();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FocusChanged(QWidget* now);
    QPointer<QWidget> active_;
    QPointer<Button> default_;
    bool centred_ = false;
};

// Tab order in this sequence. A radio group takes no focus itself, so it stands for its items,
// which Qt's own tab order (and Designer's) would leave out.
void SetTabOrder(std::initializer_list<QWidget*> controls);

// Restores a minimised window and brings it to the front.
void RestoreAndRaise(QWidget* window);

}  // namespace plat
