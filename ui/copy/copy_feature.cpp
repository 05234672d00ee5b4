#include "ui/copy/copy_feature.h"

#include "core/display.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "ui/copy/copy.h"
#include "ui/list/details.h"
#include "ui/shell/window_host.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProgressDialog>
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
    if (copying_)
        return;
    SelectedRowsText text(host_.list());
    if (text.rows() <= slice_rows_) {
        text.add(text.rows());
        const QString all = text.take();
        if (!all.isEmpty())
            QApplication::clipboard()->setText(all);
        return;
    }
    copying_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QProgressDialog progress(QStringLiteral("Copying %1 rows...").arg(text.rows()), QStringLiteral("Cancel"),
                             0, text.rows(), &host_.widget());
    progress.setWindowTitle(QStringLiteral("Copy rows"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Esc closes the box as a rejection: that cancels too.
    connect(&progress, &QDialog::rejected, &progress, &QProgressDialog::cancel);
    progress_ = &progress;
    struct Done {
        CopyFeature& f;
        ~Done()
        {
            f.progress_ = nullptr;
            f.copying_ = false;
            QApplication::restoreOverrideCursor();
        }
    } done{*this};
    progress.setValue(0);
    while (!text.done()) {
        text.add(slice_rows_);
        progress.setValue(text.rows_done());
        // Paints, the progress box and its Esc; the ticks wait (holds_ticks).
        QApplication::processEvents();
        if (progress.wasCanceled() || !host_.widget().isVisible()) {
            host_.show_status(
                QStringLiteral("Copy of %1 rows cancelled; the clipboard is unchanged").arg(text.rows()));
            return;
        }
    }
    QApplication::clipboard()->setText(text.take());
    host_.show_status(QStringLiteral("Copied %1 rows").arg(text.rows()));
}

void CopyFeature::copy_details()
{
    const FrameView& frames = host_.frames();
    const std::size_t row = host_.current_row();
    if (row >= frames.row_count())
        throw std::runtime_error("Select the frame whose details are to be copied");
    const DisplayRow at = frames.row_at(static_cast<unsigned>(row));
    QString text = QString::fromStdString(frame_details_text(frames.store()[at.frame], frames.tick_hz()));
    QApplication::clipboard()->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

} // namespace tvr
