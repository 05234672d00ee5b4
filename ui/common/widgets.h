// Small constructors for the window's controls: each gets its object name (the tests find controls
// by it) and the settings every control of its kind shares.
#pragma once

#include <QString>
#include <initializer_list>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tvr {

inline QString qt_text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A push button that never becomes the default button of the window.
QPushButton* button(QWidget* parent, const char* caption, const char* name);
// A drop-down that the mouse wheel changes only while it has the keyboard focus.
QComboBox* drop_down(QWidget* parent, std::initializer_list<const char*> items, int selected,
                     const char* name);
QCheckBox* check_box(QWidget* parent, const char* caption, bool checked, const char* name);
// A line edit with a greyed hint shown while it is empty.
QLineEdit* edit(QWidget* parent, const char* cue, const char* name);

} // namespace tvr
