#include "ui/common/dialogs.h"

#include "core/formats/registry.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace tvr {

namespace {

// The writable formats a use offers: the ones that carry what it writes, those made for LIN alone
// first when LIN is written.
std::vector<const TraceFormat*> offered(FileChoice use)
{
    std::vector<const TraceFormat*> formats;
    for (const TraceFormat* format : trace_formats()) {
        if (!format->make_writer)
            continue;
        if (use == FileChoice::recording
                ? format->records
                : format->can_carry(use == FileChoice::export_lin ? CarriesLin : CarriesCan))
            formats.push_back(format);
    }
    if (use == FileChoice::export_lin)
        std::stable_partition(formats.begin(), formats.end(),
                              [](const TraceFormat* format) { return !format->can_carry(CarriesCan); });
    return formats;
}

} // namespace

FileFilter file_filter(FileChoice use)
{
    FileFilter filter;
    for (const TraceFormat* format : offered(use))
        filter.filters.emplace_back(format->filter);
    const std::vector<const TraceFormat*> formats = offered(use);
    if (!formats.empty())
        filter.default_suffix = std::string(formats.front()->extensions.front().substr(1));
    return filter;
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
    QStringList filters;
    for (const std::string& text : filter.filters)
        filters.append(QString::fromStdString(text));
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(filter.default_suffix));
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
