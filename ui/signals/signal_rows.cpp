#include "ui/signals/signal_rows.h"

#include "core/display.h"
#include "decode/signal_text.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "ui/list/columns.h"
#include "ui/list/frame_table.h"
#include "ui/list/frozen_columns.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <climits>
#include <cmath>

namespace tvr {

namespace {

QString text(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Signal rows and messages off their cycle, on the light and on the dark theme's list.
QColor signal_background(Theme theme)
{
    return theme == Theme::dark ? QColor(44, 50, 62) : QColor(243, 246, 251);
}

QColor cycle_background(Theme theme)
{
    return theme == Theme::dark ? QColor(110, 62, 18) : QColor(255, 226, 190);
}

} // namespace

SignalRowsModel::SignalRowsModel(const FrameView& engine, const Decoder& decoder, const SignalWatch& watch,
                                 std::function<bool()> per_message, QObject* parent)
    : QAbstractProxyModel(parent), engine_(engine), decoder_(decoder), watch_(watch),
      per_message_(std::move(per_message))
{
}

void SignalRowsModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    // The engine's model only grows or shrinks at its end and repaints; the rows here follow.
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { rebuild(); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        // Rows of another source (an opened long trace's other view) under the same numbers.
        if (count_ > 0)
            emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
    });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { rebuild(); });
    connect(source, &QAbstractItemModel::columnsInserted, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation o, int first, int last) { emit headerDataChanged(o, first, last); });
    count_ = source->rowCount();
    endResetModel();
}

int SignalRowsModel::message_column() const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

int SignalRowsModel::cycle_column() const
{
    return message_column() + 1;
}

int SignalRowsModel::range_column() const
{
    return message_column() + 2;
}

const FrameTableModel* SignalRowsModel::frame_source() const
{
    const auto* list = qobject_cast<const FrameTableModel*>(sourceModel());
    return list && list->source() ? list : nullptr;
}

bool SignalRowsModel::continuation(int source_row) const
{
    return !frame_source() && engine_.row_at(static_cast<unsigned>(source_row)).offset != 0;
}

const Frame* SignalRowsModel::frame_at(int source_row) const
{
    // An opened long trace: its frames are read through the list's own model, one row a frame.
    if (const FrameTableModel* list = frame_source())
        return source_row >= 0 && list->source_frame(static_cast<std::size_t>(source_row), read_frame_)
                   ? &read_frame_
                   : nullptr;
    if (source_row < 0 || static_cast<std::size_t>(source_row) >= engine_.row_count())
        return nullptr;
    const DisplayRow at = engine_.row_at(static_cast<unsigned>(source_row));
    return at.frame < engine_.store().size() ? &engine_.store()[at.frame] : nullptr;
}

const DecodedMessage* SignalRowsModel::message_at(int source_row) const
{
    const Frame* f = frame_at(source_row);
    return f ? decoder_.find(*f) : nullptr;
}

SignalRowsModel::Row SignalRowsModel::row(int view_row) const
{
    if (rows_.empty())
        return {view_row, -1};
    return view_row >= 0 && static_cast<std::size_t>(view_row) < rows_.size()
               ? rows_[static_cast<std::size_t>(view_row)]
               : Row{-1, -1};
}

int SignalRowsModel::view_row(int source_row) const
{
    if (rows_.empty())
        return source_row;
    // Rows are in engine order; the signal rows only push them down.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), source_row,
                               [](const Row& r, int s) { return r.source < s; });
    return it != rows_.end() && it->source == source_row && it->signal < 0
               ? static_cast<int>(it - rows_.begin())
               : -1;
}

bool SignalRowsModel::toggle(int view_row)
{
    const Row r = row(view_row);
    if (r.source < 0 || !per_message_())
        return false;
    const Frame* f = frame_at(r.source);
    if (!f || !decoder_.find(*f))
        return false;
    set_expanded(message_key(*f), !expanded(message_key(*f)));
    return true;
}

void SignalRowsModel::set_expanded(MessageKey key, bool expanded)
{
    if (expanded)
        expanded_.insert(key);
    else
        expanded_.erase(key);
    rebuild();
}

void SignalRowsModel::collapse_all()
{
    expanded_.clear();
    rebuild();
}

void SignalRowsModel::set_count(int rows)
{
    if (rows > count_) {
        beginInsertRows({}, count_, rows - 1);
        count_ = rows;
        endInsertRows();
    } else if (rows < count_) {
        beginRemoveRows({}, rows, count_ - 1);
        count_ = rows;
        endRemoveRows();
    }
}

void SignalRowsModel::rebuild()
{
    if (!sourceModel())
        return;
    const int source_rows =
        frame_source() ? sourceModel()->rowCount()
                       : std::min(sourceModel()->rowCount(),
                                  static_cast<int>(std::min<std::size_t>(engine_.row_count(), INT_MAX)));
    const bool had_rows = !rows_.empty();
    rows_.clear();
    if (!expanded_.empty() && !decoder_.empty() && per_message_()) {
        rows_.reserve(static_cast<std::size_t>(source_rows));
        for (int r = 0; r < source_rows; ++r) {
            rows_.push_back({r, -1});
            // A message's signal rows come after its last payload line.
            if (r + 1 < source_rows && continuation(r + 1))
                continue;
            const Frame* f = frame_at(r);
            if (!f || !expanded(message_key(*f)))
                continue;
            if (const DecodedMessage* m = decoder_.find(*f))
                for (std::size_t i = 0; i < m->message->signal_list.size(); ++i)
                    rows_.push_back({r, static_cast<int>(i)});
        }
        if (rows_.size() == static_cast<std::size_t>(source_rows))
            rows_.clear(); // nothing expanded is in the list
    }
    set_count(rows_.empty() ? sourceModel()->rowCount() : static_cast<int>(rows_.size()));
    if ((had_rows || !rows_.empty()) && count_ > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, columnCount() - 1));
}

QModelIndex SignalRowsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= count_ || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SignalRowsModel::parent(const QModelIndex&) const
{
    return {};
}

int SignalRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int SignalRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount() + 3;
}

QModelIndex SignalRowsModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel() || proxy.column() >= message_column())
        return {};
    const Row r = row(proxy.row());
    if (r.source < 0 || r.signal >= 0)
        return {};
    return sourceModel()->index(r.source, proxy.column());
}

QModelIndex SignalRowsModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid())
        return {};
    const int r = view_row(source.row());
    return r < 0 ? QModelIndex() : index(r, source.column());
}

Qt::ItemFlags SignalRowsModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool SignalRowsModel::cycle_differs(const Frame& frame, const DbcMessage& message) const
{
    if (!message.cycle_time_ms || frame_source())
        return false; // the measured period is a live capture's
    const auto found = engine_.store().stats().find(message_key(frame));
    if (found == engine_.store().stats().end() || found->second.interval_count() == 0)
        return false;
    const double measured = found->second.period(engine_.tick_hz());
    return std::fabs(measured - *message.cycle_time_ms) > cycle_tolerance * *message.cycle_time_ms;
}

QVariant SignalRowsModel::message_cell(int source_row, int column) const
{
    const Frame* f = frame_at(source_row);
    if (!f)
        return {};
    const DecodedMessage* m = decoder_.find(*f);
    if (continuation(source_row))
        return {}; // a payload continuation line
    if (column == message_column()) {
        if (!m)
            return {};
        QString name = text(m->message->name);
        if (per_message_())
            name.prepend(expanded(message_key(*f)) ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 "));
        return name;
    }
    if (column == cycle_column() && m && m->message->cycle_time_ms && per_message_())
        return text(short_number(*m->message->cycle_time_ms) + " ms");
    return {};
}

std::optional<DecodedSignal> SignalRowsModel::newest_value(const Frame& frame, const DecodedMessage& message,
                                                           std::size_t signal) const
{
    // The watch decoded the message's newest frame as it arrived; only another frame is decoded here.
    if (const NewestSignal n = watch_.newest(frame, message, signal); n.known)
        return n.value ? std::optional<DecodedSignal>(*n.value) : std::nullopt;
    return Decoder::decode_signal(message, signal, frame);
}

QVariant SignalRowsModel::signal_cell(const Row& r, int column) const
{
    const Frame* f = frame_at(r.source);
    const DecodedMessage* m = f ? decoder_.find(*f) : nullptr;
    if (!m || static_cast<std::size_t>(r.signal) >= m->message->signal_list.size())
        return {};
    const auto i = static_cast<std::size_t>(r.signal);
    const DbcSignal& s = m->message->signal_list[i];
    if (column == message_column())
        return text("    " + s.name);
    if (column == range_column()) {
        if (const SignalRange* range = watch_.range(message_key(*f), i))
            return text(short_number(range->minimum) + " \u2026 " + short_number(range->maximum));
        return {};
    }
    if (column != section(Column::data))
        return {};
    // The value of the message's newest frame, its raw value, and the range seen so far.
    const BitField& field = m->entries[m->entry_of[i]].field;
    std::string cell;
    if (!field.fits(f->length)) {
        cell = not_in_frame_text(f->length, field.bytes_needed());
    } else if (const std::optional<DecodedSignal> d = newest_value(*f, *m, i)) {
        cell = signal_value_text(*d) + "    raw ";
        cell += s.layout.type == ValueType::Signed     ? std::to_string(static_cast<std::int64_t>(d->bits))
                : s.layout.type == ValueType::Unsigned ? std::to_string(d->bits)
                                                       : short_number(d->raw);
    } else {
        cell = "not selected"; // by its multiplexor
    }
    return text(cell);
}

QVariant SignalRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !sourceModel())
        return {};
    const Row r = row(index.row());
    if (r.source < 0)
        return {};
    const auto* table = qobject_cast<const FrameTableModel*>(sourceModel());
    const Theme theme = table ? table->look().theme : Theme::light;
    if (r.signal >= 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return signal_cell(r, index.column());
        if (role == Qt::BackgroundRole)
            return QBrush(signal_background(theme));
        return {};
    }
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        const Frame* f = frame_at(r.source);
        const DecodedMessage* m = f && per_message_() ? decoder_.find(*f) : nullptr;
        if (m && cycle_differs(*f, *m->message)) {
            if (role == Qt::BackgroundRole)
                return QBrush(cycle_background(theme));
            const auto found = engine_.store().stats().find(message_key(*f));
            return QStringLiteral("Measured period %1 ms; the database gives %2 ms")
                .arg(found->second.period(engine_.tick_hz()), 0, 'f', 3)
                .arg(*m->message->cycle_time_ms);
        }
    }
    // Everything else of a message row is the list's own: the colour per identifier, the changed
    // bytes' marks.
    if (role != Qt::DisplayRole)
        return index.column() < message_column()
                   ? sourceModel()->data(sourceModel()->index(r.source, index.column()), role)
                   : QVariant();
    if (index.column() >= message_column())
        return message_cell(r.source, index.column());
    QVariant v = sourceModel()->data(sourceModel()->index(r.source, index.column()), role);
    // Extended identifiers carry an x, as ASC files and the signal CSV write them.
    if (index.column() == section(Column::id))
        if (const Frame* f = frame_at(r.source); f && (f->flags & Extended) && !v.toString().isEmpty())
            return v.toString() + QLatin1Char('x');
    return v;
}

QVariant SignalRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == message_column())
            return QStringLiteral("Message");
        if (section == cycle_column())
            return QStringLiteral("Cycle");
        if (section == range_column())
            return QStringLiteral("Min \u2026 max");
    }
    // The message name stays in view beside the identifier.
    if (orientation == Qt::Horizontal && role == keep_in_view_role && section == message_column())
        return true;
    if (!sourceModel() || section >= message_column())
        return {};
    return sourceModel()->headerData(section, orientation, role);
}

} // namespace tvr
