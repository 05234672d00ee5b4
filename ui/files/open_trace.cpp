// The Open trace dialog: every readable format, starting in the folder it is given.
#include "core/formats/registry.h"
#include "ui/common/dialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace tvr {

QStringList open_trace_filters()
{
    QStringList filters;
    for (const std::string& text : open_filters())
        filters.append(QString::fromStdString(text));
    filters.append(QStringLiteral("All files (*)"));
    return filters;
}

std::filesystem::path QtDialogs::choose_trace(QWidget* owner, const QString& folder)
{
    // Any part of a recording opens the whole recording; the reader finds the other parts.
    const QString chosen = QFileDialog::getOpenFileName(owner, QStringLiteral("Open trace"), folder,
                                                        open_trace_filters().join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return {};
    return std::filesystem::path(chosen.toStdU16String());
}

} // namespace tvr
