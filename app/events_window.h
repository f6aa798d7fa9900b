#pragma once
// The automatic upload's events: time, file, card name, what happened and
// why, the newest at the bottom, the last MaxEvents kept. Nothing automatic
// upload does asks the operator anything: what the window would say in a box
// during a manual upload is told here.
#include "app/auto_upload_texts.h"

#include <QTreeWidget>

class EventsWindow : public QTreeWidget {
    Q_OBJECT

  public:
    static constexpr int MaxEvents = 1000;

    EventsWindow();

    void Add(const EventTexts& texts);

    // Shows the window and brings it to the front; the first time centred
    // over `owner`, later wherever it was left.
    void ShowOver(const QWidget* owner);

  private:
    bool placed_ = false;
};
