#include "ui/filter/filter_feature.h"

#include "core/display.h"
#include "core/filter.h"
#include "decode/signal_text.h"
#include "engine/choices.h"
#include "engine/frame_list.h"
#include "engine/frame_view.h"
#include "ui/shell/controls.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_feature.h"
#include "ui/trace/trace_feature.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace tvr {

namespace {

// A word that can only have been meant as a message name: a letter or _ first, then letters, digits
// and _, with something that is no hexadecimal digit ("EngineSped", not "ABC" or "0x6G0").
bool name_like(std::string_view word)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto hex = [&](char c) { return digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    if (word.empty() || !letter(word[0]))
        return false;
    return std::all_of(word.begin(), word.end(), [&](char c) { return letter(c) || digit(c); }) &&
           !std::all_of(word.begin(), word.end(), hex);
}

// Why a name-like word of a box is not read: no database has such a message.
std::string unknown_name_text(const std::string& word, const Decoder* decoder)
{
    if (!decoder || decoder->empty())
        return "no message is named " + word +
               " (no signal database is loaded): use hexadecimal digits or ?, or load a database with File > "
               "Load database...";
    const std::string closest = closest_message_name(word, *decoder);
    if (!closest.empty())
        return "no message of the loaded databases is named " + word + "; did you mean " + closest + "?";
    return "no message of the loaded databases is named " + word +
           ": use a message name, or hexadecimal digits or ?";
}

// Reads a box's patterns the way Apply will; a failure names the box and the wrong token, and the
// token is selected in the box for the user to correct. A word that reads as a message name no
// database has is named as such, with the closest name when there is one.
// `text` is what the engine will read: the box's text with message names as their identifiers.
void check_box(QLineEdit* box, const std::u16string& text, const char* label, const Decoder* decoder)
{
    try {
        patterns(pattern_box_text(text));
    } catch (const PatternError& e) {
        std::string text = label;
        std::string reason = e.what();
        if (!e.token().empty()) {
            text += " \"" + e.token() + "\"";
            const qsizetype at = box->text().indexOf(QString::fromStdString(e.token()));
            if (at >= 0)
                box->setSelection(static_cast<int>(at), static_cast<int>(e.token().size()));
            if (name_like(e.token()))
                reason = unknown_name_text(e.token(), decoder);
        }
        box->setFocus();
        throw std::runtime_error(text + ": " + reason);
    }
}

// The frame of the selected row of the scroll log, if one is selected.
std::optional<std::uint32_t> chosen_frame(const WindowHost& host)
{
    const FrameView& e = host.frames();
    const std::size_t row = host.current_row();
    if (!host.scroll_log() || row >= e.row_count())
        return std::nullopt;
    return e.row_at(static_cast<unsigned>(row)).frame;
}

// The first row of the scroll log (rows in frame order) showing `frame` or a later frame.
std::optional<std::size_t> row_from_frame(const FrameView& e, std::uint32_t frame)
{
    std::size_t low = 0, high = e.row_count();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (e.row_at(static_cast<unsigned>(mid)).frame < frame)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < e.row_count())
        return low;
    if (e.row_count() > 0)
        return e.row_count() - 1;
    return std::nullopt;
}

} // namespace

FilterFeature::FilterFeature(WindowHost& host) : host_(host)
{
    const Controls& k = host.canvas_controls();
    for (QLineEdit* box : {k.include_box, k.exclude_box}) {
        connect(box, &QLineEdit::returnPressed, this, [this] { host_.guarded([this] { apply(); }); });
        connect(box, &QLineEdit::textChanged, this, [this] { show_pending(); });
    }
    connect(k.bus_box, &QComboBox::currentIndexChanged, this, [this] { show_pending(); });
    connect(k.apply, &QPushButton::clicked, this, [this] { host_.guarded([this] { apply(); }); });
}

void FilterFeature::apply()
{
    const Controls& k = host_.canvas_controls();
    // The texts as the engine will read them: message names stand for their identifiers.
    const FilterBoxes& boxes = host_.filter_boxes();
    const SignalFeature* databases = host_.feature<SignalFeature>();
    const Decoder* decoder = databases ? &databases->decoder() : nullptr;
    check_box(k.include_box, boxes.include_text(), "INCLUDE IDs", decoder);
    check_box(k.exclude_box, boxes.exclude_text(), "EXCLUDE IDs", decoder);
    // The list keeps its place: the chosen frame, or the next one that passes, stays chosen and in
    // view; without one the list starts at the top. (Rows numbered as before showed other frames,
    // and a shorter list showed its end.)
    const std::optional<std::uint32_t> chosen = chosen_frame(host_);
    host_.frames().apply_filter();
    if (TraceFeature* trace = host_.feature<TraceFeature>(); trace && trace->active()) {
        trace->apply_filter(host_.frames().list().filter());
    } else if (host_.scroll_log()) {
        const std::optional<std::size_t> row =
            chosen ? row_from_frame(host_.frames(), *chosen) : std::nullopt;
        // The scroll range follows the shorter list only on the view's next layout: it is brought up
        // to date first, or the old scroll position would land at the new end.
        QMetaObject::invokeMethod(&host_.list(), "updateGeometries", Qt::DirectConnection);
        if (row)
            host_.select_row(*row);
        else
            host_.list().scrollToTop();
    }
    applied_include_ = k.include_box->text();
    applied_exclude_ = k.exclude_box->text();
    applied_bus_ = k.bus_box->currentIndex();
    show_pending();
}

bool FilterFeature::pending() const
{
    const Controls& k = host_.canvas_controls();
    return k.include_box->text() != applied_include_ || k.exclude_box->text() != applied_exclude_ ||
           std::max(0, k.bus_box->currentIndex()) != applied_bus_;
}

void FilterFeature::protocol_changed()
{
    // The switch puts the filter on all buses: that is now what is applied.
    applied_bus_ = 0;
    show_pending();
}

void FilterFeature::show_pending()
{
    const Controls& k = host_.canvas_controls();
    if (!k.apply)
        return;
    const ThemeColours& colours = theme_colours(host_.theme());
    auto mark = [&](QWidget* w, bool pending) {
        w->setProperty("pending", pending);
        QPalette p = host_.widget().palette();
        if (pending) {
            p.setColor(QPalette::Active, QPalette::Base, colours.pending);
            p.setColor(QPalette::Inactive, QPalette::Base, colours.pending);
            p.setColor(QPalette::Active, QPalette::Button, colours.pending);
            p.setColor(QPalette::Inactive, QPalette::Button, colours.pending);
        }
        w->setPalette(p);
        QFont f = w->font();
        f.setItalic(pending && qobject_cast<QLineEdit*>(w));
        f.setBold(pending && w == k.apply);
        w->setFont(f);
    };
    mark(k.include_box, k.include_box->text() != applied_include_);
    mark(k.exclude_box, k.exclude_box->text() != applied_exclude_);
    mark(k.apply, pending());
}

void FilterFeature::save_settings(QSettings& s) const
{
    // The filter as applied, not text typed and left.
    s.setValue(QStringLiteral("filter/include"), applied_include_);
    s.setValue(QStringLiteral("filter/exclude"), applied_exclude_);
    s.setValue(QStringLiteral("filter/bus"), applied_bus_);
}

void FilterFeature::restore_settings(QSettings& s)
{
    const Controls& k = host_.canvas_controls();
    host_.guarded([&] {
        const QVariant bus = s.value(QStringLiteral("filter/bus"));
        if (bus.isValid() && bus.toInt() >= 0 && bus.toInt() < k.bus_box->count())
            k.bus_box->setCurrentIndex(bus.toInt());
        k.include_box->setText(s.value(QStringLiteral("filter/include")).toString());
        k.exclude_box->setText(s.value(QStringLiteral("filter/exclude")).toString());
    });
    // A saved filter that no longer reads (edited by hand) is left in its box for the user to mend.
    host_.guarded([this] { apply(); });
}

} // namespace tvr
