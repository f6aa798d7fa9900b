#pragma once
// What the card session needs of the operator's window: a modal box, the
// progress text, a pass of the event loop between the lines of an upload,
// and word that a list it shows has changed.
#include <QString>

class OperatorPort {
  public:
    virtual ~OperatorPort() = default;
    // A modal box with the text and one OK button; returns once it is closed.
    virtual void ShowMessage(const QString& text) = 0;
    // The progress line of an upload; empty between uploads.
    virtual void ShowProgress(const QString& text) = 0;
    // Lets the window handle its waiting messages (repaint, input) once.
    virtual void HandleEvents() = 0;
    // Whether the operator has asked to close the window meanwhile.
    virtual bool CloseRequested() const = 0;
    // The card list was emptied for a new listing.
    virtual void CardListCleared() = 0;
    // Files of the source folder were added or removed.
    virtual void SourceFilesChanged() = 0;
};
