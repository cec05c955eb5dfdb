/*
 * Drives the small option dialogs with simulated clicks and keys and checks what reaches the
 * JobSettings object they edit. The table-driven tests load a stored value, type another and press
 * OK, then compare the model, the window's visibility and the field's text; the keyboard tests
 * take the same route through focus, access keys and Tab. One prompter is shared by the tests, so
 * a refusal has to be announced to it before the click or key that raises it. Expected template
 * refusals are taken from the core check itself, which keeps its wording out of the test data.
 */
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "DialogTestSupport.h"
#include "ScriptedPrompter.h"
#include "app/MaxFileSizeDialog.h"
#include "app/NameTemplateDialog.h"
#include "app/OutputVariantsDialog.h"
#include <QTableWidget>
#include <QTemporaryDir>
#include "settings/Presets.h"
#include "batch/NameTemplate.h"
#include "settings/JobSettings.h"

using namespace dravonel;
using testing::ScriptedPrompter;

namespace {

// QDialogButtonBox::button gives null for a standard button the box does not have, so callers
// depend on the dialog having both OK and Cancel.
QPushButton* Button(OkCancelDialog& d, QDialogButtonBox::StandardButton which) { return d.buttons->button(which); }

// The English explanation the core gives for a template before a JPEG run,
// empty when it takes the template.
QString CoreRefusal(const QString& text) {
  try {
    // The second argument is 4, the length of ".jpg" with its dot. It has to agree with the output
    // format nameTemplateOk sets, or the two sides would check the template against different
    // extensions.
    CheckNameTemplate(text.toStdString(), std::string(".jpg").size());
  } catch (const NameTemplateError& e) {
    // The text is copied here because e.what() does not outlive the handler. Reading it as UTF-8
    // keeps Cyrillic parts of a quoted template intact.
    return QString::fromStdString(e.what());
  }
  return {};
}

// Sets the box as a click does, and types the field's text while the box is on.
void Fill(QCheckBox* box, QLineEdit* edit, bool on, const QString& text) {
  // The box goes on first even when it is to end up off, because the field takes text only while
  // it is enabled. With a stored "{n}" and on = false the box is already on, so the single click
  // is the one after typing.
  if (!box->isChecked()) testing::ClickBox(box);
  // A failed QVERIFY or QCOMPARE in here leaves this helper, not the calling test, which carries
  // on with its next line.
  QVERIFY(edit->isEnabled());
  testing::TypeInto(edit, text);
  if (!on) testing::ClickBox(box);
  QCOMPARE(box->isChecked(), on);
  QCOMPARE(edit->isEnabled(), on);
}

}  // namespace

// The small windows of "Параметры": the name template, the file size limit and the output variants.
class OptionWindowsTest : public QObject {
  Q_OBJECT

  ScriptedPrompter prompter_;

 private slots:
  // Qt Test runs this before each data row as well as before each plain test, so messages expected
  // by one row do not carry over to the next.
  void init() { prompter_.Reset(); }
  void cleanup() { DRAVONEL_NO_PROMPT_FAILURES(prompter_); }

  // OK stores a template the core takes, refuses one it does not with the
  // core's own explanation (and leaves the dialog open and the model as it
  // was); the box off stores no template, whatever the field holds.
  void nameTemplateOk_data() {
    // For refused rows, result equals stored: a refusal must leave the model alone. An empty
    // string in stored or result stands for no template in use.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("result");
    // The text is expected back verbatim: the dialog checks the placeholders but does not expand
    // them.
    QTest::newRow("every field") << "" << true << "{date:%Y%m%d}_{name}_{n:03}_{width}x{height}_{camera}_{folder}"
                                 << false << "{date:%Y%m%d}_{name}_{n:03}_{width}x{height}_{camera}_{folder}";
    // Non-ASCII text shows that the template survives the way from the field to the model's
    // std::string and back.
    QTest::newRow("replaces the stored one") << "{n}" << true << "фото {name}" << false << "фото {name}";
    QTest::newRow("unknown field") << "{n}" << true << "{name}_{nom}" << true << "{n}";
    QTest::newRow("unclosed brace") << "" << true << "{name" << true << "";
    QTest::newRow("bad date conversion") << "{n}" << true << "{date:%Q}" << true << "{n}";
    // An empty field is not a way to switch the template off; that is the box's job, so with the
    // box on it is refused.
    QTest::newRow("empty while used") << "{n}" << true << "" << true << "{n}";
    // "{nom}" would be refused with the box on. Here it must pass without a message, since the
    // text is not used.
    QTest::newRow("box off clears it") << "{n}" << false << "{nom}" << false << "";
  }
  void nameTemplateOk() {
    QFETCH(QString, stored);
    QFETCH(bool, on);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, result);
    JobSettings settings;
    // Matches the ".jpg" length that CoreRefusal hands to the core check.
    settings.Format = OutputFormat::Jpg;
    settings.Batch.NameTemplate = stored.toStdString();
    // The dialog writes into this settings object on OK, so settings is declared first and
    // outlives it.
    NameTemplateDialog d(settings, prompter_);
    d.show();
    QCOMPARE(d.useBox->isChecked(), !stored.isEmpty());
    QCOMPARE(d.templateEdit->isEnabled(), !stored.isEmpty());
    QCOMPARE(d.templateEdit->text(), stored);
    Fill(d.useBox, d.templateEdit, on, typed);
    QCOMPARE(settings.Batch.NameTemplate, stored.toStdString());  // nothing before OK

    // With the box off no message is due, whatever was typed, so the core is not asked.
    const QString refusal = on ? CoreRefusal(typed) : QString();
    // Checks the row against the core before the dialog is judged: if the core's rules change, the
    // stale row fails here and not in the dialog's checks further down.
    QCOMPARE(!refusal.isEmpty(), refused);
    // Has to come before the click, because mouseClick runs the OK handler, message included,
    // before it returns.
    if (refused) prompter_.ExpectMessage(refusal);
    QTest::mouseClick(Button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(d.isVisible(), refused);
    QCOMPARE(QString::fromStdString(settings.Batch.NameTemplate), result);
    if (refused) {
      QCOMPARE(d.templateEdit->text(), typed);  // kept for correcting
      QTest::mouseClick(Button(d, QDialogButtonBox::Cancel), Qt::LeftButton);
      QVERIFY(!d.isVisible());
      QCOMPARE(d.result(), int(QDialog::Rejected));
    } else {
      QCOMPARE(d.result(), int(QDialog::Accepted));
    }
    // Compared a second time because a refused row has been through Cancel since the last check,
    // and that must not alter the model either.
    QCOMPARE(QString::fromStdString(settings.Batch.NameTemplate), result);
  }

  // A size as Dravonel.ini writes it; anything else, and zero, is refused.
  void maxFileSizeOk_data() {
    // Sizes are qint64 in the columns, the rows and QFETCH alike; Qt Test wants the types to match
    // exactly, which is why the literals are wrapped.
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint64>("result");
    // Units are decimal: 200k is 200 × 1000 = 200000 bytes, not 200 × 1024.
    QTest::newRow("kilobytes") << qint64(0) << "" << true << "200k" << false << qint64(200000);
    QTest::newRow("megabytes") << qint64(0) << "" << true << "2M" << false << qint64(2000000);
    // 2500 is not a whole number of thousands, so it is shown in plain bytes, while 3000000 in the
    // next row is shown as "3M".
    QTest::newRow("bytes, over a stored limit") << qint64(2500) << "2500" << true << "150000" << false << qint64(150000);
    QTest::newRow("blanks and upper-case K") << qint64(3000000) << "3M" << true << " 300K " << false << qint64(300000);
    // 1.5M would come to a whole 1500000 bytes, yet the form itself is refused and the stored
    // 200000 stays.
    QTest::newRow("fraction") << qint64(200000) << "200k" << true << "1.5M" << true << qint64(200000);
    QTest::newRow("zero") << qint64(0) << "" << true << "0" << true << qint64(0);
    QTest::newRow("empty") << qint64(200000) << "200k" << true << "" << true << qint64(200000);
    QTest::newRow("negative") << qint64(0) << "" << true << "-5k" << true << qint64(0);
    QTest::newRow("unit word") << qint64(0) << "" << true << "200 kB" << true << qint64(0);
    // 2000000000 × 1000000 is 2e15, above the bound but well inside 64 bits, so the refusal cannot
    // come from integer overflow.
    QTest::newRow("beyond 1e15") << qint64(0) << "" << true << "2000000000M" << true << qint64(0);
    QTest::newRow("box off") << qint64(200000) << "200k" << false << "junk" << false << qint64(0);
  }
  void maxFileSizeOk() {
    QFETCH(qint64, stored);
    QFETCH(QString, shown);
    QFETCH(bool, on);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(qint64, result);
    JobSettings settings;
    settings.Batch.MaxFileBytes = stored;
    MaxFileSizeDialog d(settings, prompter_);
    d.show();
    // Zero in the model means no limit, which the window shows as an unticked box and an empty,
    // disabled field.
    QCOMPARE(d.limitBox->isChecked(), stored > 0);
    QCOMPARE(d.sizeEdit->isEnabled(), stored > 0);
    QCOMPARE(d.sizeEdit->text(), shown);
    Fill(d.limitBox, d.sizeEdit, on, typed);

    // The message is one constant whatever was typed, so a row needs to say just whether a refusal
    // is due.
    if (refused) prompter_.ExpectMessage(QString::fromUtf8(MaxFileSizeDialog::kNotASize));
    QTest::mouseClick(Button(d, QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(d.isVisible(), refused);
    QCOMPARE(settings.Batch.MaxFileBytes, result);
    if (refused) {
      // Sent to the dialog rather than the field: after a refusal Escape must still close the
      // window and keep the stored size.
      QTest::keyClick(&d, Qt::Key_Escape);
      QVERIFY(!d.isVisible());
      QCOMPARE(settings.Batch.MaxFileBytes, result);
    }
  }

  // Cancel, Escape and the close box leave the model as it was, and the
  // next opening shows the model again, not what was typed.
  void closingWithoutOkChangesNothing_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
  }
  void closingWithoutOkChangesNothing() {
    QFETCH(int, way);
    JobSettings settings;
    settings.Batch.NameTemplate = "{n}";
    settings.Batch.MaxFileBytes = 200000;
    NameTemplateDialog names(settings, prompter_);
    MaxFileSizeDialog sizes(settings, prompter_);
    // Copied after both dialogs are built and before either is shown, as the reference for the
    // passes below.
    const JobSettings before = settings;
    // The common base and the plain widget pointers let one loop drive both windows.
    const struct {
      OkCancelDialog* d;
      QCheckBox* box;
      QLineEdit* edit;
      QString stored;
    } windows[] = {{&names, names.useBox, names.templateEdit, QStringLiteral("{n}")},
                   {&sizes, sizes.limitBox, sizes.sizeEdit, QStringLiteral("200k")}};
    for (const auto& w : windows) {
      // The typed text is invalid in both fields. A dialog that validated while closing would
      // therefore raise a message nobody expected, with the box on at least.
      for (const bool on : {true, false}) {
        w.d->show();
        Fill(w.box, w.edit, on, QStringLiteral("{nom} 1.5M"));
        if (way == 0) QTest::mouseClick(Button(*w.d, QDialogButtonBox::Cancel), Qt::LeftButton);
        // In the pass with the box off the field is disabled when this key reaches it, and the
        // window has to close all the same.
        if (way == 1) QTest::keyClick(w.edit, Qt::Key_Escape);
        // close() returns false if the window declines to close. For a QDialog this way out ends
        // as Rejected, like the other two.
        if (way == 2) QVERIFY(w.d->close());
        QVERIFY(!w.d->isVisible());
        QCOMPARE(w.d->result(), int(QDialog::Rejected));
        // Comparing the whole Batch part also catches one dialog disturbing the other's value.
        QVERIFY(settings.Batch == before.Batch);
        // Showing the same object again must reload its widgets. After the pass with the box off,
        // the box has to be ticked again from the model.
        w.d->show();
        QVERIFY(w.box->isChecked());
        QCOMPARE(w.edit->text(), w.stored);
        w.d->hide();
      }
    }
  }

  // Everything by keys: the box by its access key, Tab to the field, Enter for
  // OK (also after a refusal), Escape for Cancel; the template field by its label's key.
  void reachableByKeyboardAlone() {
    JobSettings settings;
    NameTemplateDialog names(settings, prompter_);
    names.show();
    // Access keys and focusWidget() depend on an active window; without the wait focusWidget()
    // could be null.
    QVERIFY(QTest::qWaitForWindowActive(&names));
    QVERIFY(!names.templateEdit->isEnabled());
    testing::AltKey(QApplication::focusWidget(), QChar(0x0438));  // и: "Использовать шаблон"
    QTRY_VERIFY(names.useBox->isChecked());
    // The access key must move the focus as well as tick the box, since the Tab that follows
    // starts from there.
    QCOMPARE(QApplication::focusWidget(), names.useBox);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), names.templateEdit);
    testing::TypeText(names.templateEdit, QStringLiteral("фото_{nom}"));
    // Announced before Return, which raises the message.
    prompter_.ExpectMessage(CoreRefusal(QStringLiteral("фото_{nom}")));
    QTest::keyClick(names.templateEdit, Qt::Key_Return);
    QVERIFY(names.isVisible());
    // Back in the field, at the fault.
    QCOMPARE(QApplication::focusWidget(), names.templateEdit);
    // "фото_" is 5 characters, so the cursor stands before "{nom}". In UTF-8 the same prefix takes
    // 4 × 2 + 1 = 9 bytes, so a byte offset would land elsewhere.
    QCOMPARE(names.templateEdit->cursorPosition(), 5);
    // Removes the 5 characters of "{nom}" after the cursor and leaves "фото_", to which "{n}" is
    // then added.
    for (int i = 0; i < 5; ++i) QTest::keyClick(names.templateEdit, Qt::Key_Delete);
    testing::TypeText(names.templateEdit, QStringLiteral("{n}"));
    // The keypad's Enter is a key code of its own in Qt, apart from Key_Return, so both are tried.
    QTest::keyClick(names.templateEdit, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!names.isVisible());
    QCOMPARE(QString::fromStdString(settings.Batch.NameTemplate), QStringLiteral("фото_{n}"));

    names.show();
    QVERIFY(QTest::qWaitForWindowActive(&names));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // away from wherever the focus starts
    // A label's key passes the focus to its field, which works here because the stored template
    // has enabled that field.
    testing::AltKey(QApplication::focusWidget(), QChar(0x0448));  // ш: "Шаблон"
    QCOMPARE(QApplication::focusWidget(), names.templateEdit);
    testing::TypeInto(names.templateEdit, QStringLiteral("{n}"));
    QTest::keyClick(names.templateEdit, Qt::Key_Escape);
    QVERIFY(!names.isVisible());
    QCOMPARE(QString::fromStdString(settings.Batch.NameTemplate), QStringLiteral("фото_{n}"));

    names.show();
    QVERIFY(QTest::qWaitForWindowActive(&names));
    testing::AltKey(QApplication::focusWidget(), QChar(0x0438));
    QTRY_VERIFY(!names.useBox->isChecked());
    // The focus is on the box, not in the field: Return must reach OK from there too, and OK with
    // the box off empties the template.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!names.isVisible());
    QVERIFY(settings.Batch.NameTemplate.empty());

    MaxFileSizeDialog sizes(settings, prompter_);
    sizes.show();
    QVERIFY(QTest::qWaitForWindowActive(&sizes));
    testing::AltKey(QApplication::focusWidget(), QChar(0x043D));  // н: "Не больше"
    QTRY_VERIFY(sizes.limitBox->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), sizes.sizeEdit);
    testing::TypeText(sizes.sizeEdit, QStringLiteral("1.5M"));
    prompter_.ExpectMessage(QString::fromUtf8(MaxFileSizeDialog::kNotASize));
    QTest::keyClick(sizes.sizeEdit, Qt::Key_Return);
    QVERIFY(sizes.isVisible());
    QCOMPARE(QApplication::focusWidget(), sizes.sizeEdit);
    QCOMPARE(sizes.sizeEdit->selectedText(), QStringLiteral("1.5M"));  // typing replaces it
    testing::TypeText(sizes.sizeEdit, QStringLiteral("300k"));
    QTest::keyClick(sizes.sizeEdit, Qt::Key_Return);
    QVERIFY(!sizes.isVisible());
    QCOMPARE(settings.Batch.MaxFileBytes, 300000);

    // Tab goes round the box, the field and the two buttons.
    sizes.show();
    QVERIFY(QTest::qWaitForWindowActive(&sizes));
    sizes.limitBox->setFocus();
    QList<QWidget*> visited;
    // Walks until the focus comes back to a widget already seen. The limit of 6 ends the loop if
    // it strays through more widgets than expected.
    for (QWidget* w = sizes.limitBox; visited.size() < 6 && !visited.contains(w); w = QApplication::focusWidget()) {
      visited << w;
      QTest::keyClick(w, Qt::Key_Tab);
    }
    // Four stops: box, field and two buttons. The buttons are looked up without regard to order,
    // because QDialogButtonBox arranges them by platform.
    QCOMPARE(visited.size(), 4);
    QCOMPARE(visited.value(1), static_cast<QWidget*>(sizes.sizeEdit));
    QVERIFY(visited.contains(Button(sizes, QDialogButtonBox::Ok)));
    QVERIFY(visited.contains(Button(sizes, QDialogButtonBox::Cancel)));
    sizes.hide();
  }

  // Every preset is listed with its box and folder; Space ticks, F2 edits the
  // folder, Enter is OK.  A folder that leaves the destination is refused
  // with the core's explanation and the list stays as it was.
  void outputVariantsByKeyboard() {
    QTemporaryDir folder;
    // Saved before the dialog is built so that it is listed; it comes out as row 4, after four
    // presets the test did not save.
    SavePreset(folder.path().toStdString(), "Мой", JobSettings{});
    JobSettings settings;
    // The list holds preset=folder pairs, joined by "|" when there is more than one.
    settings.Variants.List = "web=w";
    OutputVariantsDialog d(settings, prompter_, folder.path());
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QTableWidget* t = d.table;
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t));
    QCOMPARE(t->rowCount(), 5);
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("web"));
    QCOMPARE(t->item(0, 0)->checkState(), Qt::Checked);
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("w"));
    QCOMPARE(t->item(4, 0)->text(), QStringLiteral("Мой"));
    QCOMPARE(t->item(4, 1)->text(), QStringLiteral("Мой"));  // a preset's own name until changed

    // Two steps down from row 0, the web preset, lead to row 2.
    QTest::keyClick(t, Qt::Key_Down);
    QTest::keyClick(t, Qt::Key_Down);
    QTest::keyClick(t, Qt::Key_Space);
    QCOMPARE(t->item(2, 0)->checkState(), Qt::Checked);  // thumbs
    // Moves from the column with the box to the folder column, where F2 opens an editor.
    QTest::keyClick(t, Qt::Key_Right);
    QTest::keyClick(t, Qt::Key_F2);
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    QWidget* editor = QApplication::focusWidget();
    // Selects the folder already there so that the typing replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    testing::TypeText(editor, QStringLiteral("small/thumbs"));
    QTest::keyClick(editor, Qt::Key_Return);  // ends the editing, not the window
    QVERIFY(d.isVisible());
    // The edit is committed and the focus handed back through the event loop, so both are waited
    // for. The next Return would otherwise reach the editor and not the window.
    QTRY_COMPARE(t->item(2, 1)->text(), QStringLiteral("small/thumbs"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!d.isVisible());
    // The pairs follow the table's rows, and unticked presets are left out.
    QCOMPARE(QString::fromStdString(settings.Variants.List), QStringLiteral("web=w|thumbs=small/thumbs"));

    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    t->setCurrentCell(4, 0);
    QTest::keyClick(t, Qt::Key_Space);
    QTest::keyClick(t, Qt::Key_Right);
    QTest::keyClick(t, Qt::Key_F2);
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    // Fetched again because the editor of the earlier cell was closed with that edit.
    editor = QApplication::focusWidget();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    testing::TypeText(editor, QStringLiteral("../выше"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(t));
    prompter_.ExpectMessage(QStringLiteral("the variant's folder \"../выше\" would leave the destination"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(d.isVisible());
    // The row at fault is the current one, ready to be corrected.
    QCOMPARE(t->currentRow(), 4);
    // A refusal applies nothing: the valid pairs stand as before and the new one is not added.
    QCOMPARE(QString::fromStdString(settings.Variants.List), QStringLiteral("web=w|thumbs=small/thumbs"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!d.isVisible());
  }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(OptionWindowsTest)
#include "OptionWindowsTest.moc"
