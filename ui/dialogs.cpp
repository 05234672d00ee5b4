#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace tvr {

FileFilter file_filter(FileChoice use)
{
    switch (use) {
    case FileChoice::recording:
        return {"ASC recording (*.asc)", "asc"};
    case FileChoice::export_can:
        return {"ASC CAN log (*.asc)", "asc"};
    case FileChoice::export_lin:
        return {"LIN trace CSV (*.csv);;Nelvar LIN trace (*.asc)", "csv"};
    }
    return {"", ""};
}

MessageAnswer QtDialogs::message_box(QWidget* owner, const Message& box)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (box.icon) {
    case MessageIcon::error:
        icon = QMessageBox::Critical;
        break;
    case MessageIcon::warning:
        icon = QMessageBox::Warning;
        break;
    case MessageIcon::information:
        icon = QMessageBox::Information;
        break;
    case MessageIcon::question:
        icon = QMessageBox::Question;
        break;
    case MessageIcon::none:
        icon = QMessageBox::NoIcon;
        break;
    }
    // The texts keep the "\r\n" line ends of the trace world; a label wants plain line feeds.
    QString text = QString::fromUtf8(box.text.data(), static_cast<qsizetype>(box.text.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox dialog(icon, QString::fromStdString(box.caption), text, QMessageBox::NoButton, owner);
    dialog.setTextFormat(Qt::PlainText);
    // Every box's text can be selected and copied: frame details, error texts with paths.
    dialog.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (box.buttons == MessageButtons::yes_no) {
        dialog.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        dialog.setDefaultButton(box.default_no ? QMessageBox::No : QMessageBox::Yes);
        return dialog.exec() == QMessageBox::Yes ? MessageAnswer::yes : MessageAnswer::no;
    }
    dialog.setStandardButtons(QMessageBox::Ok);
    QPushButton* action = nullptr;
    if (!box.action.empty())
        action = dialog.addButton(QString::fromStdString(box.action), QMessageBox::ActionRole);
    dialog.exec();
    return action && dialog.clickedButton() == action ? MessageAnswer::action : MessageAnswer::ok;
}

void prepare_save_dialog(QFileDialog& dialog, FileChoice use)
{
    const FileFilter filter = file_filter(use);
    // QFileDialog never changes the process's working directory, and asks before overwriting by
    // default.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QString::fromLatin1(filter.filters).split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(QString::fromLatin1(filter.default_suffix));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& name) {
        // "LIN trace CSV (*.csv)" adds "csv".
        static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^ ;)]+)"));
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            dialog.setDefaultSuffix(match.captured(1));
    });
}

std::filesystem::path QtDialogs::choose_file(QWidget* owner, FileChoice use)
{
    // A dialog object rather than the static helper, for the default suffix.
    QFileDialog dialog(owner);
    prepare_save_dialog(dialog, use);
    // The folder the last file was saved in, across runs.
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("folders/save")).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = dialog.selectedFiles().front();
    settings.setValue(QStringLiteral("folders/save"), QFileInfo(chosen).absolutePath());
    return std::filesystem::path(chosen.toStdU16String());
}

bool QtDialogs::open_document(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace tvr
