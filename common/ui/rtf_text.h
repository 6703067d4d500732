#pragma once
// A small reader and writer of rich text (RTF) for the news window: text,
// paragraphs, tabs, bold, italic and underline, special and non-ASCII
// characters. Font and colour tables, pictures and other destinations are
// skipped on reading.

#include <QString>

class QTextDocument;

namespace kx::ui {

// Fills the document; false when the text is not RTF.
bool readRtf(const QByteArray& rtf, QTextDocument& document);
// The document as RTF.
QByteArray writeRtf(const QTextDocument& document);

}  // namespace kx::ui
