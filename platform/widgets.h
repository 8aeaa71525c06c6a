#pragma once
// The controls that the forms are built of, with the events the forms' handlers are bound to.
// Each event runs through Dispatch, so an exception in a handler reaches the application's handler.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"

class QButtonGroup;
class QRadioButton;

namespace plat {

using Event = std::function<void(QObject* sender)>;
// key is the typed character as program text; setting it to 0 discards it.
using KeyPressEvent = std::function<void(QObject* sender, char& key)>;
using MouseDownEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

void Fire(const Event& event, QObject* sender);

// The character a key press gives, as program text: printable characters, and the control
// characters Backspace (8), Enter (13), Escape (27) and Ctrl+letter (1 to 26). Keys that give no
// character (Delete, arrows, Tab) give nothing; so does a character Windows-1250 cannot hold,
// which Refused() then reports.
std::optional<char> KeyChar(const QKeyEvent* event);
bool Refused(const QKeyEvent* event);

// Controls whose focus events a form reports (see Form).
class FocusControl {
public:
    virtual ~FocusControl() = default;
    Event OnEnter;
    Event OnExit;
};

class Button : public QPushButton, public FocusControl {
    Q_OBJECT
public:
    explicit Button(QWidget* parent = nullptr);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    Event OnClick;
};

// A bitmap button; without a picture it is an ordinary button.
class BitBtn : public Button {
    Q_OBJECT
public:
    using Button::Button;
};

class CheckBox : public QCheckBox, public FocusControl {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    void SetCaption(const std::string& caption);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    Event OnClick;
};

class Label : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
public:
    explicit Label(QWidget* parent = nullptr);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void SetAutoSize(bool on);
    bool AutoSize() const { return autoSize_; }

private:
    bool autoSize_ = true;
};

class StaticText : public Label {
    Q_OBJECT
public:
    using Label::Label;
};

class Bevel : public QFrame {
    Q_OBJECT
public:
    explicit Bevel(QWidget* parent = nullptr);
};

// A single-line edit whose MaxLength limits only what the user types or pastes: text that the
// program sets is kept whole.
class Edit : public QLineEdit, public FocusControl {
    Q_OBJECT
    // For stored layouts; QLineEdit's own maxLength would cut text set by the program.
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit Edit(QWidget* parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }
    void SetColor(const QColor& color);
    QColor Color() const;
    KeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void InsertTyped(const QString& text);
    void PasteClipboard();
    int maxLength_ = 0;  // 0: no limit
};

// A list to pick from (no text editing). Setting the item from code runs no change event.
class ComboBox : public QComboBox, public FocusControl {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    void SetItems(const std::vector<std::string>& items);
    void AddItem(const std::string& item);
    void ClearItems();
    std::string Item(int index) const;
    int ItemCount() const { return count(); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);  // -1 selects nothing
    void SetItem(int index, const std::string& text);
    Event OnChange;               // the user picked another item
    KeyPressEvent OnKeyPress;

    // The dropped-down list is as wide as its widest item (never narrower than the box), so
    // every item shows whole.
    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Characters typed while the list is dropped down reach OnKeyPress too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool settingFromCode_ = false;
};

// A radio group whose click event runs whenever its item index really changes, by the user or
// by code, and never when the index is set to the value it already has.
class RadioGroup : public QGroupBox, public FocusControl {
    Q_OBJECT
    // For stored layouts: the items as the layout file holds them (Unicode), then the index.
    Q_PROPERTY(QStringList Items READ ItemList WRITE SetItemList)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit RadioGroup(QWidget* parent = nullptr);
    void SetCaption(const std::string& caption);
    void SetItems(const std::vector<std::string>& items);
    int ItemCount() const { return int(buttons_.size()); }
    std::string Item(int index) const;
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    QStringList ItemList() const;
    void SetItemList(const QStringList& items);
    int ItemIndex() const { return index_; }
    void SetItemIndex(int index);
    QRadioButton* ItemButton(int index) const;
    Event OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Arrange();
    void Check(int index);
    void UpdateTabStop();
    std::vector<QRadioButton*> buttons_;
    std::vector<std::string> items_;
    QButtonGroup* group_;
    int columns_ = 1;
    int index_ = -1;
    bool updating_ = false;
};

class SpinEdit : public QSpinBox, public FocusControl {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);
    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    void SetRange(int min, int max) { setRange(min, max); }
    void SetMaxLength(int length);
};

// A picture control: draws its picture (stretched or not) and reports mouse presses.
class Image : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    explicit Image(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    // The picture of a file (as LoadPicture reads it), read only when it is first painted or asked
    // for: a picture that stays hidden costs nothing until it is used. No picture when the file
    // cannot be read.
    void SetPictureFile(const QString& file);
    // The picture as the control holds it. A stretched picture of a file is held as it is drawn,
    // at the control's size in device pixels, not whole: should that size change, the file is
    // read again.
    const QImage& Picture() const;
    void SetStretch(bool on);
    bool Stretch() const { return stretch_; }
    void SetTransparent(bool on);
    bool Transparent() const { return transparent_; }
    void SetHint(const std::string& hint);
    std::string Hint() const { return hint_; }
    MouseDownEvent OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QSize DrawnSize() const;

    mutable QImage picture_;
    mutable QString pictureFile_;  // the file picture_ comes from; empty for a picture set whole
    mutable bool read_ = true;     // whether picture_ holds what pictureFile_ gives
    mutable QSize heldAt_;         // the size a stretched picture is held at; empty: held whole
    std::string hint_;
    bool stretch_ = false;
    bool transparent_ = true;
};

// A control's own cursor, as the kinds of the application-wide cursor.
void SetControlCursor(QWidget* control, CursorKind kind);
CursorKind ControlCursor(const QWidget* control);

}  // namespace plat
