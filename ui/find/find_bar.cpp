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
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 6, 24, 0);
    row->setSpacing(8);
    auto* find_label = new QLabel(QStringLiteral("Find"), this);
    k.by = drop_down(this, {"Identifier", "Message name", "Data bytes"}, 0, "find_by");
    k.text = edit(this, "e.g. 0x123 or DE AD ?? EF", "find_text");
    k.text->setMinimumWidth(230);
    k.previous = button(this, "Previous", "find_previous");
    k.next = button(this, "Next", "find_next");
    auto* time_label = new QLabel(QStringLiteral("Go to time (s)"), this);
    k.time = edit(this, "e.g. 12.5", "go_to_text");
    k.time->setFixedWidth(110);
    k.go = button(this, "Go", "go_to");
    k.previous_marker = button(this, "Previous marker", "previous_marker");
    k.next_marker = button(this, "Next marker", "next_marker");
    k.close = button(this, "Close", "find_close");
    k.message = new QLabel(this);
    k.message->setObjectName(QStringLiteral("find_message"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{find_label, k.by, k.text, k.previous, k.next, time_label, k.time,
                                         k.go, k.previous_marker, k.next_marker, k.close})
        row->addWidget(w);
    row->addWidget(k.message, 1);
    set_names_available(false);

    connect(k.next, &QPushButton::clicked, this, [this] { emit find(true); });
    connect(k.previous, &QPushButton::clicked, this, [this] { emit find(false); });
    connect(k.go, &QPushButton::clicked, this, [this] { emit go_to_time(); });
    connect(k.next_marker, &QPushButton::clicked, this, [this] { emit marker(true); });
    connect(k.previous_marker, &QPushButton::clicked, this, [this] { emit marker(false); });
    connect(k.close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    for (QLineEdit* box : {k.text, k.time})
        box->installEventFilter(this);
    hide();
}

void FindBar::set_names_available(bool available)
{
    auto* items = qobject_cast<QStandardItemModel*>(controls_.by->model());
    if (QStandardItem* item = items ? items->item(1) : nullptr)
        item->setEnabled(available);
    if (!available && controls_.by->currentIndex() == 1)
        controls_.by->setCurrentIndex(0);
}

void FindBar::show_message(const QString& text, bool error)
{
    QPalette p = controls_.message->palette();
    p.setColor(QPalette::WindowText, error ? QColor(200, 30, 30) : palette().color(QPalette::WindowText));
    controls_.message->setPalette(p);
    controls_.message->setText(text);
}

void FindBar::open_find()
{
    show();
    controls_.text->setFocus();
    controls_.text->selectAll();
}

void FindBar::open_go_to()
{
    show();
    controls_.time->setFocus();
    controls_.time->selectAll();
}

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
