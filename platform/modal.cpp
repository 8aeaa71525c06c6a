#include "platform/modal.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/text.h"

namespace plat {
namespace {

std::unique_ptr<ModalService>& Current()
{
    static std::unique_ptr<ModalService> service;
    return service;
}

// "Text files|*.txt|All files|*.*" in Qt's form "Text files (*.txt);;All files (*.*)".
QString QtFilter(const std::string& filter)
{
    QStringList parts = ToQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QLatin1String(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

class QtModalService : public ModalService {
public:
    MsgAnswer Message(const MessageSpec& spec) override
    {
        QMessageBox box;
        box.setWindowTitle(ToQt(spec.title));
        box.setText(DisplayText(spec.text));
        switch (spec.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        switch (spec.buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::Yes: box.setStandardButtons(QMessageBox::Yes); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        }
        switch (box.exec()) {
        case QMessageBox::Ok: return MsgAnswer::Ok;
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        default: return MsgAnswer::Cancel;
        }
    }

    bool FileDialog(FileDialogSpec& spec) override
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(spec.mode == FileDialogSpec::Mode::Save ? QFileDialog::AcceptSave
                                                                    : QFileDialog::AcceptOpen);
        if (spec.mode == FileDialogSpec::Mode::Open)
            dialog.setFileMode(spec.allowMultiSelect ? QFileDialog::ExistingFiles
                                                     : (spec.fileMustExist ? QFileDialog::ExistingFile
                                                                           : QFileDialog::AnyFile));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.overwritePrompt);
        dialog.setOption(QFileDialog::ReadOnly, false);
        dialog.setSizeGripEnabled(spec.sizeable);
        dialog.setNameFilter(QtFilter(spec.filter));
        if (!spec.initialDir.empty()) dialog.setDirectory(ToQt(spec.initialDir));
        if (!spec.fileName.empty()) dialog.selectFile(ToQt(spec.fileName));
        if (dialog.exec() != QDialog::Accepted) return false;
        QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return false;
        spec.fileNames.clear();
        for (const QString& name : chosen) spec.fileNames.push_back(FromQt(name));
        spec.fileName = spec.fileNames.front();
        return true;
    }

    bool FontDialog(FontSpec& spec) override
    {
        bool ok = false;
        QFont chosen = QFontDialog::getFont(&ok, spec.font, nullptr, QString(), QFontDialog::DontUseNativeDialog);
        if (ok) spec.font = chosen;
        return ok;
    }

    bool PrintDialog(PrintSpec& spec) override
    {
        if (!spec.printer) return false;
        spec.printer->setCopyCount(spec.copies);
        QPrintDialog dialog(spec.printer);
        if (dialog.exec() != QDialog::Accepted) return false;
        spec.copies = spec.printer->copyCount();
        // A queue that is gone by now (or a printer the system does not know) prints nothing.
        if (spec.warnIfNotInstalled && spec.printer->outputFormat() == QPrinter::NativeFormat &&
            !spec.printer->isValid()) {
            ShowWarning("The selected printer is not installed.");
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
