#include "platform/modal.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QAbstractButton>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "platform/application.h"
#include "platform/fonts.h"
#include "platform/form.h"
#include "platform/text.h"

namespace plat {
namespace {

std::unique_ptr<ModalService>& Current()
{
    static std::unique_ptr<ModalService> service;
    return service;
}

// "Text files|*.txt|All files|*.*" in Qt's form "Text files (*.txt);;All files (*.*)". A
// description that already ends in its patterns ("Bitmaps (*.bmp)") shows them once.
QString QtFilter(const std::string& filter)
{
    QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QString& given = parts[i + 1];
        QString patterns = given;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        for (const QString& shown : {given, patterns}) {
            QString tail = QLatin1Char('(') + shown + QLatin1Char(')');
            if (description.endsWith(tail)) {
                description.chop(tail.size());
                description = description.trimmed();
                break;
            }
        }
        filters << description + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

// A file dialog that closes on a choice only when the chosen names can become program text.
class ChoosingFileDialog : public QFileDialog {
public:
    explicit ChoosingFileDialog(FileDialogSpec& details) : details_(details) {}

    void done(int result) override
    {
        if (result == QDialog::Accepted && !TakeChosenFiles(details_, selectedFiles())) return;  // asks again
        QFileDialog::done(result);
    }

private:
    FileDialogSpec& details_;
};

// The file dialog opens at a size that holds Polish headers, file types ("Zwykły dokument
// tekstowy") and dates ("16.12.2026 13:31") whole, where Qt's own is made for English: within the
// smallest screen that holds the main window whole, 800 × 600, with room for a frame.
constexpr QSize kFileDialogSize(780, 540);

void FitFileDialog(QFileDialog& dialog)
{
    auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!files || !places || !splitter) return;
    const QFontMetrics metrics(files->font());
    // A cell's text has the focus frame's margin on each side, and a blank of slack.
    const int margins = 2 * (files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1) +
                        metrics.horizontalAdvance(QLatin1Char(' '));
    QHeaderView* header = files->header();
    auto fit = [&](int column, const QStringList& samples) {
        int width = std::max(header->sectionSize(column), header->sectionSizeHint(column));
        for (const QString& sample : samples) width = std::max(width, metrics.horizontalAdvance(sample) + margins);
        header->resizeSection(column, width);
    };
    const QLocale locale = QLocale::system();  // as the dialog's file list shows sizes and dates
    QMimeDatabase types;
    fit(1, {locale.formattedDataSize(qint64(999) * 1024 * 1024)});
    fit(2, {types.mimeTypeForName(QStringLiteral("text/plain")).comment(),
            types.mimeTypeForName(QStringLiteral("image/bmp")).comment(),
            types.mimeTypeForName(QStringLiteral("application/octet-stream")).comment(),
            QFileDialog::tr("Folder")});
    fit(3, {locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)});
    // The names take what is left beside a scroll bar, which a long folder shows.
    int rest = files->viewport()->width() - files->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, files);
    for (int column = 1; column < header->count(); ++column) rest -= header->sectionSize(column);
    header->resizeSection(0, std::max(header->sectionSize(0), rest));

    // The places beside the list show whole.
    int placesWidth = 0;
    for (int row = 0; row < places->model()->rowCount(); ++row)
        placesWidth = std::max(placesWidth, places->sizeHintForIndex(places->model()->index(row, 0)).width());
    placesWidth += 2 * places->frameWidth() + places->verticalScrollBar()->sizeHint().width();
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2 && sizes[0] < placesWidth)
        splitter->setSizes({placesWidth, std::max(0, sizes[0] + sizes[1] - placesWidth)});
}

// Qt's font dialog takes a family's first style when the family changes ("Oblique" for DejaVu
// Sans), so a family picked with the mouse would give slanted or bold captions. It keeps the
// slant and weight of the style chosen before, where the new family has a style of them.
void KeepStyleAcrossFamilies(QFontDialog& fonts)
{
    struct Look {
        QFont::Style slant;  // oblique is not italic to QFontDatabase::italic
        int weight;
        bool operator==(const Look&) const = default;
    };
    auto look = [](const QString& family, const QString& style) {
        const QFont face = QFontDatabase::font(family, style, 12);
        return Look{face.style(), face.weight()};
    };
    // Of the styles that look so, the family's usual width before another ("Condensed"), which
    // the database does not tell apart: by the names faces give their usual style.
    static const QStringList usual{QStringLiteral("Regular"), QStringLiteral("Book"), QStringLiteral("Normal"),
                                   QStringLiteral("Roman"), QStringLiteral("Medium")};
    struct Chosen {
        QString family;
        Look look;
        bool adjusting = false;
    };
    const QFont start = fonts.currentFont();
    auto chosen = std::make_shared<Chosen>(
        Chosen{start.family(), look(start.family(), QFontDatabase::styleString(start))});
    QObject::connect(&fonts, &QFontDialog::currentFontChanged, &fonts, [&fonts, chosen, look](const QFont& font) {
        if (chosen->adjusting) return;
        const QString family = font.family();
        const Look now = look(family, QFontDatabase::styleString(font));
        if (family != chosen->family && now != chosen->look) {
            QString nearest;
            for (const QString& style : QFontDatabase::styles(family)) {
                if (look(family, style) != chosen->look) continue;
                if (nearest.isEmpty() || (usual.contains(style) && !usual.contains(nearest))) nearest = style;
            }
            if (!nearest.isEmpty()) {
                QFont kept = font;
                kept.setStyleName(nearest);
                chosen->adjusting = true;
                fonts.setCurrentFont(kept);
                chosen->adjusting = false;
                chosen->family = family;
                return;
            }
        }
        // The user's own choice of style (or a family without the one chosen before).
        *chosen = Chosen{family, now};
    });
}

class QtModalService : public ModalService {
public:
    MsgAnswer Message(const MessageSpec& details) override
    {
        QMessageBox box;
        box.setWindowTitle(ToQt(details.title));
        box.setText(DisplayText(details.text));
        switch (details.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        switch (details.buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::Yes: box.setStandardButtons(QMessageBox::Yes); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        }
        // The buttons speak the program's language, as the system's own boxes do for its users.
        if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->setText(QStringLiteral("&Tak"));
        if (QAbstractButton* no = box.button(QMessageBox::No)) no->setText(QStringLiteral("&Nie"));
        switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return MsgAnswer::Cancel;
        }
    }

    bool FileDialog(FileDialogSpec& details) override
    {
        FileDialogSpec chosen = details;
        ChoosingFileDialog dialog(chosen);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(details.mode == FileDialogSpec::Mode::Save ? QFileDialog::AcceptSave
                                                                    : QFileDialog::AcceptOpen);
        if (details.mode == FileDialogSpec::Mode::Open)
            dialog.setFileMode(details.allowMultiSelect ? QFileDialog::ExistingFiles
                                                     : (details.fileMustExist ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !details.overwritePrompt);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(details.sizeable);
        dialog.setNameFilter(QtFilter(details.filter));
        if (!details.initialDir.empty()) dialog.setDirectory(ToQt(details.initialDir));
        if (!details.fileName.empty()) dialog.selectFile(ToQt(details.fileName));
        dialog.resize(kFileDialogSize);
        // Once shown, when the list has the fonts and the width it is drawn with.
        QTimer::singleShot(0, &dialog, [&dialog] { FitFileDialog(dialog); });
        if (dialog.exec() != QDialog::Accepted) return false;
        details.fileName = chosen.fileName;
        details.fileNames = chosen.fileNames;
        return true;
    }

    // Qt's font dialog, with a colour choice beside its effects when the details asks for effects.
    bool FontDialog(FontSpec& details) override
    {
        LoadScalableFaces();  // listed among the others
        QDialog dialog;
        dialog.setWindowTitle(QFontDialog::tr("Select Font"));
        auto* layout = new QVBoxLayout(&dialog);
        // It opens on the face the font is drawn in: a family it does not list (one drawn in a
        // stand-in) would open on its first family instead.
        QFont opening = details.font;
        if (!QFontDatabase::families().contains(opening.family())) opening.setFamilies({QFontInfo(opening).family()});
        auto* fonts = new QFontDialog(opening, &dialog);
        fonts->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
        fonts->setWindowFlags(Qt::Widget);
        KeepStyleAcrossFamilies(*fonts);
        // Escape or Enter inside the embedded dialog ends the whole one.
        QObject::connect(fonts, &QDialog::rejected, &dialog, &QDialog::reject);
        QObject::connect(fonts, &QDialog::accepted, &dialog, &QDialog::accept);
        layout->addWidget(fonts);

        QColor colour = details.color.isValid() ? details.color : dialog.palette().color(QPalette::WindowText);
        if (details.effects) {
            auto* row = new QHBoxLayout;
            auto* label = new QLabel(QCoreApplication::translate("plat::FontDialog", "&Color"), &dialog);
            auto* swatch = new QPushButton(&dialog);
            swatch->setObjectName(QStringLiteral("fontColour"));
            swatch->setAutoDefault(false);
            swatch->setFixedSize(60, 22);
            label->setBuddy(swatch);
            auto paint = [swatch, &colour] {
                swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
            };
            paint();
            QObject::connect(swatch, &QPushButton::clicked, &dialog, [&, paint] {
                QColor picked = QColorDialog::getColor(colour, &dialog, QString(), QColorDialog::DontUseNativeDialog);
                if (!picked.isValid()) return;
                colour = picked;
                paint();
            });
            row->addWidget(label);
            row->addWidget(swatch);
            row->addStretch();
            layout->addLayout(row);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);

        const QFont shown = fonts->currentFont();
        if (dialog.exec() != QDialog::Accepted) return false;
        // Untouched, the font stays the one given: the dialog's own rendering of it knows sizes in
        // points of its list only.
        if (fonts->currentFont() != shown) details.font = fonts->currentFont();
        if (details.effects) details.color = colour;
        return true;
    }

    bool PrintDialog(PrintSpec& details) override
    {
        if (!details.printer) return false;
        details.printer->setCopyCount(details.copies);
        QPrintDialog dialog(details.printer);
        if (dialog.exec() != QDialog::Accepted) return false;
        details.copies = details.printer->copyCount();
        // A queue that is gone by now (or a printer the system does not know) prints nothing.
        if (details.warnIfNotInstalled && details.printer->outputFormat() == QPrinter::NativeFormat &&
            !details.printer->isValid()) {
            // The platform's own text, in the user's language where a translation holds it.
            ShowWarning(FromQt(
                QCoreApplication::translate("plat::PrintDialog", "The selected printer is not installed.")));
            return false;
        }
        return true;
    }

    void ShowModal(Form& form) override
    {
        QEventLoop loop;
        auto connection = QObject::connect(&form, &Form::Hidden, &loop, &QEventLoop::quit);
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        form.raise();
        form.activateWindow();
        if (form.isVisible()) loop.exec();
        QObject::disconnect(connection);
        form.setWindowModality(Qt::NonModal);
    }
};

}  // namespace

ModalService& Modal()
{
    if (!Current()) Current() = MakeQtModalService();
    return *Current();
}

std::unique_ptr<ModalService> SetModalService(std::unique_ptr<ModalService> service)
{
    auto old = std::move(Current());
    Current() = std::move(service);
    return old;
}

std::unique_ptr<ModalService> MakeQtModalService()
{
    return std::make_unique<QtModalService>();
}

namespace {

// A name as program text, with "?" for each character that the program's text cannot hold.
std::string ShownName(const QString& name)
{
    std::string shown;
    for (char32_t c : name.toUcs4()) {
        QString one = QString::fromUcs4(&c, 1);
        shown += Encodable(one) ? FromQt(one) : std::string("?");
    }
    return shown;
}

}  // namespace

bool TakeChosenFiles(FileDialogSpec& details, const QStringList& chosen)
{
    if (chosen.isEmpty()) return false;
    for (const QString& name : chosen) {
        if (Encodable(name)) continue;
        // The program's text would hold another name than the file's: it would read or write
        // another file than the one chosen.
        ShowError(Ansi("Nie można użyć pliku o tej nazwie:") + "\r" + ShownName(name) + "\r" +
                  Ansi("Nazwa zawiera znaki, których program nie obsługuje (tu pokazane jako ?). "
                       "Wybierz plik o innej nazwie."));
        return false;
    }
    details.fileNames.clear();
    for (const QString& name : chosen) details.fileNames.push_back(FromQt(name));
    details.fileName = details.fileNames.front();
    return true;
}

void ShowError(const std::string& text)
{
    Modal().Message({MsgIcon::Error, "Error", text, MsgButtons::Ok});
}

void ShowWarning(const std::string& text)
{
    Modal().Message({MsgIcon::Warning, "Warning", text, MsgButtons::Ok});
}

void ShowMessage(const std::string& text)
{
    Modal().Message({MsgIcon::None, ApplicationTitle(), text, MsgButtons::Ok});
}

MsgAnswer MessageBox(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons)
{
    return Modal().Message({icon, title, text, buttons});
}

}  // namespace plat
