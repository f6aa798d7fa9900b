/*
 * Keeps a line edit's text as a row of fixed length that is overwritten in place. The constructor
 * parses the mask into digitPositions_ and empty_, which hold one entry per position and stay
 * unchanged afterwards. Key presses that edit go through Type() or Erase(), which build a whole
 * new row and hand it to Show(). What QLineEdit still edits by itself has to pass RowValidator.
 */
#include "app/mask_edit_ui.h"

#include <QKeyEvent>
#include <QValidator>

#include <algorithm>

namespace {

// ASCII digits only; QChar::isDigit() would also let in digits of other scripts.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Refuses every change the line edit would make on its own (cut, paste,
// undo, word deletion, drops) that does not leave the row of positions whole.
class RowValidator : public QValidator {
  public:
    RowValidator(const QString& empty, const std::vector<bool>& digitPositions, QChar blank,
                 QObject* parent)
        : QValidator(parent), empty_(empty), digitPositions_(digitPositions), blank_(blank) {}

    State validate(QString& input, int&) const override {
        // The length is checked first, so that the indexing below stays in range. A row with
        // blanks is Acceptable too: the result does not tell whether the field is filled in.
        if (input.size() != empty_.size())
            return Invalid;
        for (qsizetype p = 0; p < input.size(); ++p) {
            const bool fits = digitPositions_[size_t(p)] ? input[p] == blank_ || IsDigit(input[p])
                                                         : input[p] == empty_[p];
            if (!fits)
                return Invalid;
        }
        return Acceptable;
    }

  private:
    QString empty_;
    std::vector<bool> digitPositions_;
    QChar blank_;
};

} // namespace

MaskEdit::MaskEdit(const QString& mask, QWidget* parent) : QLineEdit(parent) {
    QString fixed; // per position its fixed character, a null character for a digit position
    qsizetype i = 0;
    for (; i < mask.size() && mask[i] != u';'; ++i) {
        // The backslash makes the next character fixed, even a 9 or a semicolon, which would
        // otherwise be a digit position or end the row.
        if (mask[i] == u'\\' && i + 1 < mask.size())
            fixed += mask[++i];
        else
            fixed += mask[i] == u'9' ? QChar() : mask[i];
    }
    // For "999\.999;1;_" this leaves "1;_", with the blank character at index 2.
    const QString options = mask.mid(i + 1); // "<keep fixed>;<blank>"
    keepFixed_ = !options.startsWith(u'0');
    if (options.size() > 2)
        blank_ = options[2];
    for (const QChar c : fixed) {
        digitPositions_.push_back(c.isNull());
        empty_ += c.isNull() ? blank_ : c;
    }
    setMaxLength(int(empty_.size()));
    setValidator(new RowValidator(empty_, digitPositions_, blank_, this));
    Show(empty_, 0);
}

void MaskEdit::SetText(const QString& text) {
    QString shown = empty_;
    const int size = int(empty_.size());
    qsizetype from = 0; // where the next piece of `text` begins
    for (int p = 0; p < size;) {
        if (!IsDigitPosition(p)) {
            ++p;
            continue;
        }
        int end = p;
        while (end < size && IsDigitPosition(end))
            ++end;
        // Without the separator the piece runs to the end of the text, and the later stretches
        // stay blank.
        qsizetype stop = end < size ? text.indexOf(empty_[end], from) : -1;
        if (stop < 0)
            stop = text.size();
        for (int k = 0; k < end - p && from + k < stop; ++k) {
            if (IsDigit(text[from + k]))
                shown[p + k] = text[from + k];
        }
        from = std::min(stop + 1, text.size());
        p = end;
    }
    Show(shown, 0);
}

QString MaskEdit::Text() const {
    const QString shown = text();
    QString result;
    for (int p = 0; p < int(shown.size()); ++p) {
        if (IsDigitPosition(p))
            result += shown[p] == blank_ ? QChar(u' ') : shown[p];
        else if (keepFixed_)
            result += shown[p];
    }
    if (!keepFixed_) {
        // Blanks between digits stay: "8_0__" reads "8 0", while "80___" reads "80".
        while (result.endsWith(u' '))
            result.chop(1);
    }
    return result;
}

void MaskEdit::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const QString typed = event->text();
    if (event->key() == Qt::Key_Backspace && plain) {
        Erase(true);
    } else if (event->matches(QKeySequence::Delete)) {
        Erase(false);
    } else if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            copy();
            Erase(false); // the selection is blanked, as by Delete
        }
    } else if (typed.size() == 1 && typed[0].isPrint() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        Type(typed[0]); // characters no position takes are swallowed
    } else {
        QLineEdit::keyPressEvent(event); // caret movement, selection, copy, Enter, Escape
        return;
    }
    event->accept();
}

QString MaskEdit::Blanked(int from, int to) const {
    QString shown = text();
    for (int p = from; p < to; ++p) {
        if (IsDigitPosition(p))
            shown[p] = blank_;
    }
    return shown;
}

void MaskEdit::Type(QChar c) {
    const int size = int(empty_.size());
    const int from = hasSelectedText() ? selectionStart() : cursorPosition();
    const bool digit = IsDigit(c);
    // A digit goes to the next digit position; a fixed character moves the
    // caret past its next occurrence, leaving the positions passed as they are.
    const auto takes = [&](int p) {
        // empty_ holds the blank character at digit positions; without the second test, typing
        // that character would match there as if it were fixed.
        return digit ? IsDigitPosition(p) : empty_[p] == c && !IsDigitPosition(p);
    };
    int at = from;
    while (at < size && !takes(at))
        ++at;
    if (at == size)
        return;
    if (!digit) {
        setCursorPosition(at + 1);
        return;
    }
    // The selection is blanked before the digit is written, or the blanking could wipe that digit
    // again.
    QString shown = hasSelectedText() ? Blanked(from, selectionEnd()) : text();
    shown[at] = c;
    Show(shown, at + 1);
}

void MaskEdit::Erase(bool backward) {
    if (hasSelectedText()) {
        const int start = selectionStart();
        Show(Blanked(start, selectionEnd()), start);
        return;
    }
    const int size = int(empty_.size());
    const int caret = cursorPosition();
    const int step = backward ? -1 : 1;
    // From caret 4 in "10_.0__", Backspace skips the dot, blanks position 2 and puts the caret
    // there; Delete from caret 3 blanks position 4 and leaves the caret at 3.
    int at = backward ? caret - 1 : caret;
    while (at >= 0 && at < size && !IsDigitPosition(at))
        at += step;
    if (at >= 0 && at < size)
        Show(Blanked(at, at + 1), backward ? at : caret);
}

void MaskEdit::Show(const QString& shown, int caret) {
    QLineEdit::setText(shown);
    // setText() moves the caret to the end, so it is placed afterwards.
    setCursorPosition(caret);
}
