/*
 * Turns outside text into plain display text, escaped line by line, and makes labels plain with
 * link handling off; menu text also gets its ampersands doubled.
 */
#include "ui/shared/plain_text.h"

#include <QLabel>
#include <QStringList>

#include "model/display_text.h"

namespace kalmor {

QString ShownText(const QString& text) {
    if (!NeedsEscapeForDisplay(text)) return text;
    // Escaped per line so each newline stays a real line break in the label.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = EscapedForDisplay(line);
    return lines.join(QLatin1Char('\n'));
}

void MakePlain(QLabel& label) {
    label.setTextFormat(Qt::PlainText);
    label.setOpenExternalLinks(false);
    label.setTextInteractionFlags(label.textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                  ~Qt::LinksAccessibleByKeyboard);
}

void SetPlainText(QLabel& label, const QString& text) {
    MakePlain(label);
    label.setText(ShownText(text));
}

QString MenuText(const QString& text) {
    QString shown = EscapedForDisplay(text);
    // A single '&' in a menu entry marks an accelerator; '&&' shows one ampersand.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return shown;
}

}  // namespace kalmor
