// The source folder: choosing it, listing its cut-list files, deleting them.
#include "app/dialogs.h"
#include "app/form1.h"
#include "app/popup_list_box.h"
#include "transfer/source_folder.h"

#include <QDir>
#include <QFile>
#include <QLabel>

QString TForm1::SourceFolder() const {
    return Label1->text();
}

void TForm1::BitBtn1Click() {
    const QString current = SourceFolder();
    const QString proposal = !current.isEmpty() && QDir(current).exists() ? current : QString();
    const auto chosen = CurrentDialogs().ChooseFolder(
        this, QStringLiteral("Выбор каталога файлов для конвертации"), proposal);
    if (!chosen)
        return;
    Label1->setText(*chosen);
    SaveSettings();
    FillSourceList();
}

void TForm1::FillSourceList() {
    ListBox1->clear();
    ListBox1->addItems(FindFolderEntries(SourceFolder(), QStringLiteral("txt")));
}

void TForm1::N5Click() {
    const int selected = ListBox1->SelectedIndex();
    if (selected >= 0 && !SourceFolder().isEmpty())
        QFile::remove(JoinSourcePath(SourceFolder(), ListBox1->item(selected)->text()));
    FillSourceList();
}

void TForm1::ListBox1DblClick() {
    setWindowTitle(QStringLiteral("grgergerg"));
    FillSourceList();
}
