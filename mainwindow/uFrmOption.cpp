/*
 * A modal dialog that shows a proposed raw grid layout and lets the user change it. layoutFor
 * loads the four controls, runs the dialog and reads the controls back on OK. Execute wraps that
 * for the global BIL layout variables.
 */
#include "mainwindow/uFrmOption.h"

#include "elevation/uFMXBILUtils.h"
#include "ui_uFrmOption.h"

#include <algorithm>
#include <climits>

TFrmOption::TFrmOption(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::TFrmOption>())
{
    ui->setupUi(this);
    // Fixed at the size the form was designed at, so the dialog cannot be resized.
    setFixedSize(size());
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmOption::~TFrmOption() = default;

std::optional<bil::GridLayout> TFrmOption::layoutFor(const bil::GridLayout &proposed)
{
    ui->ComboBox1->setCurrentIndex(proposed.bigEndian ? 1 : 0);
    // The width and height are 64-bit here but the spin boxes hold int, so larger values are
    // clamped to INT_MAX before they are shown.
    ui->SpinBox1->setValue(int(std::min<int64_t>(proposed.width, INT_MAX)));
    ui->SpinBox2->setValue(int(std::min<int64_t>(proposed.height, INT_MAX)));
    ui->SpinBox3->setValue(proposed.noData);
    ui->ComboBox1->setFocus();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return bil::GridLayout{ui->ComboBox1->currentIndex() == 1, ui->SpinBox1->value(),
                           ui->SpinBox2->value(), ui->SpinBox3->value()};
}

void TFrmOption::Execute()
{
    const std::optional<bil::GridLayout> answer =
        layoutFor({BILBigEndian, BILWidth, BILHeight, BILNoData});
    // Besides the width of -1, a cancel also resets the height to 0, the byte order to
    // little-endian and the no-data value to bil::heightLowest.
    BILBigEndian = answer && answer->bigEndian;
    BILWidth = answer ? int32_t(answer->width) : -1;
    BILHeight = answer ? int32_t(answer->height) : 0;
    BILNoData = answer ? answer->noData : bil::heightLowest;
}
