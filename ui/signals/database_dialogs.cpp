// The file and bus choices of File > Load database... and the file of Export signals CSV...
#include "ui/common/dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

namespace tvr {

DatabaseChoice QtDialogs::choose_databases(QWidget* owner)
{
    const QStringList files =
        QFileDialog::getOpenFileNames(owner, QStringLiteral("Load database"), QString(),
                                      QStringLiteral("DBC signal database (*.dbc);;All files (*)"));
    if (files.isEmpty())
        return {};
    bool ok = false;
    const QStringList buses = {QStringLiteral("All buses"), QStringLiteral("CAN0"), QStringLiteral("CAN1"),
                               QStringLiteral("CAN2")};
    const QString bus =
        QInputDialog::getItem(owner, QStringLiteral("Load database"),
                              QStringLiteral("Decode the messages of these files on:"), buses, 0, false, &ok);
    if (!ok)
        return {};
    DatabaseChoice choice;
    for (const QString& f : files)
        choice.files.emplace_back(f.toStdU16String());
    choice.bus = static_cast<int>(buses.indexOf(bus)) - 1;
    return choice;
}

std::filesystem::path QtDialogs::choose_signal_csv(QWidget* owner)
{
    QFileDialog dialog(owner, QStringLiteral("Export signals CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("Signal CSV (*.csv)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return std::filesystem::path(dialog.selectedFiles().front().toStdU16String());
}

} // namespace tvr
