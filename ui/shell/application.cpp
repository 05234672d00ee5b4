/*
 * Builds one icon from the PNG resources of seven sizes and registers it, with the program's
 * names, on QApplication, so that windows without their own icon show it.
 */
#include "ui/shell/application.h"

#include <QApplication>

namespace tvr {

QIcon application_icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 72, 128, 256})
        icon.addFile(QStringLiteral(":/icon_%1.png").arg(size), QSize(size, size));
    return icon;
}

void configure_application()
{
    QApplication::setOrganizationName(QStringLiteral("Nelvar"));
    QApplication::setApplicationName(QStringLiteral("nelvar-tracelet"));
    QApplication::setDesktopFileName(QStringLiteral("nelvar-tracelet"));
    QApplication::setWindowIcon(application_icon());
}

} // namespace tvr
