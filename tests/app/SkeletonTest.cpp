#include <QtTest>

#include "ScriptedPrompter.h"
#include "app/TFormFormat.h"
#include "app/TFormLogotip.h"
#include "app/TFormName.h"
#include "app/TFormSize.h"
#include "settings/JobSettings.h"

using namespace dravonel;

// The four dialogs exist with their captions; a scripted prompter sees no prompt when they open and close.
class SkeletonTest : public QObject {
  Q_OBJECT
 private slots:
  void dialogsOpenAndClose() {
    JobSettings settings;
    testing::ScriptedPrompter prompter;
    TFormSize size(settings, prompter);
    TFormName name(settings, prompter);
    TFormFormat format(settings, prompter);
    TFormLogotip logo(settings, prompter, QDir::tempPath());
    for (QDialog* d : std::initializer_list<QDialog*>{&size, &name, &format, &logo}) {
      d->show();
      QVERIFY(d->isVisible());
      QVERIFY(d->close());
      QVERIFY(!d->isVisible());
    }
    QCOMPARE(size.windowTitle(), QStringLiteral("Размер изображения"));
    QVERIFY2(prompter.Failures().isEmpty(), qPrintable(prompter.Failures().join('\n')));
  }
};

QTEST_MAIN(SkeletonTest)
#include "SkeletonTest.moc"
