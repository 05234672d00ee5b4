#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>

namespace tvr {

namespace {

// The wheel over a box the user did not pick with the keyboard or a click scrolls the window instead
// of changing the choice (over the device box it would pick another logger and talk to it).
class ChoiceBox final : public QComboBox {
public:
    explicit ChoiceBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore(); // goes on to the parent: the scroll area
    }
};

} // namespace

QPushButton* button(QWidget* parent, const char* caption, const char* name)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QComboBox* drop_down(QWidget* parent, std::initializer_list<const char*> items, int selected,
                     const char* name)
{
    auto* box = new ChoiceBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* item : items)
        box->addItem(QString::fromLatin1(item));
    box->setCurrentIndex(selected);
    return box;
}

QCheckBox* check_box(QWidget* parent, const char* caption, bool checked, const char* name)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

QLineEdit* edit(QWidget* parent, const char* cue, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPlaceholderText(QString::fromLatin1(cue));
    return box;
}

} // namespace tvr
