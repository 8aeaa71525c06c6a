#include "platform/style.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

#include "platform/widgets.h"

namespace plat {
namespace {

class ApplicationStyle : public QProxyStyle {
public:
    explicit ApplicationStyle(QStyle* base) : QProxyStyle(base) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Dialog buttons carry text only, as the system's own dialogs do, whatever icons the
        // desktop theme would put there (a tick on "OK", a cross on "Anuluj").
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        // The program's list boxes drop their lists down below the box: in the popup mode that
        // some styles (Fusion) choose, the list ignores the number of rows it is given. Said here
        // rather than in a style of each box's own, which made every box build its list at once.
        if (hint == SH_ComboBox_Popup && qobject_cast<const ComboBox*>(widget)) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QString BaseStyleName()
{
    QStyle* style = QApplication::style();
    if (auto* ours = dynamic_cast<ApplicationStyle*>(style)) style = ours->baseStyle();
    return style->name();
}

void UseApplicationStyle(QStyle* base)
{
    if (!base) base = QStyleFactory::create(BaseStyleName());
    QApplication::setStyle(new ApplicationStyle(base));
}

}  // namespace plat
