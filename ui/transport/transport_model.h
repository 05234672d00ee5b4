// The rows of the Transport view: one per message the engine's transport feed reassembled, with its
// time, bus, endpoints, protocol, service or PGN, length, summary and payload.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>

namespace tvr {

class Decoder;
class FrameView;
class TransportFeed;
struct TransportRow;

class TransportModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        time_column,
        bus_column,
        protocol_column,
        source_column,
        target_column,
        service_column,
        length_column,
        summary_column,
        data_column,
        column_count
    };

    // `decoder` gives the loaded signal databases (J1939 messages decoded by PGN), or nullptr.
    TransportModel(const TransportFeed& feed, const FrameView& frames,
                   std::function<const Decoder*()> decoder, QObject* parent = nullptr);

    // Takes what the feed added or dropped since the last call.
    void sync();
    // The feed's row shown as `row`, or nullptr.
    const TransportRow* row_at(int row) const;
    // The texts again (a database was loaded or removed).
    void texts_changed();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // One cell as text (the Copy command and the tests read it this way).
    QString text(const TransportRow& row, int column) const;

private:
    const TransportFeed& feed_;
    const FrameView& frames_;
    std::function<const Decoder*()> decoder_;
    std::uint64_t generation_ = 0;
    std::uint64_t dropped_ = 0; // the feed's dropped() the rows here start from
    int count_ = 0;
};

} // namespace tvr
