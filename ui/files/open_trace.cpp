// The Open trace dialog: every readable format, starting in the folder of the last trace opened.
#include "core/formats/registry.h"
#include "ui/common/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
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

std::filesystem::path QtDialogs::choose_trace(QWidget* owner)
{
    // Any part of a recording opens the whole recording; the reader finds the other parts.
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("folders/open")).toString();
    const QString chosen = QFileDialog::getOpenFileName(owner, QStringLiteral("Open trace"),
                                                        QFileInfo(folder).isDir() ? folder : QString(),
                                                        open_trace_filters().join(QStringLiteral(";;")));
    if (chosen.isEmpty())
        return {};
    settings.setValue(QStringLiteral("folders/open"), QFileInfo(chosen).absolutePath());
    return std::filesystem::path(chosen.toStdU16String());
}

} // namespace tvr
