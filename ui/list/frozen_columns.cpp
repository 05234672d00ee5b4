#include "ui/list/frozen_columns.h"

#include "ui/list/columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace tvr {

namespace {

// The overlay draws its selection as the list does: active while the list has the focus.
class OverlayView : public QTableView {
public:
    explicit OverlayView(QTableView& list) : QTableView(&list), list_(list) {}

protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override
    {
        QTableView::initViewItemOption(option);
        option->state.setFlag(QStyle::State_Active, list_.hasFocus() || list_.isActiveWindow());
    }
    // A line at the right edge: the columns beyond it scroll, these stay.
    void paintEvent(QPaintEvent* event) override
    {
        QTableView::paintEvent(event);
        QPainter painter(viewport());
        painter.fillRect(QRect(viewport()->width() - 2, 0, 2, viewport()->height()), palette().mid());
    }

private:
    QTableView& list_;
};

} // namespace

FrozenColumns::FrozenColumns(QTableView& list) : QObject(&list), list_(list)
{
    view_ = new OverlayView(list);
    view_->setObjectName(QStringLiteral("list_frozen_columns"));
    // Every click, wheel turn and hover goes to the list beneath.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setMinimumSectionSize(0);
    view_->hide();
    viewport_ = list.viewport();
    viewport_->installEventFilter(this);
    list.installEventFilter(this);
    connect(list.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
    connect(list.horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { place(); });
    connect(list.verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { view_->verticalScrollBar()->setValue(value); });
    QHeaderView* header = list.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this] { sync(); });
    connect(header, &QHeaderView::sectionMoved, this, [this] { sync(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { sync(); });
}

std::vector<int> FrozenColumns::kept_sections() const
{
    std::vector<int> kept;
    const QAbstractItemModel* model = list_.model();
    const QHeaderView* header = list_.horizontalHeader();
    if (!model)
        return kept;
    for (int s = 0; s < model->columnCount(); ++s) {
        if (header->isSectionHidden(s))
            continue;
        if (s == section(Column::id) || model->headerData(s, Qt::Horizontal, keep_in_view_role).toBool())
            kept.push_back(s);
    }
    std::sort(kept.begin(), kept.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    return kept;
}

void FrozenColumns::sync()
{
    if (syncing_)
        return;
    syncing_ = true;
    if (view_->model() != list_.model())
        view_->setModel(list_.model());
    if (list_.selectionModel() && view_->selectionModel() != list_.selectionModel())
        view_->setSelectionModel(list_.selectionModel());
    if (view_->model()) {
        view_->setFont(list_.font());
        view_->setShowGrid(list_.showGrid());
        QHeaderView* own = view_->horizontalHeader();
        const QHeaderView* theirs = list_.horizontalHeader();
        own->setFont(theirs->font());
        own->setDefaultAlignment(theirs->defaultAlignment());
        view_->verticalHeader()->setDefaultSectionSize(list_.verticalHeader()->defaultSectionSize());
        const std::vector<int> kept = kept_sections();
        for (int s = 0; s < view_->model()->columnCount(); ++s) {
            const bool shown = std::find(kept.begin(), kept.end(), s) != kept.end();
            own->setSectionHidden(s, !shown);
            if (shown)
                own->resizeSection(s, theirs->sectionSize(s));
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const int from = own->visualIndex(kept[i]);
            if (from != static_cast<int>(i))
                own->moveSection(from, static_cast<int>(i));
        }
    }
    syncing_ = false;
    place();
}

void FrozenColumns::place()
{
    const std::vector<int> kept = kept_sections();
    const QHeaderView* header = list_.horizontalHeader();
    int width = 0;
    for (int s : kept)
        width += header->sectionSize(s);
    // Shown once the first kept column has begun to leave the view at the left, and only while the
    // kept columns leave the list room for the others.
    const QWidget* viewport = list_.viewport();
    const int rest = viewport->width() - width;
    const bool shown = !kept.empty() && header->sectionViewportPosition(kept.front()) < 0 && width > 0 &&
                       rest >= std::min(viewport->width() / 3, 160);
    if (!shown) {
        view_->hide();
        return;
    }
    const int height = header->height() + viewport->height();
    view_->setGeometry(viewport->x(), header->y(), width, height);
    view_->horizontalHeader()->setFixedHeight(header->height());
    view_->verticalScrollBar()->setValue(list_.verticalScrollBar()->value());
    view_->show();
    view_->raise();
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event)
{
    // Only these, and only by the pointers kept: while the list is destroyed its viewport still has
    // events, and the list's own functions must not be called then.
    const QEvent::Type type = event->type();
    if (watched == viewport_ && type == QEvent::Paint) {
        // A new model or selection model, or rows that moved: the overlay follows, and repaints with
        // the list.
        if (view_->model() != list_.model() || view_->selectionModel() != list_.selectionModel())
            QMetaObject::invokeMethod(
                this, [this] { sync(); }, Qt::QueuedConnection);
        else if (view_->isVisible()) {
            if (view_->verticalScrollBar()->value() != list_.verticalScrollBar()->value())
                view_->verticalScrollBar()->setValue(list_.verticalScrollBar()->value());
            view_->viewport()->update();
        }
    }
    // The viewport has its new size only after the list's own resize handling.
    if ((watched == viewport_ && type == QEvent::Resize) || (watched == &list_ && type == QEvent::Show))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace tvr
