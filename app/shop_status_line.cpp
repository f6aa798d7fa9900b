#include "app/shop_status_line.h"

#include "app/transfer_texts.h"

ShopStatusLine::ShopStatusLine(QWidget* parent, QRect geometry) : QLabel(parent) {
    setObjectName(QStringLiteral("ShopStatusLine"));
    // The server's words: shown as written, never as markup.
    setTextFormat(Qt::PlainText);
    setGeometry(geometry);
}

void ShopStatusLine::Show(std::optional<JournalFault> away, const QString& shop) {
    QString shown;
    if (away) {
        // The server's reason, which may run over lines, is in the tip: the line tells
        // what the operator needs, that uploads go on.
        away->reason = away->reason.simplified();
        said_ = JournalFaultText(*away);
        away->reason.clear();
        shown = JournalFaultText(*away);
    } else {
        said_ = shown = ShopJournalBackText(shop);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText,
                     away ? QColor(Qt::red)
                          : parentWidget()->palette().color(QPalette::WindowText));
    setPalette(colours);
    setText(fontMetrics().elidedText(shown, Qt::ElideRight, width()));
    setToolTip(said_);
}
