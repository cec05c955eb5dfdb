#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ScriptedPrompter.h"
#include "app/TFormAbaut.h"
#include "app/TFormWarning.h"

using namespace dravonel;

// The overwrite window and the About window.
class SmallWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void overwriteWindowLayout() {
    TFormWarning w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Dravonel v5.0"));
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(w.size(), QSize(254, 160));
    QCOMPARE(w.Label1->text(), QStringLiteral("\nФайл с таким именем существует!\n\nЗаменить?"));
    QCOMPARE(w.CheckBoxWarning->text(), QStringLiteral("Больше не спрашивать до конца процесса"));
    QCOMPARE(w.FlatButtonYes->geometry(), QRect(32, 128, 65, 25));
    QCOMPARE(w.FlatButtonNo->geometry(), QRect(152, 128, 65, 25));
  }

  // Each button sets the answer and the box's tick, whatever the answer was before.
  void overwriteWindowAnswers_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << 0 << false << true;
    QTest::newRow("no after yes") << 1 << false << false;
    QTest::newRow("yes, don't ask again") << 0 << true << true;
    QTest::newRow("no, don't ask again") << 1 << true << false;
  }
  void overwriteWindowAnswers() {
    QFETCH(int, before);
    QFETCH(bool, tick);
    QFETCH(bool, yes);
    TFormWarning w;
    OverwriteState state;
    state.OverwriteAnswer = before;
    w.ShowFor(state);
    QVERIFY(!w.CheckBoxWarning->isChecked());
    if (tick) QTest::mouseClick(w.CheckBoxWarning, Qt::LeftButton, {}, QPoint(6, w.CheckBoxWarning->height() / 2));
    QCOMPARE(w.CheckBoxWarning->isChecked(), tick);
    QTest::mouseClick(yes ? w.FlatButtonYes : w.FlatButtonNo, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(state.OverwriteAnswer, yes ? 1 : 0);
    QCOMPARE(state.CheckBoxWarning, tick);
  }

  // Only the two buttons leave it: Escape and a close request do nothing.
  void overwriteWindowCannotBeClosedOtherwise() {
    TFormWarning w;
    OverwriteState state;
    state.OverwriteAnswer = 1;
    w.ShowFor(state);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(state.OverwriteAnswer, 1);
    w.FlatButtonNo->click();
    QVERIFY(!w.isVisible());
  }

  // Its box shows the run's state when it opens: a ticked box from before stays ticked.
  void overwriteWindowShowsTheStateItIsGiven() {
    TFormWarning w;
    OverwriteState state;
    state.CheckBoxWarning = true;
    w.ShowFor(state);
    QVERIFY(w.CheckBoxWarning->isChecked());
    w.FlatButtonYes->click();
    QVERIFY(state.CheckBoxWarning);
  }

  void aboutWindowAndLinks() {
    testing::ScriptedPrompter prompter;
    TFormAbaut about(prompter);
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(213, 125));
    QCOMPARE(about.Label1->text(), QStringLiteral("Dravonel v5.0"));
    QVERIFY(about.Label2->text().startsWith(QStringLiteral("Автор программы: ")));
    QVERIFY(about.Label3->text().startsWith(QStringLiteral("email: ")));
    QVERIFY(about.Label4->text().startsWith(QStringLiteral("Сайт программы: ")));
    QCOMPARE(about.Label3->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(about.BitBtnCloseAbaut->text(), QStringLiteral("Закрыть"));
    about.show();
    for (QLabel* label : {about.Label1, about.Label2, about.Label3, about.Label4}) {
      QVERIFY2(label->sizeHint().width() <= about.width(), qPrintable(label->text()));
    }

    const QString address = about.Label3->text().mid(7);
    prompter.ExpectOpenUrl(QStringLiteral("mailto:") + address + QStringLiteral("?subject=Dravonel v4.4"));
    QTest::mouseClick(about.Label3, Qt::LeftButton);
    prompter.ExpectOpenUrl(QStringLiteral("https://") + about.Label4->text().mid(16));
    QTest::mouseClick(about.Label4, Qt::LeftButton);
    QTest::mouseClick(about.Label2, Qt::LeftButton);  // not a link

    QTest::mouseClick(about.BitBtnCloseAbaut, Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QVERIFY2(prompter.Failures().isEmpty(), qPrintable(prompter.Failures().join('\n')));
  }
};

QTEST_MAIN(SmallWindowsTest)
#include "SmallWindowsTest.moc"
