#include "rtf_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cctype>
#include <vector>

namespace kx::ui {

namespace {

struct GroupState {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool skip = false;
  int unicodeSkip = 1;
};

// Destinations whose content is not text to show. A group where one of these words appears is
// dropped up to its closing brace, nested groups included, because a pushed state copies skip.
const char* const kSkippedDestinations[] = {"fonttbl", "colortbl", "stylesheet", "info",      "pict",
                                            "header",  "footer",   "object",     "themedata", "generator"};

bool isSkippedDestination(const QByteArray& word) {
  for (const char* d : kSkippedDestinations) {
    if (word == d) return true;
  }
  return false;
}

}  // namespace

// Returns false before touching the document when the trimmed bytes don't start with {\rtf.
// Otherwise it clears the document and returns true, whatever follows.
bool readRtf(const QByteArray& rtf, QTextDocument& document) {
  if (!rtf.trimmed().startsWith("{\\rtf")) return false;
  document.clear();
  QTextCursor cursor(&document);
  // The bottom entry holds the defaults and is never popped, so an unbalanced '}' can't empty the
  // stack.
  std::vector<GroupState> stack{GroupState{}};
  int pendingSkip = 0;  // characters to drop after a \u
  // Inserts with the top group's formats, or inserts nothing inside a skipped group. Each call
  // sets all three formats, so nothing carries over from an earlier insertion.
  auto put = [&](const QString& text) {
    if (stack.back().skip || text.isEmpty()) return;
    QTextCharFormat f;
    f.setFontWeight(stack.back().bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(stack.back().italic);
    f.setFontUnderline(stack.back().underline);
    cursor.insertText(text, f);
  };
  const int n = rtf.size();
  for (int i = 0; i < n; ++i) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      // {\* marks an optional destination, so the whole group is skipped whatever word follows.
      if (i + 2 < n && rtf[i + 1] == '\\' && rtf[i + 2] == '*') stack.back().skip = true;
      continue;
    }
    if (c == '}') {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    // Raw line breaks are layout in RTF, not text. Paragraphs come only from \par and \line.
    if (c == '\r' || c == '\n') continue;
    if (c != '\\') {
      if (pendingSkip > 0) {
        --pendingSkip;
        continue;
      }
      // Each byte is taken as Latin-1.
      put(QString(QChar::fromLatin1(c)));
      continue;
    }
    // A control symbol or word.
    if (i + 1 >= n) break;
    const char next = rtf[i + 1];
    if (next == '\\' || next == '{' || next == '}') {
      put(QString(QChar::fromLatin1(next)));
      ++i;
      continue;
    }
    // \'hh holds two hex digits giving a Latin-1 code, for example \'e9 gives 0xE9. When a
    // fallback is pending, the character is dropped instead. i += 3 plus the loop's ++i steps over
    // all four bytes.
    if (next == '\'') {
      if (i + 3 < n) {
        bool ok = false;
        const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
        if (ok && pendingSkip == 0) put(QString(QChar::fromLatin1(static_cast<char>(code))));
        if (pendingSkip > 0) --pendingSkip;
      }
      i += 3;
      continue;
    }
    if (next == '~') {
      put(QString(QChar(0xA0)));
      ++i;
      continue;
    }
    if (next == '*') {
      ++i;
      continue;
    }
    // Reads a control word: letters, then an optional signed number, then one space that belongs
    // to the word. For "\b0 x", word is "b", digits is "0", and i stops on the space so that the
    // loop resumes at 'x'.
    int j = i + 1;
    QByteArray word;
    while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j]))) word += rtf[j++];
    QByteArray digits;
    if (j < n && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
      digits += rtf[j++];
      while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j]))) digits += rtf[j++];
    }
    if (j < n && rtf[j] == ' ') ++j;
    i = j - 1;
    // With no letters there is no word to act on. Any sign, digits or space read after the
    // backslash are dropped with it.
    if (word.isEmpty()) continue;
    const bool hasParam = !digits.isEmpty();
    const int param = digits.toInt();
    GroupState& g = stack.back();
    if (word == "par" || word == "line") {
      // \par and \line both start a new block. Inside a skipped group they add nothing.
      if (!g.skip) cursor.insertBlock();
    } else if (word == "tab") {
      put("\t");
    } else if (word == "b") {
      g.bold = !hasParam || param != 0;
    } else if (word == "i") {
      g.italic = !hasParam || param != 0;
    } else if (word == "ul") {
      g.underline = !hasParam || param != 0;
    } else if (word == "ulnone") {
      g.underline = false;
    } else if (word == "plain") {
      g.bold = g.italic = g.underline = false;
    } else if (word == "uc") {
      g.unicodeSkip = param;
    } else if (word == "u") {
      put(QString(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param))));
      pendingSkip = g.unicodeSkip;
    } else if (isSkippedDestination(word)) {
      g.skip = true;
    }
  }
  return true;
}

QByteArray writeRtf(const QTextDocument& document) {
  QByteArray out =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Microsoft Sans Serif;}}"
      "{\\colortbl ;\\red0\\green0\\blue160;}\n\\uc1\\pard\\cf1\\f0\\fs20 ";
  bool first = true;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (!first) out += "\\par\n";
    first = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat f = fragment.charFormat();
      const bool bold = f.fontWeight() >= QFont::Bold;
      QByteArray open, close;
      // Each fragment turns its own formats on and off again, so no format leaks into the next
      // fragment.
      if (bold) open += "\\b", close += "\\b0";
      if (f.fontItalic()) open += "\\i", close += "\\i0";
      if (f.fontUnderline()) open += "\\ul", close += "\\ulnone";
      if (!open.isEmpty()) out += open + " ";
      for (const QChar ch : fragment.text()) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
          out += '\\';
          out += static_cast<char>(u);
        } else if (u == '\t') {
          out += "\\tab ";
        } else if (u == 0x2028 || u == 0x2029) {
          out += "\\par\n";
        } else if (u < 0x80) {
          out += static_cast<char>(u);
        } else {
          out += "\\u" + QByteArray::number(static_cast<short>(u)) + "?";
        }
      }
      if (!close.isEmpty()) out += close + " ";
    }
  }
  out += "\n}\n";
  return out;
}

}  // namespace kx::ui
