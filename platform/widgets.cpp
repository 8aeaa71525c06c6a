/*
 * Qt widgets fitted to program text held in std::string, converted by ToQt and FromQt, with
 * handlers run through Dispatch. Key presses become one byte through KeyChar. Edit and ComboBox
 * pass that byte to OnKeyPress, which may change it or zero it to swallow the key. Edit checks
 * typed and pasted text with Encodable and its own length limit in InsertTyped. The
 * settingFromCode_ and updating_ flags keep changes made by code from raising events. Image reads
 * its file only when Picture is first needed, usually from paintEvent.
 */
#include "platform/widgets.h"

#include <limits>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/layout.h"
#include "platform/text.h"

namespace plat {

void Fire(const Event& event, QObject* sender)
{
    // An empty handler is skipped; the control itself is passed as sender.
    if (event) Dispatch(sender, [&] { event(sender); });
}

std::optional<char> KeyChar(const QKeyEvent* event)
{
    // Named keys come first, so Ctrl+Enter still gives 13.
    switch (event->key()) {
    case Qt::Key_Backspace: return char(8);
    case Qt::Key_Return:
    case Qt::Key_Enter: return char(13);
    case Qt::Key_Escape: return char(27);
    default: break;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        int key = event->key();
        // Ctrl+C gives Key_C - Key_A + 1 = 3; other Ctrl keys give nothing and go to the widget's
        // own handling.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return char(key - Qt::Key_A + 1);
        return std::nullopt;
    }
    QString text = event->text();
    // One QChar only: a character outside the Basic Multilingual Plane is two QChars and gives
    // nothing.
    if (text.size() != 1 || !text[0].isPrint() || !Encodable(text)) return std::nullopt;
    std::string bytes = FromQt(text);
    if (bytes.size() != 1) return std::nullopt;
    return bytes[0];
}

bool Refused(const QKeyEvent* event)
{
    QString text = event->text();
    // Printable text without Ctrl that cannot be encoded; the callers swallow such a key, so it is
    // neither inserted nor passed on.
    return !text.isEmpty() && text[0].isPrint() && !(event->modifiers() & Qt::ControlModifier) && !Encodable(text);
}

// ---- Button, CheckBox, Label, Bevel --------------------------------------------------------

Button::Button(QWidget* parent) : QPushButton(parent)
{
    // Keeps a focused button from becoming a dialog's default and taking Enter.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Fire(OnClick, this); });
}

void Button::SetCaption(const std::string& caption)
{
    setText(ToQt(caption));
}

std::string Button::Caption() const
{
    return FromQt(text());
}

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this, [this] { Fire(OnClick, this); });
}

void CheckBox::SetCaption(const std::string& caption)
{
    setText(ToQt(caption));
}

Label::Label(QWidget* parent) : QLabel(parent)
{
    // Plain text, so a caption containing markup shows as written.
    setTextFormat(Qt::PlainText);
}

std::string Label::Caption() const
{
    return FromQt(text());
}

void Label::SetCaption(const std::string& caption)
{
    setText(ToQt(caption));
    // The size follows the text only while AutoSize is on; turning it on sizes at once.
    if (autoSize_) adjustSize();
}

void Label::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on) adjustSize();
}

Bevel::Bevel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Mouse presses pass through the frame to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// ---- Edit ----------------------------------------------------------------------------------

Edit::Edit(QWidget* parent) : QLineEdit(parent)
{
    // Qt's own limit (32767 characters) would cut a text set by the program; MaxLength limits
    // what is typed.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
}

std::string Edit::Text() const
{
    return FromQt(text());
}

void Edit::SetText(const std::string& text)
{
    setText(ToQt(text));
    setCursorPosition(0);  // a text set by the program shows from its start, however long
}

void Edit::SetColor(const QColor& color)
{
    // Base is the background of the text area.
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QColor Edit::Color() const
{
    return palette().color(QPalette::Base);
}

void Edit::InsertTyped(const QString& typed)
{
    QString text = typed;
    // One character that cannot be encoded refuses the whole input.
    if (!Encodable(text)) return;  // a character the program's text cannot hold is refused
    if (maxLength_ > 0) {
        // The room is the limit minus the text that stays once the selection is replaced. With
        // limit 10, 8 characters and 3 selected, room is 5, and a paste of 7 keeps its first 5.
        int room = maxLength_ - (int(this->text().size()) - int(selectedText().size()));
        if (room <= 0) return;
        text.truncate(room);
    }
    insert(text);
}

void Edit::PasteClipboard()
{
    QString text = QGuiApplication::clipboard()->text();
    // A single line: each line break becomes a space, so CR LF gives two spaces.
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    InsertTyped(text);
}

void Edit::keyPressEvent(QKeyEvent* event)
{
    std::optional<char> typed = KeyChar(event);
    if (typed) {
        char key = *typed;
        // The handler sees the key first and may replace it; the replaced key is the one inserted
        // below.
        if (OnKeyPress) Dispatch(this, [&] { OnKeyPress(this, key); });
        if (key == 0) {
            event->accept();
            return;
        }
        // Ctrl+V gives 22 through KeyChar, so paste is caught here and goes through the limit and
        // the encoding check.
        if (event->matches(QKeySequence::Paste)) {
            PasteClipboard();
            event->accept();
            return;
        }
        // Control characters that remain (Backspace, Enter, Escape, other Ctrl letters) fall
        // through to QLineEdit.
        if (static_cast<unsigned char>(key) >= 32) {
            InsertTyped(ToQt(std::string(1, key)));
            event->accept();
            return;
        }
    } else if (Refused(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void Edit::inputMethodEvent(QInputMethodEvent* event)
{
    QString commit = event->commitString();
    if (!commit.isEmpty()) {
        // The same preedit without the commit string, so QLineEdit keeps showing the composition
        // while the committed text is checked by InsertTyped.
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&rest);
        InsertTyped(commit);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void Edit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // The menu deletes itself once closed; popup does not wait.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Found by object name; when it is absent, Qt's own paste stays in the menu. Rewired so menu
    // pastes obey the limit and the encoding check.
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, [this] { PasteClipboard(); });
    }
    menu->popup(event->globalPos());
}

// ---- ComboBox ------------------------------------------------------------------------------

// The list drops down below the box, as the application's style has it for these boxes. The
// list itself is made when it is first dropped down.
ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(8);  // the rows a dropped-down list shows, as the layouts' lists do
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        // currentIndexChanged is also raised by changes from code; the flag suppresses it for
        // those.
        if (!settingFromCode_) Fire(OnChange, this);
    });
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    // Set up by showPopup; only keys of the dropped-down list, and only while a handler is bound.
    if (watched == view() && event->type() == QEvent::KeyPress && OnKeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        std::optional<char> typed = KeyChar(keyEvent);
        // Printable characters only: Enter, Escape and the arrows keep working the list.
        if (typed && static_cast<unsigned char>(*typed) >= 32) {
            char key = *typed;
            Dispatch(this, [&] { OnKeyPress(this, key); });
            // Returning true consumes the key. Otherwise the list gets the original key, not one
            // the handler changed.
            if (key == 0) return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::SetItems(const std::vector<std::string>& items)
{
    settingFromCode_ = true;
    // Clearing and adding items move the current index, which would raise OnChange without the
    // flag.
    clear();
    for (const auto& item : items) addItem(ToQt(item));
    settingFromCode_ = false;
}

void ComboBox::AddItem(const std::string& item)
{
    settingFromCode_ = true;
    addItem(ToQt(item));
    settingFromCode_ = false;
}

void ComboBox::ClearItems()
{
    settingFromCode_ = true;
    clear();
    settingFromCode_ = false;
}

std::string ComboBox::Item(int index) const
{
    return FromQt(itemText(index));
}

void ComboBox::SetItemIndex(int index)
{
    settingFromCode_ = true;
    // An index out of range selects nothing.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    settingFromCode_ = false;
}

void ComboBox::SetItem(int index, const std::string& text)
{
    setItemText(index, ToQt(text));
}

void ComboBox::showPopup()
{
    QAbstractItemView* list = view();
    list->installEventFilter(this);  // its keys, for OnKeyPress (installed again, not doubled)
    list->setTextElideMode(Qt::ElideNone);
    // Widest item plus the frame on both sides; the scroll bar is added only when rows overflow,
    // e.g. 12 items with 8 visible.
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems()) width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(std::max(width, this->width()));
    QComboBox::showPopup();
}

void ComboBox::keyPressEvent(QKeyEvent* event)
{
    std::optional<char> typed = KeyChar(event);
    if (typed && OnKeyPress) {
        char key = *typed;
        Dispatch(this, [&] { OnKeyPress(this, key); });
        // A zeroed key is swallowed; any other goes on unchanged to QComboBox.
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

// ---- RadioGroup ----------------------------------------------------------------------------

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // idToggled is raised for both the unchecked and the checked button; only a newly checked
        // item that differs from index_ counts, and changes made by Check are ignored.
        if (!on || updating_ || id == index_) return;
        index_ = id;
        UpdateTabStop();
        Fire(OnClick, this);
    });
}

void RadioGroup::SetCaption(const std::string& caption)
{
    setTitle(ToQt(caption));
}

void RadioGroup::SetItems(const std::vector<std::string>& items)
{
    // Deleted buttons leave the group with their destruction. The new button ids are their
    // positions, and the index resets to -1 without a click.
    for (auto* b : buttons_) delete b;
    buttons_.clear();
    items_ = items;
    for (size_t i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(ToQt(items[i]), this);
        // A group named g gives buttons g_item0, g_item1, and so on.
        b->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
        group_->addButton(b, int(i));
        b->show();
        buttons_.push_back(b);
    }
    index_ = -1;
    UpdateTabStop();
    Arrange();
}

QStringList RadioGroup::ItemList() const
{
    QStringList list;
    for (const auto& item : items_) list << ToQt(item);
    return list;
}

void RadioGroup::SetItemList(const QStringList& items)
{
    std::vector<std::string> texts;
    for (const QString& item : items) texts.push_back(FromQt(item));
    SetItems(texts);
}

std::string RadioGroup::Item(int index) const
{
    return index >= 0 && index < int(items_.size()) ? items_[size_t(index)] : std::string();
}

void RadioGroup::SetColumns(int columns)
{
    // At least 1, which keeps the divisions in Arrange defined.
    columns_ = columns < 1 ? 1 : columns;
    Arrange();
}

QRadioButton* RadioGroup::ItemButton(int index) const
{
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

void RadioGroup::Check(int index)
{
    updating_ = true;
    // An exclusive group cannot have every button unchecked, so exclusivity is lifted while index
    // -1 unchecks them all.
    group_->setExclusive(false);
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(int(i) == index);
    group_->setExclusive(true);
    updating_ = false;
}

void RadioGroup::SetItemIndex(int index)
{
    // An index out of range becomes -1: 5 with 3 items unchecks every item.
    if (index < -1 || index >= int(buttons_.size())) index = -1;
    if (index == index_) return;
    Check(index);
    index_ = index;
    UpdateTabStop();
    if (index >= 0) Fire(OnClick, this);  // unchecking every item is no click
}

// The group is one stop of the tab order, at its checked item (the first when none is): Tab
// enters there and leaves the group; the arrow keys move between the items.
void RadioGroup::UpdateTabStop()
{
    // With nothing checked, the first item is the stop.
    int stop = index_ >= 0 ? index_ : 0;
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFocusPolicy(int(i) == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

// The items stand in columns filled top to bottom, as the form library arranges them.
void RadioGroup::Arrange()
{
    if (buttons_.empty()) return;
    int count = int(buttons_.size());
    // Rounded up: 5 items in 2 columns gives 3 per column; item i stands in column i / perColumn,
    // row i % perColumn.
    int perColumn = (count + columns_ - 1) / columns_;
    int textHeight = fontMetrics().height();
    // 10 pixels are left for the frame; the buttons start 8 in.
    int buttonWidth = (width() - 10) / columns_;
    int room = height() - textHeight - 5;
    int buttonHeight = room / perColumn;
    // Leftover rows of pixels are split above and below. With height 100 and text 16, room is 79;
    // 3 per column gives buttonHeight 26 and remainder 1, so topMargin is 17.
    int topMargin = textHeight + 1 + (room % perColumn) / 2;
    for (int i = 0; i < count; ++i)
        buttons_[size_t(i)]->setGeometry((i / perColumn) * buttonWidth + 8, (i % perColumn) * buttonHeight + topMargin,
                                         buttonWidth, buttonHeight);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    Arrange();
}

void RadioGroup::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    // A new font changes the title's height and so the room below it.
    if (event->type() == QEvent::FontChange) Arrange();
}

// ---- SpinEdit, Image -----------------------------------------------------------------------

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {}

void SpinEdit::SetMaxLength(int length)
{
    // Limits the digits typed into the inner line edit; without one it does nothing.
    if (QLineEdit* line = findChild<QLineEdit*>()) line->setMaxLength(length);
}

Image::Image(QWidget* parent) : QWidget(parent) {}

void Image::SetPicture(const QImage& picture)
{
    // Clearing the file makes Picture return this picture as it is.
    pictureFile_.clear();
    picture_ = picture;
    heldAt_ = {};
    update();
}

void Image::SetPictureFile(const QString& file)
{
    picture_ = QImage();
    pictureFile_ = file;
    // The next Picture reads the file.
    read_ = false;
    heldAt_ = {};
    update();
}

QSize Image::DrawnSize() const
{
    // Empty means read at natural size: not stretched, no file, or a control without area. A
    // 200x100 control at ratio 1.5 gives 300x150.
    if (!stretch_ || pictureFile_.isEmpty() || size().isEmpty()) return {};
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

const QImage& Image::Picture() const
{
    const QSize drawn = DrawnSize();
    // The held picture is reused while its drawn size stays the same; a resized stretched control
    // reads the file again.
    if (pictureFile_.isEmpty() || (read_ && heldAt_ == drawn)) return picture_;
    // Held as it is drawn, a picture shown at a third of its size keeps a ninth of its pixels.
    QImage read = drawn.isEmpty() ? LoadPicture(pictureFile_) : LoadPicture(pictureFile_, drawn);
    if (read.isNull()) {
        // No picture at first, or the one held already when the file is gone since.
        pictureFile_.clear();
        return picture_;
    }
    // With the ratio set, the picture's logical size matches the control.
    if (!drawn.isEmpty()) read.setDevicePixelRatio(devicePixelRatioF());
    read_ = true;
    heldAt_ = drawn;
    picture_ = std::move(read);
    return picture_;
}

void Image::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void Image::SetTransparent(bool on)
{
    transparent_ = on;
    // An opaque control paints its whole background itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent, !on);
    update();
}

void Image::SetHint(const std::string& hint)
{
    hint_ = hint;
    setToolTip(ToQt(hint));
}

void Image::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!transparent_) painter.fillRect(rect(), palette().window());
    // The file is read here, the first time the control is painted.
    const QImage& picture = Picture();
    if (picture.isNull()) return;
    // A stretched picture fills the control; otherwise it is drawn at its own size from the top
    // left.
    if (stretch_)
        painter.drawImage(rect(), picture);
    else
        painter.drawImage(QPoint(0, 0), picture);
}

void Image::mousePressEvent(QMouseEvent* event)
{
    QPoint p = event->position().toPoint();
    if (OnMouseDown) Dispatch(this, [&] { OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y()); });
    // Accepted, so the press does not reach the parent widget.
    event->accept();
}

void SetControlCursor(QWidget* control, CursorKind kind)
{
    // The kind is kept in a property so ControlCursor can return it; Default unsets the cursor so
    // the parent's shows.
    control->setProperty("druvelCursor", int(kind));
    if (kind == CursorKind::Default)
        control->unsetCursor();
    else
        control->setCursor(CursorFor(kind));
}

CursorKind ControlCursor(const QWidget* control)
{
    QVariant v = control->property("druvelCursor");
    // A control that was never set reports Default.
    return v.isValid() ? CursorKind(v.toInt()) : CursorKind::Default;
}

}  // namespace plat
