/*
 * Shows the transport messages put together from the frames in a table beside the list, and ties
 * them back to the frames they came from. The feed behind host_.transport() does the reading and
 * is enabled only while the panel is shown; sync brings its rows into the table after each tick.
 * apply_pairs hands the typed identifier pairs to the feed. describe and select_frames link the
 * two sides by frame sequence numbers, describe from a frame to its message and select_frames from
 * a message to its frames.
 */
#include "ui/transport/transport_feature.h"

#include "core/display.h"
#include "decode/isotp/isotp_pairs.h"
#include "decode/j1939/j1939_id.h"
#include "decode/j1939/j1939_names.h"
#include "decode/transport/transport_text.h"
#include "engine/capture_state.h"
#include "engine/frame_list.h"
#include "engine/frame_view.h"
#include "engine/transport_feed.h"
#include "ui/shell/controls.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"
#include "ui/transport/transport_model.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tvr {

namespace {

// "7E0:7E8, 6F1/12:612/F1" (commas or spaces between pairs).
std::vector<IsoTpPair> pairs_of(const QString& text)
{
    std::vector<IsoTpPair> pairs;
    // Empty parts are skipped, so a blank text gives no pairs and "7E0:7E8,  6F1:612" gives two.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        pairs.push_back(parse_isotp_pair(part.toStdString()));
    return pairs;
}

} // namespace

TransportFeature::TransportFeature(WindowHost& host) : host_(host)
{
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("transport_panel"));
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("<b>Transport</b>"), panel_);
    count_ = new QLabel(panel_);
    count_->setObjectName(QStringLiteral("transport_count"));
    pairs_ = new QLineEdit(panel_);
    pairs_->setObjectName(QStringLiteral("transport_pairs"));
    pairs_->setPlaceholderText(QStringLiteral("automatic; e.g. 7E0:7E8, 6F1/12:612/F1"));
    pairs_->setToolTip(QStringLiteral(
        "ISO-TP identifier pairs REQUEST:RESPONSE in hex, read besides the automatic ones (0x18DA, 0x18DB "
        "and 0x18CE identifiers, 7DF and 7E0-7EF, and pairs found from flow control): 7E0:7E8, "
        "18DA10F1x:18DAF110x, 6F1/12:612/F1 for extended, 7E0+03:7E8+03 for mixed addressing. Return "
        "applies."));
    head->addWidget(title);
    head->addWidget(count_, 1);
    head->addWidget(new QLabel(QStringLiteral("ISO-TP pairs"), panel_));
    head->addWidget(pairs_, 1);
    layout->addLayout(head);

    // The decoder is looked up at each call and not kept, so the model follows the signal feature
    // as it changes. An empty decoder is passed as null, as if there were none.
    model_ = new TransportModel(
        host_.transport(), host_.frames(),
        [this]() -> const Decoder* {
            const SignalFeature* s = host_.feature<SignalFeature>();
            return s && !s->decoder().empty() ? &s->decoder() : nullptr;
        },
        this);
    table_ = new QTableView(panel_);
    table_->setObjectName(QStringLiteral("transport_table"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    // One width for each column before data_column, at least; the loop stops there because the
    // last section stretches to fill the rest.
    const int widths[] = {100, 52, 110, 90, 90, 230, 56, 420};
    for (int c = 0; c < TransportModel::data_column; ++c)
        table_->setColumnWidth(c, widths[c]);
    layout->addWidget(table_, 1);
    panel_->hide();
    host_.place(Place::beside_list, panel_);

    // select_frames throws when it finds nothing to select, so it runs inside guarded, as does
    // apply_pairs below.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        host_.guarded([this, index] { select_frames(index.row()); });
    });
    connect(pairs_, &QLineEdit::returnPressed, this, [this] { host_.guarded([this] { apply_pairs(); }); });

    action_ = host_.add_action(MenuId::view, "transport_action", QStringLiteral("&Transport messages"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    action_->setCheckable(true);
    connect(action_, &QAction::toggled, this, [this](bool on) { show_view(on); });
    // Comes after action_ is made, since sync asks shown(), which reads the action.
    sync();
}

TransportFeature::~TransportFeature() = default;

bool TransportFeature::shown() const
{
    return action_->isChecked();
}

// Reached both from the action's toggle and from code. In the second case the action is brought
// into step with its signals blocked, or its toggled signal would call this method again.
void TransportFeature::show_view(bool shown)
{
    if (action_->isChecked() != shown) {
        const QSignalBlocker block(action_);
        action_->setChecked(shown);
    }
    // The engine reads the frames for the view only while it is shown.
    host_.transport().set_enabled(shown);
    panel_->setVisible(shown);
    sync();
}

void TransportFeature::after_tick()
{
    // The transport demo brings its view along, once per demo.
    const bool transport_demo = host_.capture_state().transport_demo();
    // opened_for_demo_ holds the state at the last tick, so the view opens only as the demo
    // begins. A user who closes it during the demo is not overruled, and the flag falls back when
    // the demo ends, ready for the next one.
    if (transport_demo && !opened_for_demo_ && !shown())
        show_view(true);
    opened_for_demo_ = transport_demo;
    sync();
}

void TransportFeature::sync()
{
    if (!shown())
        return;
    QScrollBar* bar = table_->verticalScrollBar();
    // Read before the model takes in new rows, which raise the maximum. The table follows the
    // newest message only if it stood at the end; scrolled up, it stays where it is.
    const bool at_end = bar->value() == bar->maximum();
    model_->sync();
    if (at_end)
        table_->scrollToBottom();
    const auto& rows = host_.transport().rows();
    const auto faults = std::count_if(rows.begin(), rows.end(), [](const TransportRow& r) {
        return r.message.fault != TransportFault::None;
    });
    count_->setText(QStringLiteral("%1 messages%2")
                        .arg(rows.size())
                        .arg(faults ? QStringLiteral(", %1 with faults").arg(faults) : QString()));
}

void TransportFeature::message_names_changed()
{
    model_->texts_changed();
}

void TransportFeature::describe(FrameDetails& details)
{
    const FrameView& engine = host_.frames();
    // Both the row and the frame it names are checked, and a detail for a row that is gone is left
    // without additions.
    if (details.row >= engine.row_count())
        return;
    const std::uint32_t index = engine.row_at(details.row).frame;
    if (index >= engine.store().size())
        return;
    const Frame& frame = engine.store()[index];
    // Only extended frames that are not LIN are read as J1939; the mask tests both flags at once.
    if ((frame.flags & (Extended | LIN)) == Extended) {
        const J1939Id j = split_j1939(frame.id);
        const PgnName* name = find_pgn_name(j.pgn);
        char text[160];
        // The temporary string for the acronym lives until the call ends, so its c_str() is valid
        // throughout. A longer text would be cut to the buffer's size.
        std::snprintf(text, sizeof text,
                      "J1939: priority %u, PGN %u (0x%04X)%s%s, source %02X, destination %02X%s",
                      unsigned{j.priority}, j.pgn, j.pgn, name ? " " : "",
                      name ? std::string(name->acronym).c_str() : "", unsigned{j.source},
                      unsigned{j.destination}, j.destination == j1939_global ? " (global)" : "");
        details.text += std::string("\n\n") + text;
    }
    // The message the frame belongs to, while the view reads the frames.
    const std::uint64_t seq = engine.store().first_sequence() + index;
    for (const TransportRow& r : host_.transport().rows()) {
        const auto at = std::find(r.frames.begin(), r.frames.end(), seq);
        if (at == r.frames.end())
            continue;
        const SignalFeature* signals_of = host_.feature<SignalFeature>();
        const std::string summary = transport_summary(
            r.message, signals_of && !signals_of->decoder().empty() ? &signals_of->decoder() : nullptr);
        details.text += "\n";
        // Counted from one: a frame found at offset 2 of five reads "frame 3 of 5".
        details.text += "Transport: " + transport_protocol_text(r.message) + " " +
                        transport_service_text(r.message) + ", frame " +
                        std::to_string(at - r.frames.begin() + 1) + " of " + std::to_string(r.frames.size()) +
                        (summary.empty() ? "" : ": " + summary);
        // Only the first message that holds the frame is described.
        break;
    }
}

// The pairs are read before the options are set, so a text that fails to parse leaves the feed as
// it was. The box is then rewritten from what the feed holds, which shows the user how the pairs
// were understood.
void TransportFeature::apply_pairs()
{
    TransportOptions options = host_.transport().options();
    options.isotp_options.pairs = pairs_of(pairs_->text());
    host_.transport().set_options(std::move(options));
    QStringList texts;
    for (const IsoTpPair& p : host_.transport().options().isotp_options.pairs)
        texts << QString::fromStdString(isotp_endpoint_text(p.request.id, p.request.byte, p.mixed) + ":" +
                                        isotp_endpoint_text(p.response.id, p.response.byte, p.mixed));
    pairs_->setText(texts.join(QStringLiteral(", ")));
    sync();
}

void TransportFeature::select_frames(int row)
{
    const TransportRow* r = model_->row_at(row);
    if (!r)
        return;
    const FrameView& engine = host_.frames();
    // The frames are found among the list's rows in Scroll log, where each frame has its own.
    if (!host_.scroll_log())
        host_.canvas_controls().scroll_log->click();
    const std::uint64_t first = engine.store().first_sequence();
    const auto& list_rows = engine.list().rows();
    std::vector<std::size_t> rows;
    for (std::uint64_t seq : r->frames) {
        // The first test guards the subtraction: the numbers are unsigned, and a dropped frame's
        // sequence below `first` would wrap to a huge value. With first 5000 and 100 frames
        // stored, 4990 and 5100 are skipped and 5099 becomes frame 99.
        if (seq < first || seq - first >= engine.store().size())
            continue;
        const auto frame = static_cast<std::uint32_t>(seq - first);
        // The list's rows are in frame order in Scroll log.
        std::size_t lo = 0, hi = list_rows.size();
        // Finds the first row whose frame is not below the one sought. With rows for frames 3, 8
        // and 12, frame 8 gives row 1; frame 9 gives row 2, which holds 12, so the check after the
        // loop passes over it as hidden.
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (list_rows[mid].frame < frame)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < list_rows.size() && list_rows[lo].frame == frame)
            rows.push_back(lo);
    }
    // Some missing frames are accepted and the rest are selected; only when none is left does the
    // user get this reason.
    if (rows.empty())
        throw std::runtime_error("The frames of this message are not in the list (the filter hides them, or "
                                 "they were dropped from memory)");
    host_.select_rows(rows);
    host_.show_status(QStringLiteral("Selected the %1 frames of the message").arg(rows.size()));
}

// The pairs go in before the view is shown, so the feed is enabled with them already set.
void TransportFeature::restore_settings(QSettings& settings)
{
    pairs_->setText(settings.value(QStringLiteral("transport/isotp_pairs")).toString());
    if (!pairs_->text().isEmpty()) {
        try {
            apply_pairs();
        } catch (const std::exception&) {
            // The default pairs stay in force, and the cleared box means the bad text is not saved
            // again.
            pairs_->clear(); // a saved text that no longer reads is dropped
        }
    }
    show_view(settings.value(QStringLiteral("transport/shown"), false).toBool());
}

// The text is stored as it stands in the box and is parsed afresh by restore_settings.
void TransportFeature::save_settings(QSettings& settings) const
{
    settings.setValue(QStringLiteral("transport/isotp_pairs"), pairs_->text());
    settings.setValue(QStringLiteral("transport/shown"), action_->isChecked());
}

} // namespace tvr
