#pragma once
// The windows' controls as tests reach them: by their designer names, which
// every control keeps as its object name.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtGlobal>

#include "app/mask_edit_ui.h"
#include "app/popup_list_box.h"

template <class Control> Control* Find(const QObject& window, const char* designerName) {
    auto* control = window.findChild<Control*>(QString::fromLatin1(designerName));
    if (!control)
        qFatal("no control named %s", designerName);
    return control;
}
