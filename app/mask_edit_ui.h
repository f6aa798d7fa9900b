#pragma once
// A masked edit: a fixed row of positions, each either a digit position that
// takes one digit or stays blank, or a fixed character. Typing overwrites,
// deleting blanks, and the row never changes its length.
//
// Masks read "<positions>;<keep fixed characters>;<blank character>": in the
// positions "9" is a digit position, "\x" the fixed character x and any other
// character fixed as well; "1" keeps the fixed characters in Text(), "0"
// leaves them out. Example: "999\.999\.999\.999;1;_".
#include <QLineEdit>

#include <vector>

class MaskEdit : public QLineEdit {
    Q_OBJECT

  public:
    MaskEdit(const QString& mask, QWidget* parent);

    // Each stretch of digit positions takes the next piece of `text` up to
    // the fixed character that follows the stretch, left-aligned and cut to
    // the stretch; whatever is not a digit stays blank.
    void SetText(const QString& text);
    // Blank positions read as spaces. With the fixed characters kept, every
    // position is read; without them the blanks at the end are left off.
    QString Text() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool IsDigitPosition(int position) const { return digitPositions_[size_t(position)]; }
    // The shown text with the digit positions from `from` up to `to` blank.
    QString Blanked(int from, int to) const;
    void Type(QChar c);
    // Blanks the selection, else the digit position before (backward) or at the caret.
    void Erase(bool backward);
    // Shows `shown` with the caret at `caret`.
    void Show(const QString& shown, int caret);

    std::vector<bool> digitPositions_;
    QString empty_; // every digit position blank
    QChar blank_ = u'_';
    bool keepFixed_ = true;
};
