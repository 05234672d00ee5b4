// Filter ergonomics: Return applies, text not applied yet is marked, errors name the box and the
// token at fault.
#include "ui/main_window.h"

#include "core/filter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <stdexcept>

namespace tvr {

namespace {

// Reads a box's patterns the way Apply will; a failure names the box and the wrong token, and the
// token is selected in the box for the user to correct.
// `text` is what the engine will read: the box's text with message names as their identifiers.
void check_box(QLineEdit* box, const std::u16string& text, const char* label)
{
    try {
        patterns(pattern_box_text(text));
    } catch (const PatternError& e) {
        std::string text = label;
        if (!e.token().empty()) {
            text += " \"" + e.token() + "\"";
            const qsizetype at = box->text().indexOf(QString::fromStdString(e.token()));
            if (at >= 0)
                box->setSelection(static_cast<int>(at), static_cast<int>(e.token().size()));
        }
        box->setFocus();
        throw std::runtime_error(text + ": " + e.what());
    }
}

} // namespace

void MainWindow::connect_filter_boxes()
{
    const Controls& k = controls_;
    for (QLineEdit* box : {k.include_box, k.exclude_box}) {
        connect(box, &QLineEdit::returnPressed, this,
                [this] { guarded([this] { apply_filter_command(); }); });
        connect(box, &QLineEdit::textChanged, this, [this] { show_pending(); });
    }
    connect(k.bus_box, &QComboBox::currentIndexChanged, this, [this] { show_pending(); });
}

void MainWindow::apply_filter_command()
{
    check_box(controls_.include_box, include_text(), "INCLUDE IDs");
    check_box(controls_.exclude_box, exclude_text(), "EXCLUDE IDs");
    engine_->apply_filter();
    applied_include_ = controls_.include_box->text();
    applied_exclude_ = controls_.exclude_box->text();
    applied_bus_ = controls_.bus_box->currentIndex();
    show_pending();
}

bool MainWindow::filter_pending() const
{
    const Controls& k = controls_;
    return k.include_box->text() != applied_include_ || k.exclude_box->text() != applied_exclude_ ||
           std::max(0, k.bus_box->currentIndex()) != applied_bus_;
}

void MainWindow::show_pending()
{
    const Controls& k = controls_;
    if (!k.apply)
        return;
    const ThemeColours& colours = theme_colours(theme_);
    auto mark = [&](QWidget* w, bool pending) {
        w->setProperty("pending", pending);
        QPalette p = palette();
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
    mark(k.apply, filter_pending());
}

} // namespace tvr
