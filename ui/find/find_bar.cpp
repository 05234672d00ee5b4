/*
 * Lays out one row of search controls and turns clicks and keys into the signals find, go_to_time,
 * marker and closed. It does no searching: whoever listens reads the typed text through ui() and
 * answers with show_message. Return, Enter and Escape in the two text boxes pass through
 * eventFilter, which emits the same signals as the buttons. The message-name choice starts
 * disabled and stays so until set_names_available(true) is called.
 */
#include "ui/find/find_bar.h"

#include "ui/common/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

namespace tvr {

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("find_bar"));
    setAutoFillBackground(true);
    FindControls& k = controls_;
    // Everything fits a window 1152 units wide: short captions with their keys as tooltips, the
    // boxes give way first, the message keeps room for its longest text.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 0);
    row->setSpacing(6);
    auto* find_label = new QLabel(QStringLiteral("Find"), this);
    k.by = drop_down(this, {"Identifier", "Message name", "Data bytes"}, 0, "find_by");
    k.text = edit(this, "e.g. 0x123 or DE AD ?? EF", "find_text");
    k.text->setMinimumWidth(140);
    k.previous = button(this, "Previous", "find_previous");
    k.previous->setToolTip(QStringLiteral("Find the previous row (Shift+F3)"));
    k.next = button(this, "Next", "find_next");
    k.next->setToolTip(QStringLiteral("Find the next row (F3)"));
    auto* time_label = new QLabel(QStringLiteral("Go to (s)"), this);
    k.time = edit(this, "e.g. 12.5", "go_to_text");
    k.time->setMinimumWidth(70);
    k.time->setMaximumWidth(110);
    k.time->setToolTip(QStringLiteral("Go to time in seconds (Ctrl+G)"));
    k.go = button(this, "Go", "go_to");
    k.previous_marker = button(this, "", "previous_marker");
    k.previous_marker->setText(QStringLiteral("\u25C0 Marker"));
    k.previous_marker->setToolTip(QStringLiteral("Previous marker (Shift+F2)"));
    k.next_marker = button(this, "", "next_marker");
    k.next_marker->setText(QStringLiteral("Marker \u25B6"));
    k.next_marker->setToolTip(QStringLiteral("Next marker (F2)"));
    k.close = button(this, "", "find_close");
    k.close->setText(QStringLiteral("\u2715"));
    k.close->setToolTip(QStringLiteral("Close the Find bar (Esc)"));
    k.message = new QLabel(this);
    k.message->setObjectName(QStringLiteral("find_message"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{find_label, k.by, k.text, k.previous, k.next, time_label, k.time,
                                         k.go, k.previous_marker, k.next_marker})
        row->addWidget(w);
    // Spare width is shared 2:1:1 between the search text, the time box and the message, but the
    // time box stops growing at its maximum of 110.
    row->setStretchFactor(k.text, 2);
    row->setStretchFactor(k.time, 1);
    row->addWidget(k.message, 1);
    row->addWidget(k.close);
    set_names_available(false);

    connect(k.next, &QPushButton::clicked, this, [this] { emit find(true); });
    connect(k.previous, &QPushButton::clicked, this, [this] { emit find(false); });
    connect(k.go, &QPushButton::clicked, this, [this] { emit go_to_time(); });
    connect(k.next_marker, &QPushButton::clicked, this, [this] { emit marker(true); });
    connect(k.previous_marker, &QPushButton::clicked, this, [this] { emit marker(false); });
    // Hidden before closed is emitted, so a listener can move the keyboard focus elsewhere at
    // once.
    connect(k.close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    // Only these two boxes are watched; eventFilter relies on that when it treats a box other than
    // the time box as the search text.
    for (QLineEdit* box : {k.text, k.time})
        box->installEventFilter(this);
    hide();
}

// Item 1 must remain "Message name" in the drop-down's list. If the model is not a
// QStandardItemModel the cast gives null and the item is not greyed, but the choice is still moved
// away from it below.
void FindBar::set_names_available(bool available)
{
    auto* items = qobject_cast<QStandardItemModel*>(controls_.by->model());
    if (QStandardItem* item = items ? items->item(1) : nullptr)
        item->setEnabled(available);
    // Disabling an item does not deselect it, so a current choice of names falls back to item 0,
    // the identifier.
    if (!available && controls_.by->currentIndex() == 1)
        controls_.by->setCurrentIndex(0);
}

void FindBar::show_message(const QString& text, bool error)
{
    QPalette p = controls_.message->palette();
    // The normal colour is taken from the bar's own palette, not the label's, which may still hold
    // the red of an earlier error.
    p.setColor(QPalette::WindowText, error ? QColor(200, 30, 30) : palette().color(QPalette::WindowText));
    controls_.message->setPalette(p);
    controls_.message->setText(text);
}

void FindBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Room for the longest message in the bar's font.
    if (event->type() == QEvent::FontChange)
        controls_.message->setMinimumWidth(
            controls_.message->fontMetrics().horizontalAdvance(QStringLiteral("No marker before this row")) +
            8);
}

void FindBar::open_find()
{
    show();
    controls_.text->setFocus();
    // Selecting the old text lets the next search be typed straight over it.
    controls_.text->selectAll();
}

void FindBar::open_go_to()
{
    show();
    controls_.time->setFocus();
    controls_.time->selectAll();
}

// Returning true keeps the key from the box. Shift with Return in the search text emits
// find(false), a search backwards; in the time box Shift makes no difference.
bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == controls_.time)
                emit go_to_time();
            else
                emit find(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tvr
