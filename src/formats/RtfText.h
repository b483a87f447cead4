#pragma once

#include <QByteArray>
#include <QString>

// The readable text of a rich-text (RTF) document: paragraphs and tabs kept,
// formatting and embedded objects left out. Text that is not RTF is returned as it is.
namespace RtfText {
QString plainText(const QByteArray &rtf);
}
