/*
 * Shows the transport feed's rows as a Qt table without copying them. The model holds only a
 * snapshot of the feed: its generation, how many rows it had dropped and how many rows are shown.
 * sync() compares that snapshot with the feed and announces the difference to the views, so it has
 * to run after the feed changes. Cells are formatted on each request from the row that row_at()
 * finds. The feed and the frame view are held by reference and must outlive the model.
 */
#include "ui/transport/transport_model.h"

#include "decode/transport/transport_text.h"
#include "engine/frame_view.h"
#include "engine/transport_feed.h"

#include <QColor>
#include <algorithm>
#include <cstdio>

namespace tvr {

namespace {

// A payload longer than this is cut in the cell (the details show it whole).
constexpr std::size_t shown_bytes = 64;

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TransportModel::TransportModel(const TransportFeed& feed, const FrameView& frames,
                               std::function<const Decoder*()> decoder, QObject* parent)
    : QAbstractTableModel(parent), feed_(feed), frames_(frames), decoder_(std::move(decoder))
{
    // The snapshot starts at the feed's present state, so rows already there are shown without an
    // insert signal.
    generation_ = feed.generation();
    dropped_ = feed.dropped();
    count_ = static_cast<int>(feed.rows().size());
}

void TransportModel::sync()
{
    const TransportFeed& feed = feed_;
    // Example: with dropped_ 100 and count_ 50, a feed that has now dropped 120 and holds 60 rows
    // gives gone = 20. Rows 0 to 19 are removed, 30 stay, then rows 30 to 59 are inserted.
    const std::uint64_t gone = feed.dropped() - dropped_;
    // If more rows went than are shown here, some came and went between two calls, and a removal
    // can't express that. A new generation makes the old counts meaningless. Both cases start
    // over.
    if (feed.generation() != generation_ || gone > static_cast<std::uint64_t>(count_)) {
        beginResetModel();
        generation_ = feed.generation();
        dropped_ = feed.dropped();
        count_ = static_cast<int>(feed.rows().size());
        endResetModel();
        return;
    }
    if (gone > 0) {
        // Qt wants the removal announced before the count changes and closed after it. Removing
        // before inserting keeps the row numbers below counted from the new front.
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        dropped_ = feed.dropped();
        count_ -= static_cast<int>(gone);
        endRemoveRows();
    }
    const int now = static_cast<int>(feed.rows().size());
    if (now > count_) {
        beginInsertRows({}, count_, now - 1);
        count_ = now;
        endInsertRows();
    }
}

void TransportModel::texts_changed()
{
    // With no rows there is no valid index to name as a corner of the changed range.
    if (count_ > 0)
        emit dataChanged(index(0, 0), index(count_ - 1, column_count - 1));
}

const TransportRow* TransportModel::row_at(int row) const
{
    // In a new generation the same numbers would point at unrelated messages, so nothing is
    // returned until sync() resets the model.
    const TransportFeed& feed = feed_;
    if (feed.generation() != generation_ || row < 0 || row >= count_)
        return nullptr;
    // Rows the feed dropped since the last sync are still shown here until then.
    const std::uint64_t at = dropped_ + static_cast<std::uint64_t>(row);
    // Positions count from the start of the generation. With dropped_ 100, row 5 is position 105;
    // if the feed has dropped 103 by now, it is rows()[2], while row 2 (position 102) is gone and
    // gives nullptr.
    if (at < feed.dropped() || at - feed.dropped() >= feed.rows().size())
        return nullptr;
    return &feed.rows()[static_cast<std::size_t>(at - feed.dropped())];
}

int TransportModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : count_;
}

int TransportModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QString TransportModel::text(const TransportRow& row, int column) const
{
    const TransportMessage& m = row.message;
    switch (column) {
    case time_column: {
        const unsigned hz = frames_.tick_hz();
        char text[32];
        // Ticks become seconds: 2500000 ticks at 1000000 Hz read 2.500000. A rate of 0 gives
        // 0.000000 instead of a division by zero.
        std::snprintf(text, sizeof text, "%.6f", hz ? static_cast<double>(m.time) / hz : 0.0);
        return QString::fromLatin1(text);
    }
    case bus_column:
        return QStringLiteral("CAN%1").arg(m.bus);
    case protocol_column:
        return qt(transport_protocol_text(m));
    case source_column:
        return qt(transport_source_text(m));
    case target_column:
        return qt(transport_target_text(m));
    case service_column:
        // The decoder is asked for on each call and not kept, so the text follows the databases
        // loaded at that moment.
        return qt(transport_service_text(m, decoder_()));
    case length_column:
        return QString::number(m.data.size());
    case summary_column:
        return qt(transport_summary(m, decoder_()));
    case data_column: {
        std::string hex;
        // A payload of 100 bytes shows its first 64 and then " ..."; one of exactly 64 is shown
        // whole, without the dots.
        append_hex_bytes(hex, m.data.first(std::min(m.data.size(), shown_bytes)));
        if (m.data.size() > shown_bytes)
            hex += " ...";
        return qt(hex);
    }
    default:
        return {};
    }
}

QVariant TransportModel::data(const QModelIndex& index, int role) const
{
    const TransportRow* row = row_at(index.row());
    // A row the feed has dropped since the last sync() paints as an empty cell.
    if (!row)
        return {};
    if (role == Qt::DisplayRole)
        return text(*row, index.column());
    if (role == Qt::ToolTipRole && index.column() == summary_column)
        return text(*row, summary_column);
    // A message with a fault stands out.
    if (role == Qt::ForegroundRole && row->message.fault != TransportFault::None)
        return QColor(0xD0, 0x40, 0x20);
    if (role == Qt::TextAlignmentRole && (index.column() == time_column || index.column() == length_column))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TransportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles stand in the order of the Column enum; a new column needs its title at the same
    // place.
    static const char* const titles[] = {"Time (s)",      "Bus",    "Protocol", "Source", "Target",
                                         "PGN / Service", "Length", "Summary",  "Data"};
    return section >= 0 && section < column_count ? QString::fromLatin1(titles[section]) : QVariant{};
}

} // namespace tvr
