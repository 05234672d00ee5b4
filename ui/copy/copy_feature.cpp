#include "ui/copy/copy_feature.h"

#include "engine/engine.h"
#include "ui/copy/copy.h"
#include "ui/list/details.h"
#include "ui/shell/window_host.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTableView>
#include <stdexcept>

namespace tvr {

CopyFeature::CopyFeature(WindowHost& host) : host_(host)
{
    // Ctrl+C is the list's own key (the filter boxes keep theirs); the menu shows it.
    QAction* rows = host.add_action(MenuId::edit, "copy_rows", QStringLiteral("&Copy rows\tCtrl+C"));
    connect(rows, &QAction::triggered, this, [this] { host_.guarded([this] { copy_rows(); }); });
    QAction* details = host.add_action(MenuId::edit, "copy_details", QStringLiteral("Copy frame &details"),
                                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(details, &QAction::triggered, this, [this] { host_.guarded([this] { copy_details(); }); });
}

bool CopyFeature::list_key(QKeyEvent* key)
{
    if (!key->matches(QKeySequence::Copy))
        return false;
    copy_rows();
    return true;
}

void CopyFeature::copy_rows()
{
    const QString text = selected_rows_text(host_.list());
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CopyFeature::copy_details()
{
    const Engine& engine = host_.engine();
    const std::size_t row = host_.current_row();
    if (row >= engine.row_count())
        throw std::runtime_error("Select the frame whose details are to be copied");
    const DisplayRow at = engine.row_at(static_cast<unsigned>(row));
    QString text =
        QString::fromStdString(frame_details_text(engine.store()[at.frame], engine.capture().tick_hz()));
    QApplication::clipboard()->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace tvr
