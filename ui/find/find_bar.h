// The Find and Go to bar over the status lines: find the next or previous frame by identifier,
// message name or data bytes, go to a time, step between markers. Hidden until Ctrl+F or Ctrl+G.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tvr {

struct FindControls {
    QComboBox* by = nullptr; // "Identifier", "Message name", "Data bytes"
    QLineEdit* text = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* next = nullptr;
    QLineEdit* time = nullptr;
    QPushButton* go = nullptr;
    QPushButton* previous_marker = nullptr;
    QPushButton* next_marker = nullptr;
    QPushButton* close = nullptr;
    QLabel* message = nullptr; // "Not found", a wrong pattern, ...
};

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    const FindControls& ui() const { return controls_; }
    // The message-name search is offered only while a signal database names messages.
    void set_names_available(bool available);
    void show_message(const QString& text, bool error);

    void open_find();
    void open_go_to();

signals:
    void find(bool forward);
    void go_to_time();
    void marker(bool forward);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    FindControls controls_;
};

} // namespace tvr
