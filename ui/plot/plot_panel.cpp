#include "ui/plot/plot_panel.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tvr {

namespace {

QToolButton* tool_button(QWidget* parent, const QString& text, const QString& tip, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

PlotPanel::PlotPanel(std::function<void(PlotFeed&)> rebuild, QWidget* parent)
    : QWidget(parent), rebuild_(std::move(rebuild))
{
    choose_ = [this](const QString& caption, const QString& filters) {
        QFileDialog dialog(this, caption, QString(), filters);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The extension follows the file type picked when the name is typed without one.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            dialog.setDefaultSuffix(filter.contains(QLatin1String("*.svg"))   ? QStringLiteral("svg")
                                    : filter.contains(QLatin1String("*.csv")) ? QStringLiteral("csv")
                                                                              : QStringLiteral("png"));
        });
        dialog.setDefaultSuffix(filters.contains(QLatin1String("*.csv")) ? QStringLiteral("csv")
                                                                         : QStringLiteral("png"));
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    setObjectName(QStringLiteral("plot_panel"));
    view_ = new PlotView(feed_, this);

    follow_ = tool_button(this, tr("Follow"), tr("Follow the newest time"), "plot_follow");
    follow_->setCheckable(true);
    follow_->setChecked(view_->following());
    connect(follow_, &QToolButton::toggled, view_, &PlotView::set_following);
    connect(view_, &PlotView::following_changed, follow_, [this](bool on) {
        const QSignalBlocker block(follow_);
        follow_->setChecked(on);
    });

    auto* fit = tool_button(this, tr("Fit"), tr("Show everything (double-click the plot)"), "plot_fit");
    connect(fit, &QToolButton::clicked, view_, &PlotView::fit_all);

    overlay_ = tool_button(this, tr("One lane"), tr("Draw every signal in one lane"), "plot_overlay");
    overlay_->setCheckable(true);
    connect(overlay_, &QToolButton::toggled, view_, &PlotView::set_overlay);

    auto* bytes = tool_button(this, tr("Plot bytes..."), tr("Plot a byte range of a message"), "plot_bytes");
    connect(bytes, &QToolButton::clicked, this, &PlotPanel::add_bytes_requested);

    signals_ = tool_button(this, tr("Signals"),
                           tr("Add signals of the loaded databases, or remove plotted ones"), "plot_signals");
    signals_->setPopupMode(QToolButton::InstantPopup);
    signals_->setMenu(new QMenu(signals_));

    auto* save =
        tool_button(this, tr("Export"), tr("Save the plot as a picture or its data as CSV"), "plot_export");
    save->setPopupMode(QToolButton::InstantPopup);
    auto* save_menu = new QMenu(save);
    save_menu->addAction(tr("Picture (PNG or SVG)..."), this, &PlotPanel::export_picture);
    save_menu->addAction(tr("Data of the shown range (CSV)..."), this, &PlotPanel::export_data);
    save->setMenu(save_menu);

    cursor_label_ = new QLabel(this);
    cursor_label_->setObjectName(QStringLiteral("plot_cursor"));
    cursor_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cursor_label_->setContentsMargins(6, 0, 6, 2);
    cursor_label_->setText(tr("Click a point for its values; Ctrl+click sets a second cursor."));
    connect(view_, &PlotView::cursor_moved, cursor_label_,
            [this] { cursor_label_->setText(view_->cursor_text()); });

    // A tool bar: in a narrow panel (beside the list) the buttons that do not fit go into its » menu.
    tools_ = new QToolBar(this);
    tools_->setObjectName(QStringLiteral("plot_tools"));
    tools_->setContentsMargins(4, 0, 4, 0);
    tools_->setFloatable(false);
    tools_->setMovable(false);
    for (QToolButton* b : {follow_, fit, overlay_, bytes, signals_, save})
        tools_->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(tools_);
    layout->addWidget(view_, 1);
    layout->addWidget(cursor_label_);
    update_signal_menu();
}

void PlotPanel::add_tool(QToolButton* button)
{
    tools_->addWidget(button);
}

void PlotPanel::add_signal(PlotSignal signal)
{
    feed_.add(std::move(signal));
    rebuild_(feed_);
    view_->signals_changed();
    update_signal_menu();
    emit signals_changed();
}

void PlotPanel::add_points(PlotSignal signal, PlotSeries series)
{
    feed_.add_points(std::move(signal), std::move(series));
    view_->signals_changed();
    update_signal_menu();
    emit signals_changed();
}

void PlotPanel::add_below(QWidget* widget)
{
    if (!below_) {
        below_ = new QSplitter(Qt::Vertical, this);
        below_->setObjectName(QStringLiteral("plot_below"));
        delete layout()->replaceWidget(view_, below_);
        below_->addWidget(view_);
        below_->setStretchFactor(0, 3);
    }
    below_->addWidget(widget);
    below_->setStretchFactor(below_->count() - 1, 2);
}

void PlotPanel::remove_signal(std::size_t index)
{
    feed_.remove(index);
    view_->signals_changed();
    update_signal_menu();
    emit signals_changed();
}

void PlotPanel::frames_replaced()
{
    rebuild_(feed_);
    view_->points_changed();
}

void PlotPanel::update_signal_menu()
{
    QMenu* menu = signals_->menu();
    menu->clear();
    // The panel owns the Add entry: the menu is made again while it runs.
    if (!add_signal_) {
        add_signal_ = new QAction(tr("Add signal..."), this);
        add_signal_->setObjectName(QStringLiteral("plot_add_signal"));
        connect(add_signal_, &QAction::triggered, this, &PlotPanel::add_signal_requested);
    }
    menu->addAction(add_signal_);
    if (feed_.size() > 0)
        menu->addSeparator();
    for (std::size_t i = 0; i < feed_.size(); ++i) {
        menu->addAction(tr("Remove %1").arg(QString::fromStdString(shown_name(feed_.signal(i)))), this,
                        [this, i] { remove_signal(i); });
    }
    if (feed_.size() > 0) {
        menu->addSeparator();
        menu->addAction(tr("Remove all"), this, [this] {
            feed_.clear_signals();
            view_->signals_changed();
            update_signal_menu();
            emit signals_changed();
        });
    }
}

void PlotPanel::export_picture()
{
    QString path = choose_(tr("Save plot picture"), tr("PNG image (*.png);;SVG drawing (*.svg)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    try {
        if (svg)
            view_->save_svg(path);
        else
            view_->save_png(path);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Plot"), QString::fromUtf8(e.what()));
    }
}

void PlotPanel::export_data()
{
    QString path = choose_(tr("Save plotted data"), tr("CSV file (*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    try {
        view_->save_csv(path);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Plot"), QString::fromUtf8(e.what()));
    }
}

} // namespace tvr
