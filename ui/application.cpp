#include "ui/application.h"

#include <QApplication>
#include <QIcon>

namespace tvr {

void configure_application()
{
    QApplication::setApplicationName(QStringLiteral("nelvar-tracelet"));
    QApplication::setDesktopFileName(QStringLiteral("nelvar-tracelet"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon_256.png")));
}

} // namespace tvr
