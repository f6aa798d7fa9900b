/*
 * Starts the window once against a scripted peer, then compares its start-up state with fixed
 * tables of positions, texts and flags. The test functions only read that one shared window, so
 * they do not depend on each other's order. The two table-driven tests fetch a row, look the
 * widget up by name and compare its properties; the others compare whole lists or the window
 * itself.
 */
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <map>
#include <memory>

namespace {

// Keeps the order of the actions, so one comparison checks their number and sequence as well as
// their wording.
QStringList Texts(const QList<QAction*>& actions) {
    QStringList texts;
    for (const QAction* action : actions)
        texts.append(action->text());
    return texts;
}

// Takes the getter as a member pointer, so visibility, checkability and enabled state share one
// loop; the flags stand in the same order as the actions.
QList<bool> Flags(const QList<QAction*>& actions, bool (QAction::*flag)() const) {
    QList<bool> flags;
    for (const QAction* action : actions)
        flags.append((action->*flag)());
    return flags;
}

// Push buttons and check boxes both go through the QAbstractButton cast. A widget that is neither
// button nor label gives a null string, which compares equal to the "" in the list rows.
QString TextOf(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return QString();
}

} // namespace

// The window as the operator first sees it: started against a controller
// that answers nothing, so no reply has changed anything yet.
class TestMainWindow : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs the private slots by itself: initTestCase first, cleanupTestCase last, and a
    // _data slot before the test of the same name. A helper must therefore stay out of this
    // section.
    void initTestCase();
    void cleanupTestCase();
    void controls_data();
    void controls();
    void labels_data();
    void labels();
    void tabOrder();
    void frame();
    void menus();

  private:
    QWidget* Control(const QString& name) const;

    std::unique_ptr<ScriptedPeer> peer_;
    std::unique_ptr<FormFixture> fixture_;
    // Not owned: it points to the window that the fixture's Start() returned.
    MainWindow* form_ = nullptr;
};

// The peer comes first because the fixture needs its port. A failed check here keeps the test
// functions from running, so they use form_ without testing it.
void TestMainWindow::initTestCase() {
    peer_ = std::make_unique<ScriptedPeer>();
    fixture_ = std::make_unique<FormFixture>(peer_->Port());
    form_ = &fixture_->Start();
    QVERIFY(peer_->WaitFor("{GN}"));
    QTest::qWait(100);
}

// Reverse order of creation: the fixture goes while its peer still exists.
void TestMainWindow::cleanupTestCase() {
    fixture_.reset();
    peer_.reset();
}

// The map is rebuilt on each call, so every control is looked up whichever name is asked for. A
// name outside the map makes at() throw std::out_of_range.
QWidget* TestMainWindow::Control(const QString& name) const {
    const std::map<QString, QWidget*> controls = {
        {"Button1", Find<QPushButton>(*form_, "Button1")},
        {"BitBtn1", Find<QPushButton>(*form_, "BitBtn1")},
        {"ListBox1", Find<PopupListBox>(*form_, "ListBox1")},
        {"ListBox2", Find<PopupListBox>(*form_, "ListBox2")},
        {"CheckBox1", Find<QCheckBox>(*form_, "CheckBox1")},
        {"CheckBox2", Find<QCheckBox>(*form_, "CheckBox2")},
        {"Button2", Find<QPushButton>(*form_, "Button2")},
        {"Button3", Find<QPushButton>(*form_, "Button3")},
        {"Label2", Find<QLabel>(*form_, "Label2")},
        {"Label3", Find<QLabel>(*form_, "Label3")},
        {"Label4", Find<QLabel>(*form_, "Label4")}};
    return controls.at(name);
}

void TestMainWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // in the client area
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // QRect takes x, y, width, height: this button spans x from 280 to 448, between ListBox1,
    // which ends at 264, and ListBox2, which starts at 464.
    QTest::newRow("Button1") << "Button1" << QRect(280, 166, 169, 105) << "загрузить все файлы"
                             << false;
    QTest::newRow("BitBtn1") << "BitBtn1" << QRect(24, 16, 241, 57) << "Исходный каталог" << true;
    QTest::newRow("ListBox1") << "ListBox1" << QRect(24, 118, 241, 313) << "" << true;
    QTest::newRow("ListBox2") << "ListBox2" << QRect(464, 118, 241, 313) << "" << false;
    QTest::newRow("CheckBox1") << "CheckBox1" << QRect(48, 94, 209, 17)
                               << "удалить файлы после загрузки" << true;
    QTest::newRow("CheckBox2") << "CheckBox2" << QRect(460, 94, 249, 17)
                               << "удалить файлы  с карты памяти до загрузки" << false;
    QTest::newRow("Button2") << "Button2" << QRect(464, 17, 241, 57) << "Удалить всё файлы "
                             << false;
    QTest::newRow("Button3") << "Button3" << QRect(368, 120, 75, 25) << "Обновить" << true;
}

void TestMainWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    QWidget* control = Control(name);
    // Geometry is relative to the parent, so the expected positions only mean client-area
    // coordinates once the parent is known to be the central widget.
    QCOMPARE(control->parentWidget(), form_->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(TextOf(control), text);
    QCOMPARE(control->isEnabled(), enabled);
    QVERIFY(control->isVisible());
    // Both boxes start checked, including CheckBox2, which is disabled.
    if (auto* box = qobject_cast<QCheckBox*>(control))
        QVERIFY(box->isChecked());
    if (auto* list = qobject_cast<QListWidget*>(control))
        QCOMPARE(list->count(), 0);
}

void TestMainWindow::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<bool>("shown");

    QTest::newRow("Label2") << "Label2" << QPoint(464, 80) << true;
    QTest::newRow("Label3: progress") << "Label3" << QPoint(272, 288) << true;
    QTest::newRow("Label4: free space") << "Label4" << QPoint(272, 416) << true;
}

void TestMainWindow::labels() {
    QFETCH(QString, name);
    QFETCH(QPoint, topLeft);
    QFETCH(bool, shown);

    QWidget* label = Control(name);
    QCOMPARE(label->parentWidget(), form_->centralWidget());
    // Only the corner is compared; a label's size is left open.
    QCOMPARE(label->pos(), topLeft);
    QCOMPARE(label->isVisible(), shown);
    // The labels are visible yet blank.
    QCOMPARE(TextOf(label), QString());
}

// The focus chain is a ring that also holds widgets outside the expected list; those are stepped
// over. The walk starts at Button1 and ends after eight matches, or after 100 steps so that it
// cannot go round forever. If CheckBox1 came before ListBox2, the lists would differ at index 3.
void TestMainWindow::tabOrder() {
    const QStringList expected = {"Button1",   "BitBtn1",   "ListBox1", "ListBox2",
                                  "CheckBox1", "CheckBox2", "Button2",  "Button3"};
    std::map<QWidget*, QString> names;
    for (const QString& name : expected)
        names[Control(name)] = name;

    QStringList order;
    QWidget* widget = Find<QPushButton>(*form_, "Button1");
    for (int step = 0; step < 100 && order.size() < expected.size(); ++step) {
        if (names.count(widget))
            order.append(names[widget]);
        widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestMainWindow::frame() {
    QCOMPARE(form_->windowTitle(), QString("Загрузка на карту  памяти рольганга"));
    QCOMPARE(form_->centralWidget()->size(), QSize(731, 450));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
}

void TestMainWindow::menus() {
    const QList<QAction*> main = form_->menuBar()->actions();
    QCOMPARE(Texts(main), (QStringList{"Настройка", "Информация", "О программе",
                                       "Загрузка этикетки", "Журнал", "Автозагрузка", "События"}));
    // Flags match the titles above by position: the fourth entry, «Загрузка этикетки», is the
    // hidden one.
    QCOMPARE(Flags(main, &QAction::isVisible),
             (QList<bool>{true, true, true, false, true, true, true}));
    // Only «Автозагрузка» is switched on and off; off where no katrel.ini says otherwise.
    QCOMPARE(Flags(main, &QAction::isCheckable),
             (QList<bool>{false, false, false, false, false, true, false}));
    QVERIFY(!Find<QAction>(*form_, "AutoUploadEntry")->isChecked());

    // Compares pointers, so the list must hold this very menu, not one with equal entries.
    QCOMPARE(Find<PopupListBox>(*form_, "ListBox2")->PopupMenu(),
             Find<QMenu>(*form_, "PopupMenu1"));
    QCOMPARE(Texts(Find<QMenu>(*form_, "PopupMenu1")->actions()),
             (QStringList{"Обновить", "Удалить"}));
    // Both entries are enabled although ListBox2 itself starts disabled.
    QCOMPARE(Flags(Find<QMenu>(*form_, "PopupMenu1")->actions(), &QAction::isEnabled),
             (QList<bool>{true, true}));

    QCOMPARE(Find<PopupListBox>(*form_, "ListBox1")->PopupMenu(),
             Find<QMenu>(*form_, "PopupMenu2"));
    QCOMPARE(Texts(Find<QMenu>(*form_, "PopupMenu2")->actions()),
             (QStringList{"Загрузить", "Удалить"}));
    // Here «Загрузить» starts disabled and «Удалить» enabled.
    QCOMPARE(Flags(Find<QMenu>(*form_, "PopupMenu2")->actions(), &QAction::isEnabled),
             (QList<bool>{false, true}));
}

// Supplies main() with the application object that widgets need. The .moc include follows because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
