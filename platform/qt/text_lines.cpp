#include "platform/qt/text_lines.h"

#include <QStringList>

#include <algorithm>

namespace pg::qtview {
namespace {

// Breaks one paragraph (no line breaks inside) into 'lines'.
void BreakParagraph(const QString& text, int width,
                    const std::function<int(const QString&)>& measure,
                    std::vector<QString>& lines) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    do {
        // What is left fits as a whole (a status line's text, as a rule): one measure, where
        // the search below measures every longer run from 'start' in turn.
        if (measure(text.mid(start)) <= width) {
            lines.push_back(text.mid(start));
            return;
        }
        // The longest run from 'start' that fits, and the last blank in it.
        qsizetype end = start;
        qsizetype blank = -1;
        while (end < n && measure(text.mid(start, end - start + 1)) <= width) {
            if (text[end] == u' ' && end > start) blank = end;
            ++end;
        }
        if (end == n) {
            lines.push_back(text.mid(start));
            return;
        }
        qsizetype cut;
        if (text[end] == u' ')
            cut = end;  // the line is full just before a blank
        else if (blank > start)
            cut = blank;  // the word that does not fit goes on the next line
        else
            cut = std::max(end, start + 1);  // a word longer than the line: broken where full
        qsizetype last = cut;
        while (last > start && text[last - 1] == u' ') --last;
        lines.push_back(text.mid(start, last - start));
        start = cut;
        while (start < n && text[start] == u' ') ++start;
    } while (start < n);
}

}  // namespace

std::vector<QString> BreakLines(const QString& text, int width,
                                const std::function<int(const QString&)>& measure) {
    std::vector<QString> lines;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& paragraph : normal.split(u'\n')) {
        if (paragraph.isEmpty() || width <= 0) {
            lines.push_back(paragraph);
            continue;
        }
        BreakParagraph(paragraph, width, measure, lines);
    }
    return lines;
}

}  // namespace pg::qtview
