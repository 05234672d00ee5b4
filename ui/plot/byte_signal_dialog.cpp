#include "ui/plot/byte_signal_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <limits>
#include <stdexcept>

namespace tvr {

PlotSignal plot_signal(const ByteSignal& signal)
{
    const BitField field(signal.layout); // throws for a layout that is no signal
    PlotSignal out;
    out.name = signal.name.toStdString();
    out.unit = signal.unit.toStdString();
    out.bus = signal.bus;
    out.definition = signal.id | (signal.extended ? 0x80000000u : 0u);
    out.value = [field](const Frame& frame) -> std::optional<double> {
        if (!field.fits(frame.length) || (frame.flags & RTR))
            return std::nullopt;
        return field.physical(field.bits(frame.data));
    };
    return out;
}

ByteSignalDialog::ByteSignalDialog(const ByteSignal& initial, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Plot bytes"));
    id_box = new QLineEdit(QString::number(initial.id, 16).toUpper(), this);
    id_box->setObjectName(QStringLiteral("byte_signal_id"));
    id_box->setPlaceholderText(tr("hex, e.g. 1A0 or 18FF0001x"));
    if (initial.extended)
        id_box->setText(id_box->text() + 'x');
    bus_box = new QComboBox(this);
    bus_box->addItems(
        {tr("All buses"), QStringLiteral("CAN0"), QStringLiteral("CAN1"), QStringLiteral("CAN2")});
    bus_box->setCurrentIndex(initial.bus ? *initial.bus + 1 : 0);
    start_box = new QSpinBox(this);
    start_box->setRange(0, 511);
    start_box->setValue(initial.layout.start_bit);
    length_box = new QSpinBox(this);
    length_box->setRange(1, 64);
    length_box->setValue(initial.layout.length);
    order_box = new QComboBox(this);
    order_box->addItems({tr("Intel (little endian, start bit is the LSB)"),
                         tr("Motorola (big endian, start bit is the MSB)")});
    order_box->setCurrentIndex(initial.layout.order == ByteOrder::Motorola ? 1 : 0);
    type_box = new QComboBox(this);
    type_box->addItems({tr("Unsigned"), tr("Signed"), tr("Float (32 bits)"), tr("Double (64 bits)")});
    type_box->setCurrentIndex(static_cast<int>(initial.layout.type));
    factor_box = new QDoubleSpinBox(this);
    factor_box->setDecimals(9);
    factor_box->setRange(-1e12, 1e12);
    factor_box->setValue(initial.layout.factor);
    offset_box = new QDoubleSpinBox(this);
    offset_box->setDecimals(9);
    offset_box->setRange(-1e12, 1e12);
    offset_box->setValue(initial.layout.offset);
    name_box = new QLineEdit(initial.name, this);
    unit_box = new QLineEdit(initial.unit, this);
    error_label = new QLabel(this);
    error_label->setStyleSheet(QStringLiteral("color: #b00000"));

    auto* form = new QFormLayout;
    form->addRow(tr("Identifier"), id_box);
    form->addRow(tr("Bus"), bus_box);
    form->addRow(tr("Start bit"), start_box);
    form->addRow(tr("Length (bits)"), length_box);
    form->addRow(tr("Byte order"), order_box);
    form->addRow(tr("Value type"), type_box);
    form->addRow(tr("Factor"), factor_box);
    form->addRow(tr("Offset"), offset_box);
    form->addRow(tr("Name"), name_box);
    form->addRow(tr("Unit"), unit_box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Plot"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(error_label);
    layout->addWidget(buttons);

    // Floats have a fixed length.
    connect(type_box, &QComboBox::currentIndexChanged, this, [this](int type) {
        if (type == 2)
            length_box->setValue(32);
        else if (type == 3)
            length_box->setValue(64);
        check();
    });
    for (QLineEdit* box : {id_box, name_box})
        connect(box, &QLineEdit::textChanged, this, &ByteSignalDialog::check);
    for (QSpinBox* box : {start_box, length_box})
        connect(box, &QSpinBox::valueChanged, this, &ByteSignalDialog::check);
    connect(order_box, &QComboBox::currentIndexChanged, this, &ByteSignalDialog::check);
    check();
}

std::optional<ByteSignal> ByteSignalDialog::value() const
{
    QString error;
    return read(error);
}

std::optional<ByteSignal> ByteSignalDialog::read(QString& error) const
{
    ByteSignal s;
    QString id = id_box->text().trimmed();
    if (id.endsWith('x', Qt::CaseInsensitive)) {
        s.extended = true;
        id.chop(1);
    }
    bool ok = false;
    const uint number = id.toUInt(&ok, 16);
    if (!ok || number > (s.extended ? 0x1FFFFFFFu : 0x7FFu)) {
        error = tr("Identifier: hexadecimal, at most 7FF (or 1FFFFFFF with x for an extended identifier)");
        return std::nullopt;
    }
    s.id = number;
    if (bus_box->currentIndex() > 0)
        s.bus = static_cast<std::uint8_t>(bus_box->currentIndex() - 1);
    s.layout.start_bit = static_cast<std::uint16_t>(start_box->value());
    s.layout.length = static_cast<std::uint8_t>(length_box->value());
    s.layout.order = order_box->currentIndex() == 1 ? ByteOrder::Motorola : ByteOrder::Intel;
    s.layout.type = static_cast<ValueType>(type_box->currentIndex());
    s.layout.factor = factor_box->value();
    s.layout.offset = offset_box->value();
    s.unit = unit_box->text();
    s.name = name_box->text().trimmed();
    if (s.name.isEmpty())
        s.name =
            QStringLiteral("%1 bits %2|%3").arg(id.toUpper()).arg(s.layout.start_bit).arg(s.layout.length);
    try {
        (void)BitField(s.layout);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    return s;
}

void ByteSignalDialog::check()
{
    QString error;
    (void)read(error);
    error_label->setText(error);
    error_label->setVisible(!error.isEmpty());
    if (auto* buttons = findChild<QDialogButtonBox*>())
        buttons->button(QDialogButtonBox::Ok)->setEnabled(error.isEmpty());
}

} // namespace tvr
