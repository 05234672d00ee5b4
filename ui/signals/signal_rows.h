// The frame list as the view shows it once signal databases are loaded: the engine's rows with a
// Message, Cycle and Min … max columns added, and, in one-row-per-message mode, the signal rows of every
// message the user expanded below its row.
#pragma once

#include "core/frame.h"
#include "decode/decoder.h"
#include "decode/signal_watch.h"

#include <QAbstractProxyModel>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tvr {

class FrameTableModel;
class FrameView;

// Messages whose measured period differs from the database's cycle time by more than this part of
// the cycle time are marked.
inline constexpr double cycle_tolerance = 0.1;

class SignalRowsModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    // `per_message` says whether the list holds one row per message (signal rows only then).
    SignalRowsModel(const FrameView& engine, const Decoder& decoder, const SignalWatch& watch,
                    std::function<bool()> per_message, QObject* parent = nullptr);

    int message_column() const;
    int cycle_column() const;
    int range_column() const; // the smallest and largest value seen, on signal rows

    // A view row: the engine's row and, for a signal row, the signal's index in its message.
    struct Row {
        int source = 0;
        int signal = -1; // -1: the engine's row itself
    };
    Row row(int view_row) const;
    int view_row(int source_row) const;
    // The message of an engine row, when a database knows its frame.
    const DecodedMessage* message_at(int source_row) const;
    const Frame* frame_at(int source_row) const;

    bool expanded(MessageKey key) const { return expanded_.count(key) != 0; }
    // Expands or collapses the message of a view row; false when the row has no message to expand.
    bool toggle(int view_row);
    void set_expanded(MessageKey key, bool expanded);
    const std::set<MessageKey>& expanded_keys() const { return expanded_; }
    void collapse_all();

    // Rebuilds the rows from the engine's rows (after a tick, a database change, a mode switch).
    void rebuild();

    // True when the message's measured period is off its database cycle time.
    bool cycle_differs(const Frame& frame, const DbcMessage& message) const;

    void setSourceModel(QAbstractItemModel* source) override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex&, int, const QVariant&, int, Qt::MatchFlags) const override
    {
        return {};
    }

private:
    QVariant signal_cell(const Row& r, int column) const;
    // The list's model when it shows a frame source (an opened long trace) rather than the engine's
    // rows; and whether a source row continues the payload of the row above.
    const FrameTableModel* frame_source() const;
    bool continuation(int source_row) const;
    // Signal `signal` of `frame`: nullopt when its multiplexors do not select it (or it is not in the
    // frame).
    std::optional<DecodedSignal> newest_value(const Frame& frame, const DecodedMessage& message,
                                              std::size_t signal) const;
    QVariant message_cell(int source_row, int column) const;
    void set_count(int rows);

    const FrameView& engine_; // the engine's frames and rows
    const Decoder& decoder_;
    const SignalWatch& watch_;
    std::function<bool()> per_message_;
    std::set<MessageKey> expanded_;
    std::vector<Row> rows_;      // empty: every view row is the engine's row of the same number
    mutable Frame read_frame_{}; // the frame frame_at() last read from a frame source
    int count_ = 0;
};

} // namespace tvr
