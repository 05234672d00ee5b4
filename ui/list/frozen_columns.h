// Keeps the identifier column of the frame list in view while the list is scrolled sideways: a second
// view over the list's left edge shows the identifier (and the columns a model marks to go with it,
// such as the message name) of the same rows. It shares the list's model and selection, and lets
// every click through to the list, so the list behaves as if the column stood there.
#pragma once

#include <QObject>
#include <Qt>
#include <vector>

class QTableView;
class QWidget;

namespace tvr {

// A header role: true for a column that stays in view beside the identifier.
inline constexpr int keep_in_view_role = Qt::UserRole + 40;

class FrozenColumns : public QObject {
    Q_OBJECT
public:
    // The overlay is a child of `list` and lives as long as it does.
    explicit FrozenColumns(QTableView& list);

    QTableView& view() { return *view_; }
    // The list's sections that stay in view, in the list's order.
    std::vector<int> kept_sections() const;
    // Follows the list: its model, columns, scroll position and size.
    void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QTableView& list_;
    QWidget* viewport_ = nullptr; // the list's
    QTableView* view_ = nullptr;
    bool syncing_ = false;
};

} // namespace tvr
