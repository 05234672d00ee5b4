/*
 * Lists messages and their signals in a two-level tree, narrows it by search words and turns the
 * selected rows into message and signal indices plus a bus. Every row carries its indices as item
 * data, so filtering, preselection and the result lead from a row back to messages_ whatever the
 * sorting. Typing runs set_search(), which only hides and opens rows; selecting runs
 * selection_changed(), which enables the Plot button and proposes a bus; value() reads the widgets
 * when asked. Messages are held by pointer, so the databases behind them must outlive the dialog.
 */
#include "ui/plot/signal_chooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace tvr {

namespace {

// Item data: the message's index, and the signal's (-1 on a message row).
constexpr int message_role = Qt::UserRole;
constexpr int signal_role = Qt::UserRole + 1;

// Only the digits are upper-cased, so the prefix stays "0x": identifier 416 gives "0x1A0". The
// tree and the search share this text, so an identifier can be found as it is listed.
QString id_text(const DbcMessage& message)
{
    return QStringLiteral("0x") + QString::number(message.can_id(), 16).toUpper();
}

} // namespace

bool chooser_matches(const DbcMessage& message, const DbcSignal* signal, const QString& search)
{
    const QString name = QString::fromStdString(message.name);
    const QString id = id_text(message);
    const QString signal_name = signal ? QString::fromStdString(signal->name) : QString();
    // Each word may match in a different place: "eng rpm" finds signal RPM in message Engine,
    // though neither name holds both words. Text without words, empty or only spaces, never enters
    // the loop and matches everything.
    for (const QString& word : search.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!name.contains(word, Qt::CaseInsensitive) && !id.contains(word, Qt::CaseInsensitive) &&
            !signal_name.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

SignalChooser::SignalChooser(std::vector<ChooserMessage> messages, QWidget* parent)
    : QDialog(parent), messages_(std::move(messages))
{
    setWindowTitle(tr("Add signal"));
    setObjectName(QStringLiteral("signal_chooser"));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("signal_search"));
    search_->setPlaceholderText(tr("Part of a message or signal name, or an identifier"));
    search_->setClearButtonEnabled(true);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("signal_tree"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({tr("Message / signal"), tr("Identifier / unit")});
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setUniformRowHeights(true);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setStretchLastSection(false);
    tree_->setColumnWidth(1, 130);
    // Messages by name; their signals in the database's order.
    std::vector<std::size_t> order(messages_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Only the indices are sorted; messages_ keeps its order because the rows and the result refer
    // to messages by their position in it.
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return messages_[a].message->name < messages_[b].message->name;
    });
    std::set<std::uint8_t> buses{0, 1, 2}; // the logger's three, and every bus a message was seen on
    for (std::size_t i : order) {
        const ChooserMessage& m = messages_[i];
        auto* item =
            new QTreeWidgetItem(tree_, {QString::fromStdString(m.message->name), id_text(*m.message)});
        item->setData(0, message_role, static_cast<qulonglong>(i));
        item->setData(0, signal_role, -1);
        for (std::size_t s = 0; s < m.message->signal_list.size(); ++s) {
            const DbcSignal& signal = m.message->signal_list[s];
            auto* child = new QTreeWidgetItem(
                item, {QString::fromStdString(signal.name), QString::fromStdString(signal.unit)});
            child->setData(0, message_role, static_cast<qulonglong>(i));
            child->setData(0, signal_role, static_cast<int>(s));
        }
        buses.insert(m.seen_on_buses.begin(), m.seen_on_buses.end());
        if (m.only_bus)
            buses.insert(*m.only_bus);
    }
    bus_ = new QComboBox(this);
    bus_->setObjectName(QStringLiteral("signal_bus"));
    // The set gives the buses in ascending order without duplicates. They are stored as int, with
    // -1 for the last entry, so selection_changed() and value() recognise a single bus by testing
    // for 0 or more.
    for (std::uint8_t b : buses)
        bus_->addItem(QStringLiteral("CAN%1").arg(b), static_cast<int>(b));
    bus_->addItem(tr("Every bus it was seen on (a line each)"), -1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    plot_ = buttons->addButton(tr("Plot"), QDialogButtonBox::AcceptRole);
    plot_->setObjectName(QStringLiteral("signal_plot"));
    plot_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, &SignalChooser::set_search);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &SignalChooser::selection_changed);
    // A double-click on a message row does not confirm, as its signal role is -1; on a signal row
    // it accepts the dialog just like the Plot button.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, signal_role).toInt() >= 0)
            accept();
    });

    auto* form = new QFormLayout;
    form->addRow(tr("Bus"), bus_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(tree_, 1);
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(tr("Select signals, or a message for all its signals; Ctrl+click for more."), this));
    layout->addWidget(buttons);
    resize(560, 520);
    search_->setFocus();
}

void SignalChooser::set_search(const QString& text)
{
    // When code calls this with a new text, the box is filled first; the nested call then finds
    // both texts equal, so the recursion ends after one level.
    if (search_->text() != text)
        search_->setText(text); // comes back here through textChanged
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        const DbcMessage& message = *messages_[item->data(0, message_role).toULongLong()].message;
        // A message that matches shows every signal; otherwise only the signals that match.
        const bool whole = chooser_matches(message, nullptr, text);
        bool any = whole;
        // With "rpm", a message Engine holding RPM and Load is not a whole match: RPM stays, Load
        // is hidden, and the hit keeps the message visible and opens it. With "engine" both
        // signals stay and the message is closed.
        for (int c = 0; c < item->childCount(); ++c) {
            QTreeWidgetItem* child = item->child(c);
            const bool shown =
                whole ||
                chooser_matches(message, &message.signal_list[child->data(0, signal_role).toUInt()], text);
            child->setHidden(!shown);
            any = any || shown;
        }
        item->setHidden(!any);
        // Searching for signals opens the messages they are in.
        item->setExpanded(!text.trimmed().isEmpty() && any && !whole);
    }
}

// Goes through hidden rows as well and compares names exactly, case included. When the signal is
// not under the first message of that name, the loop goes on to the next message with the same
// name.
bool SignalChooser::select(const QString& message, const QString& signal)
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->text(0) != message)
            continue;
        if (signal.isEmpty()) {
            tree_->setCurrentItem(item);
            return true;
        }
        for (int c = 0; c < item->childCount(); ++c)
            if (item->child(c)->text(0) == signal) {
                tree_->setCurrentItem(item->child(c));
                return true;
            }
    }
    return false;
}

void SignalChooser::selection_changed()
{
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    plot_->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    // The bus box starts at the first bus the message was seen on.
    const ChooserMessage& m = messages_[selected.front()->data(0, message_role).toULongLong()];
    const std::optional<std::uint8_t> bus = m.only_bus ? m.only_bus
                                            : m.seen_on_buses.empty()
                                                ? std::nullopt
                                                : std::optional(m.seen_on_buses.front());
    // A choice of every bus (-1) is kept while other rows are selected. The lower limit of 0 keeps
    // the box on a valid entry should findData() return -1.
    if (bus && bus_->currentData().toInt() >= 0)
        bus_->setCurrentIndex(std::max(0, bus_->findData(static_cast<int>(*bus))));
}

std::optional<ChosenSignals> SignalChooser::value() const
{
    ChosenSignals chosen;
    const int bus = bus_->currentData().toInt();
    if (bus >= 0)
        chosen.bus = static_cast<std::uint8_t>(bus);
    // A whole message takes every signal; a signal of a message picked whole is not added twice.
    for (QTreeWidgetItem* item : tree_->selectedItems()) {
        // Rows filtered out by the search contribute nothing; if no other row is selected, the
        // result is none.
        if (item->isHidden())
            continue;
        const std::size_t message = item->data(0, message_role).toULongLong();
        const int signal = item->data(0, signal_role).toInt();
        auto pick = std::find_if(chosen.picks.begin(), chosen.picks.end(),
                                 [message](const ChosenSignals::Pick& p) { return p.message == message; });
        if (pick == chosen.picks.end()) {
            // push_back() may move the elements, so the iterator is taken anew from the end.
            chosen.picks.push_back({message, {}});
            pick = chosen.picks.end() - 1;
        }
        // Rows may come in either order: with signal 2 first and then its message of four signals,
        // {2} is cleared and becomes {0, 1, 2, 3}; the other way round, 2 is found and not added.
        if (signal < 0) {
            pick->signal_list.clear();
            for (std::size_t s = 0; s < messages_[message].message->signal_list.size(); ++s)
                pick->signal_list.push_back(s);
        } else if (std::find(pick->signal_list.begin(), pick->signal_list.end(),
                             static_cast<std::size_t>(signal)) == pick->signal_list.end()) {
            pick->signal_list.push_back(static_cast<std::size_t>(signal));
        }
    }
    for (ChosenSignals::Pick& p : chosen.picks)
        std::sort(p.signal_list.begin(), p.signal_list.end());
    if (chosen.picks.empty())
        return std::nullopt;
    return chosen;
}

} // namespace tvr
