// SPDX-License-Identifier: MIT
// The prompts as real Qt dialogs, answered by a timer while they are open.
#include "fakes/testfiles.h"
#include "platform/qt/qtprompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace platform;

// Drives QtPrompts through real dialogs: whenOpen arms a polling timer before each prompt call,
// and the timer answers the dialog once it becomes the active modal widget.
class TestQtPrompts : public QObject
{
    Q_OBJECT

private:
    // Runs answer on the dialog of type T once it is open.
    template<typename T> void whenOpen(std::function<void(T *)> answer)
    {
        auto *timer = new QTimer(this);
        // Polls every 10 ms; the dialog's own modal loop keeps delivering the timer while the
        // prompt call is blocked.
        connect(timer, &QTimer::timeout, this, [timer, answer] {
            if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
                // Stopped before answer runs, since answer may spin the event loop with qWait and
                // a second tick would answer the same dialog again; deleteLater because the timer
                // is still inside its own signal.
                timer->stop();
                timer->deleteLater();
                answer(dialog);
            }
        });
        timer->start(10);
    }

private slots:
    void openFilesHandsBackTheFolderAndEachName()
    {
        QTemporaryDir dir;
        // Holds quote and apostrophe characters, upper- and mixed-case extensions, a .Tiff, and
        // one .png that must not match.
        const QStringList names { QStringLiteral("a.tif"), QStringLiteral("B.TIF"), QStringLiteral("c.Tiff"),
            QStringLiteral("it's \"here\".tif"), QStringLiteral("d.png") };
        for (const QString &name : names)
            QVERIFY(TestFiles::write(dir.filePath(name), "x"));
        QStringList shown;
        QStringList filters;
        whenOpen<QFileDialog>([&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            dialog->setDirectory(dir.path());
            QTest::qWait(200); // the dialog lists the folder in the background
            for (const QString &name : names) {
                const QModelIndex index = dialog->findChild<QFileSystemModel *>()->index(dir.filePath(name));
                // A name counts as shown only when the dialog's model holds it and marks it
                // enabled.
                if (index.isValid() && (index.flags() & Qt::ItemIsEnabled))
                    shown.append(name);
            }
            // As a user types two names into the name box and presses Enter.
            auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameBox);
            // The names go in as c then a, and the result keeps that order.
            nameBox->setText(QStringLiteral("\"c.Tiff\" \"a.tif\""));
            QTest::keyClick(nameBox, Qt::Key_Return);
        });
        QtPrompts prompts;
        const OpenFilesResult result
            = prompts.openFiles(QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"),
                QStringLiteral("TIFF Files (*.tif*)|*.tif*|"));
        // Of the filter text "description|pattern|", the dialog lists only the description.
        QCOMPARE(filters, QStringList { QStringLiteral("TIFF Files (*.tif*)") });
        // The filter finds the extension in any letter case, .tiff included, and nothing else.
        QCOMPARE(shown, names.mid(0, 4));
        QVERIFY(!result.tooManyFiles);
        // fileName holds the folder in native separators followed by each chosen name, all
        // separated by NUL characters.
        QCOMPARE(result.fileName.split(QChar(0)),
            (QStringList {
                QDir::toNativeSeparators(dir.path()), QStringLiteral("c.Tiff"), QStringLiteral("a.tif") }));
    }

    void textsBreakLinesAtCarriageReturns()
    {
        QString messageText;
        whenOpen<QMessageBox>([&](QMessageBox *box) {
            messageText = box->text();
            box->accept();
        });
        QtPrompts prompts;
        // A CR LF pair becomes one line break and each lone CR becomes one too, so "\r\r" leaves
        // an empty line.
        prompts.messageBox(QStringLiteral("first\r\nsecond\r\rthird"), Buttons::Ok, Icon::Warning,
            QStringLiteral("Application Error"));
        QCOMPARE(messageText, QStringLiteral("first\nsecond\n\nthird"));

        QString label;
        whenOpen<QInputDialog>([&](QInputDialog *dialog) {
            label = dialog->labelText();
            dialog->setTextValue(QStringLiteral("txt"));
            dialog->accept();
        });
        // The preset "tif" is replaced by the text the dialog accepted, which inputBox returns.
        QCOMPARE(prompts.inputBox(QStringLiteral("Enter:\r\r(* for all files)"), QStringLiteral("Wrenfield"),
                     QStringLiteral("tif")),
            QStringLiteral("txt"));
        QCOMPARE(label, QStringLiteral("Enter:\n\n(* for all files)"));
    }
};

// QTEST_MAIN makes a QApplication, which the dialogs need.
QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
