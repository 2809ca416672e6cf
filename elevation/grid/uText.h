#pragma once

// Reading the program's small text files (the header, the colour table):
// lines of any ending, fields split at blanks, quoted fields.

#include "elevation/grid/uTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace bil {

// No real header or colour table comes near this; a longer line is cut here
// so that a huge or hostile file costs no memory.
constexpr qsizetype maxLineLength = 1 << 20;

// Calls line(bytes) for each line of the open file; lines end at CR, LF or
// CR LF. Throws bil::Error naming the file when a read fails.
void forEachLine(QFile &file, const std::function<void(QByteArrayView)> &line);

// Splits a line at runs of codes 1..32; a field that opens with a double
// quote runs to the closing one, a doubled quote inside standing for one.
std::vector<QByteArray> splitFields(QByteArrayView line);

// A decimal number, as written in any locale-free text file: optional sign,
// digits, fraction and exponent, or "nan"/"inf"; nothing may follow.
std::optional<double> parseNumber(QByteArrayView text);

// The integer parse shared by the header and the colour table: optional
// leading spaces, optional sign, then decimal digits, or hexadecimal ones
// after "$", "x" or "0x". Anything else, or a value outside 32 bits, gives 0.
int32_t strToInt(QByteArrayView text);

// A height in metres as texts give it: the shortest decimal that reads back
// as exactly that number ("100", "1234.5", "0.1").
QString heightText(double metres);

} // namespace bil
