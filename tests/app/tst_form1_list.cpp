// SPDX-License-Identifier: MIT
// The file list through the real window: removing, clearing and reordering entries, the
// add-files dialog, the folder adder and drops.
#include "core/filelist/filelist.h"
#include "fakes/testfiles.h"
#include "fakes/teststrings.h"
#include "formfixture.h"
#include "testtiff.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// "a", "b", ... as list entries.
QStringList letters(int count)
{
    // Counts above 26 would run past z, but the tests use at most 6.
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(QString(QChar(u'a' + i)));
    return result;
}

// The ways a row tries to remove an entry: three Delete variants, a key that must do nothing, and
// double-clicks on an entry or below the rows.
enum class Removal { Delete, ShiftDelete, CtrlDelete, OtherKey, DoubleClickEntry, DoubleClickBelow };

} // namespace

// Lets Removal serve as a QTest data column.
Q_DECLARE_METATYPE(Removal)

class TestForm1List : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FormFixture> f;

    Form1 &open(const QStringList &entries = {})
    {
        Form1 &form = f->open();
        form.resize(form.size()); // the window's designed size; shown so geometry is real
        form.show();
        form.fileList().append(entries);
        QCoreApplication::processEvents(); // lets the view lay its rows out
        return form;
    }

    QWidget *viewport(Form1 &form) { return form.ListView1->viewport(); }
    // Centre of a row in viewport coordinates, where mouse events are sent.
    QPoint rowCentre(Form1 &form, int row)
    {
        return form.ListView1->visualRect(form.ListView1->model()->index(row, 0)).center();
    }
    // Sets the current index, which the removal tests treat as the selection.
    void select(Form1 &form, int row)
    {
        form.ListView1->setCurrentIndex(form.ListView1->model()->index(row, 0));
    }

    // The folder tree that the folder adders are tested on, with paths relative to tree().
    QString tree() const { return f->path(QStringLiteral("tree")); }
    // Every file holds just x, so none is a real TIFF and only names are tested. The tree includes
    // a ~ file, a dot file, text files and an empty folder.
    void makeTree()
    {
        for (const char *folder : { "sub/deeper", "a-sub", "empty" })
            QVERIFY(QDir().mkpath(tree() + QLatin1Char('/') + QString::fromUtf8(folder)));
        for (const char *file : { "top.tif", "Top2.TIFF", "~lock.tif", ".hidden.tif", "notes.txt",
                 "sub/s.tif", "sub/deeper/d.tif", "sub/deeper/d.txt", "a-sub/a.tif" })
            QVERIFY(TestFiles::write(tree() + QLatin1Char('/') + QString::fromUtf8(file), "x"));
    }
    QStringList relativeToTree(const QStringList &paths) const
    {
        QStringList result;
        for (const QString &p : paths)
            result.append(p.startsWith(tree() + QLatin1Char('/')) ? p.mid(tree().size() + 1) : p);
        return result;
    }

    // Sends a drag with data over the list and drops it; true when the list took the drop.
    bool drop(Form1 &form, QMimeData *data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
        Qt::DropAction proposed = Qt::MoveAction)
    {
        // Every event lands at the viewport's centre.
        const QPoint at = viewport(form)->rect().center();
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(proposed);
        QCoreApplication::sendEvent(viewport(form), &enter);
        // A rejected enter means the list refused the data before any drop.
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        move.setDropAction(proposed);
        QCoreApplication::sendEvent(viewport(form), &move);
        QDropEvent dropped(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
        dropped.setDropAction(proposed);
        QCoreApplication::sendEvent(viewport(form), &dropped);
        // The list must take the drop as a copy, whatever action was proposed.
        if (!dropped.isAccepted() || dropped.dropAction() != Qt::CopyAction)
            return false;
        // The drop is added once the drop event has returned.
        QCoreApplication::processEvents();
        return true;
    }
    QMimeData *filesData(const QStringList &paths)
    {
        // The caller owns the returned data, because drop() does not delete it.
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data->setUrls(urls);
        return data;
    }

private slots:
    void init()
    {
        f = std::make_unique<FormFixture>();
        QVERIFY(f->dir.isValid());
    }

    void cleanup() { f.reset(); }

    void removesTheSelectedEntry_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<Removal>("removal");
        QTest::addColumn<QStringList>("expected");
        // Each row gives the number of entries, the row selected first and the entries that must
        // be left.
        QTest::newRow("delete") << 3 << 1 << Removal::Delete << strings({ "a", "c" });
        QTest::newRow("shift+delete") << 3 << 0 << Removal::ShiftDelete << strings({ "b", "c" });
        QTest::newRow("ctrl+delete") << 3 << 2 << Removal::CtrlDelete << strings({ "a", "b" });
        // Backspace is not a removal key.
        QTest::newRow("other key") << 3 << 1 << Removal::OtherKey << strings({ "a", "b", "c" });
        QTest::newRow("double-click") << 3 << 2 << Removal::DoubleClickEntry << strings({ "a", "b" });
        // A double-click anywhere removes the selected entry, wherever it is.
        QTest::newRow("double-click below the entries")
            << 3 << 0 << Removal::DoubleClickBelow << strings({ "b", "c" });
        // With nothing selected, Delete removes nothing.
        QTest::newRow("nothing selected") << 3 << -1 << Removal::Delete << strings({ "a", "b", "c" });
        QTest::newRow("empty list, delete") << 0 << -1 << Removal::Delete << QStringList();
        QTest::newRow("empty list, double-click") << 0 << -1 << Removal::DoubleClickBelow << QStringList();
    }

    void removesTheSelectedEntry()
    {
        QFETCH(int, entries);
        QFETCH(int, selected);
        QFETCH(Removal, removal);
        QFETCH(QStringList, expected);
        Form1 &form = open(letters(entries));
        if (selected >= 0)
            select(form, selected);
        form.ListView1->setFocus();
        // Five pixels above the viewport's bottom, below the three rows.
        const QPoint below(10, viewport(form)->height() - 5);
        switch (removal) {
        case Removal::Delete:
            QTest::keyClick(form.ListView1, Qt::Key_Delete);
            break;
        case Removal::ShiftDelete:
            QTest::keyClick(form.ListView1, Qt::Key_Delete, Qt::ShiftModifier);
            break;
        case Removal::CtrlDelete:
            QTest::keyClick(form.ListView1, Qt::Key_Delete, Qt::ControlModifier);
            break;
        case Removal::OtherKey:
            QTest::keyClick(form.ListView1, Qt::Key_Backspace);
            break;
        case Removal::DoubleClickEntry:
            QTest::mouseDClick(viewport(form), Qt::LeftButton, {}, rowCentre(form, selected));
            break;
        case Removal::DoubleClickBelow:
            QTest::mouseDClick(viewport(form), Qt::LeftButton, {}, below);
            break;
        }
        QCOMPARE(form.fileListEntries(), expected);
        // No row may show a message, not even on an empty list.
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void clearListEmptiesIt()
    {
        Form1 &form = open(letters(5));
        form.PushButton4->click();
        QVERIFY(form.fileListEntries().isEmpty());
        form.PushButton4->click(); // an empty list stays empty, quietly
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void nothingLeavesTheListWhileTheHourglassShows()
    {
        // A run shows the hourglass; Delete, a double-click and "Clear List" meanwhile change
        // nothing, and entries dragged meanwhile are each converted once.
        f->helpers.bytes.insert(
            QStringLiteral("nconvert.exe"), "#!/bin/sh\nfor i; do :; done\ncp -- \"$i\" \"${i%.*}.bmp\"\n");
        Form1 &form = open();
        const QString out = f->path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("in"))));
        QStringList sources;
        for (int i = 0; i < 6; ++i) {
            sources.append(f->path(QStringLiteral("in/file%1.tif").arg(i)));
            // Pages of 10i and 10i + 5 let each output be traced back to its file and page.
            QVERIFY(TestTiff::writeGreyPages(sources.last(), { 10 * i, 10 * i + 5 }));
        }
        form.fileList().append(sources);
        form.Option1->click();
        form.Text1->setText(out + QLatin1Char('/'));

        int sawHourglass = 0;
        bool dragged = false;
        QTimer meddler;
        // A 0 ms timer runs whenever the conversion lets events through.
        meddler.setInterval(0);
        connect(&meddler, &QTimer::timeout, this, [&] {
            // 11 is the hourglass, and nothing is tried before it shows.
            if (form.MousePointer() != 11)
                return;
            // Only the first hourglass tick tries the removals, and all three must leave the six
            // sources untouched.
            if (sawHourglass++ == 0) {
                select(form, 0);
                QTest::keyClick(form.ListView1, Qt::Key_Delete);
                QTest::mouseDClick(viewport(form), Qt::LeftButton, {}, rowCentre(form, 1));
                form.PushButton4->click();
                QCOMPARE(form.fileListEntries(), sources);
            }
            // While the first file is converted, drag the last entry to the top.
            if (!dragged && form.ProgressBar1->format() == QStringLiteral("Processing: file0.tif")) {
                dragged = true;
                QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 5));
                // Moves up one row at a time, so the entry passes each row on its way to the top.
                for (int row = 4; row >= 0; --row)
                    QTest::mouseMove(viewport(form), rowCentre(form, row));
                QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
            }
        });
        meddler.start();
        form.PushButton2->click();
        meddler.stop();

        QVERIFY(sawHourglass > 0);
        QVERIFY(dragged);
        // The dragged entry now leads, and the other five follow in their order.
        QCOMPARE(form.fileListEntries(), QStringList { sources.last() } + sources.mid(0, 5));
        QCOMPARE(f->prompts.texts(), strings({ "Done." }));
        for (int i = 0; i < 6; ++i) {
            for (int page = 1; page <= 2; ++page) {
                const QString bmp = out + QStringLiteral("/file%1_%2.bmp").arg(i).arg(page);
                // Each page must hold its own value, page 2 five above page 1: file3_2.bmp holds
                // 35.
                QCOMPARE(TestTiff::firstPixelValue(bmp), 10 * i + 5 * (page - 1));
            }
        }
        // 6 files times 2 pages is 12, so no file was converted twice.
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 12);
    }

    void dragMovesAnEntryOnePlacePerEntryPassed()
    {
        Form1 &form = open(letters(6));
        // 1 before a press, 99 while the button is held on an entry, and 1 again after release.
        QCOMPARE(form.listMousePointer(), 1);
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 1));
        QVERIFY(form.DragFlag());
        QCOMPARE(form.listMousePointer(), 99);
        // b passes c, d and e one by one, each move shifting it one place down.
        for (int row : { 2, 3, 4 })
            QTest::mouseMove(viewport(form), rowCentre(form, row));
        QCOMPARE(form.fileListEntries(), strings({ "a", "c", "d", "e", "b", "f" }));
        // The current row follows b to row 4.
        QCOMPARE(form.ListView1->currentIndex().row(), 4);
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, rowCentre(form, 4));
        QVERIFY(!form.DragFlag());
        QCOMPARE(form.listMousePointer(), 1);
        // Moving without the button swaps nothing.
        QTest::mouseMove(viewport(form), rowCentre(form, 0));
        QCOMPARE(form.fileListEntries(), strings({ "a", "c", "d", "e", "b", "f" }));
    }

    void equalTextsNeverSwap()
    {
        Form1 &form = open(strings({ "same", "same", "other" }));
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
        // Both entries read same, so no swap shows.
        QTest::mouseMove(viewport(form), rowCentre(form, 1));
        QCOMPARE(form.fileListEntries(), strings({ "same", "same", "other" }));
        // Passing other swaps it with the picked entry.
        QTest::mouseMove(viewport(form), rowCentre(form, 2));
        QCOMPARE(form.fileListEntries(), strings({ "other", "same", "same" }));
    }

    void noDragWithoutAnEntryPickedUp()
    {
        Form1 &form = open(letters(3));
        // Pressed below the entries: the button is down, but no entry was clicked.
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, QPoint(10, viewport(form)->height() - 5));
        // The press alone sets the flag, yet the moves below reorder nothing.
        QVERIFY(form.DragFlag());
        for (int row : { 2, 1, 0 })
            QTest::mouseMove(viewport(form), rowCentre(form, row));
        QCOMPARE(form.fileListEntries(), letters(3));
        // And a removed entry cannot be dragged on.
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
        // A press and release on row 0 select a, which Delete then removes.
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
        QTest::keyClick(form.ListView1, Qt::Key_Delete);
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, QPoint(10, viewport(form)->height() - 5));
        // This press picks no entry, so the move leaves b and c in place.
        QTest::mouseMove(viewport(form), rowCentre(form, 1));
        QCOMPARE(form.fileListEntries(), strings({ "b", "c" }));
    }

    void dragScrollsOneEntryAtTheEdges()
    {
        QStringList entries;
        for (int i = 0; i < 60; ++i)
            entries.append(QStringLiteral("entry %1").arg(i));
        Form1 &form = open(entries);
        QScrollBar *bar = form.ListView1->verticalScrollBar();
        // The bar needs some range so that both edges can scroll.
        QVERIFY(bar->maximum() > 5);
        const auto visible = [&](int row) {
            return viewport(form)->rect().contains(
                form.ListView1->visualRect(form.ListView1->model()->index(row, 0)));
        };
        // Away from the edges nothing scrolls.
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 1));
        QTest::mouseMove(viewport(form), rowCentre(form, 2));
        QTest::mouseMove(viewport(form), rowCentre(form, 3));
        QCOMPARE(bar->value(), 0);
        // At the bottom edge the entry below comes into view, and only that one.
        const QPoint bottom(20, viewport(form)->height() - 2);
        const int edgeRow = form.ListView1->indexAt(bottom).row();
        QVERIFY(edgeRow > 3);
        QVERIFY(!visible(edgeRow + 1));
        QTest::mouseMove(viewport(form), bottom);
        // Entry 1 has been carried to edgeRow, and the view moved down by exactly one row.
        QCOMPARE(form.fileListEntries().at(edgeRow), QStringLiteral("entry 1"));
        QVERIFY(visible(edgeRow + 1));
        QVERIFY(!visible(edgeRow + 2));
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, bottom);

        // At the top edge the entry above comes into view.
        form.ListView1->scrollTo(form.ListView1->model()->index(30, 0), QAbstractItemView::PositionAtTop);
        // With row 30 at the top, row 29 is hidden.
        QVERIFY(!visible(29));
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 31));
        // At the top edge the view scrolls up one row, so 29 shows and 28 stays hidden.
        QTest::mouseMove(viewport(form), QPoint(20, 2));
        QVERIFY(visible(29));
        QVERIFY(!visible(28));
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, QPoint(20, 2));

        // The first entry has nothing above it; the last nothing below.
        form.ListView1->scrollToTop();
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 1));
        QTest::mouseMove(viewport(form), QPoint(20, 2));
        // Row 0 has nothing above it, so the bar stays at 0.
        QCOMPARE(bar->value(), 0);
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, QPoint(20, 2));
        form.ListView1->scrollToBottom();
        // The scroll value at the bottom, which the last step must keep.
        const int maximum = bar->value();
        // A point just inside the last row's lower edge.
        const QPoint end(20, form.ListView1->visualRect(form.ListView1->model()->index(59, 0)).bottom() - 1);
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 58));
        QTest::mouseMove(viewport(form), end);
        // Entry 58 passed row 59, and the bar moved no further.
        QCOMPARE(form.fileListEntries().last(), QStringLiteral("entry 58"));
        QCOMPARE(bar->value(), maximum);
    }

    void dragIconIsOptional_data()
    {
        QTest::addColumn<QByteArray>("file"); // the bytes of drag.ico; empty: no file
        QTest::addColumn<bool>("custom");
        // A 32 by 32 picture saved through Qt's ico image plugin.
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::darkBlue);
        QByteArray ico;
        {
            QBuffer buffer(&ico);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "ico"));
        }
        QTest::newRow("an icon") << ico << true;
        // The missing, not-a-picture and cut-short rows must all fall back to the default cursor.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a picture") << QByteArray("MZ this is no icon") << false;
        // Only the first 30 bytes of a valid icon.
        QTest::newRow("cut short") << ico.left(30) << false;
    }

    void dragIconIsOptional()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, custom);
        Form1 &form = open(letters(3));
        if (!file.isEmpty())
            QVERIFY(TestFiles::write(f->programFolder() + QStringLiteral("/drag.ico"), file));
        QTest::mousePress(viewport(form), Qt::LeftButton, {}, rowCentre(form, 0));
        QCOMPARE(form.listMousePointer(), 99);
        // A bitmap cursor appears only for a valid icon.
        QCOMPARE(viewport(form)->cursor().shape() == Qt::BitmapCursor, custom);
        QTest::mouseMove(viewport(form), rowCentre(form, 1));
        QCOMPARE(form.fileListEntries(), strings({ "b", "a", "c" }));
        QTest::mouseRelease(viewport(form), Qt::LeftButton, {}, rowCentre(form, 1));
        // Release brings back the arrow in every row.
        QCOMPARE(viewport(form)->cursor().shape(), Qt::ArrowCursor);
    }

    void addFilesDialog_data()
    {
        QTest::addColumn<QString>("answer"); // as the dialog hands it back
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cancelled") << QString() << QStringList();
        // A single path is kept exactly as given, doubled slash included.
        QTest::newRow("one file, as given") << "/data//scans/one.tif" << strings({ "/data//scans/one.tif" });
        // Several files come as the folder followed by NUL-separated names. The folder is joined
        // to each name, and repeats are kept.
        QTest::newRow("several, in the dialog's order")
            << QStringLiteral("/data/scans\0b.tif\0a.TIFF\0b.tif").replace(u'\0', QChar(0))
            << strings({ "/data/scans/b.tif", "/data/scans/a.TIFF", "/data/scans/b.tif" });
        QTest::newRow("several in the root")
            << QStringLiteral("/|a.tif|b.tif").replace(u'|', QChar(0)) << strings({ "/a.tif", "/b.tif" });
        QTest::newRow("names with blanks and quotes")
            << QStringLiteral("/d|it's \"x\".tif|-n.tif").replace(u'|', QChar(0))
            << strings({ "/d/it's \"x\".tif", "/d/-n.tif" });
    }

    void addFilesDialog()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        Form1 &form = open(strings({ "/data/scans/b.tif" }));
        // The second field is false, so the dialog did not report an overflow.
        f->prompts.fileAnswers.append({ answer, false });
        form.PushButton1->click();
        // The first entry was there beforehand, so only what follows it is compared.
        QCOMPARE(form.fileListEntries().mid(1), expected);
        QCOMPARE(f->prompts.fileDialogTitles,
            strings({ "Add File(s) - Hold Ctrl or Shift to select multiple files" }));
        // The filter string separates description and pattern with |.
        QCOMPARE(f->prompts.fileDialogFilters, strings({ "TIFF Files (*.tif*)|*.tif*|" }));
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void addFilesDialogTakesAHundredThousandFiles()
    {
        Form1 &form = open();
        QString answer = QStringLiteral("/scans");
        // 100000 names follow the folder, all separated by NUL.
        for (int i = 0; i < 100000; ++i)
            answer += QChar(0) + QStringLiteral("page%1.tif").arg(i);
        f->prompts.fileAnswers.append({ answer, false });
        form.PushButton1->click();
        const QStringList entries = form.fileListEntries();
        QCOMPARE(entries.size(), 100000);
        QCOMPARE(entries.last(), QStringLiteral("/scans/page99999.tif"));
    }

    void tooManyFilesForTheDialog()
    {
        Form1 &form = open();
        // Here the second field is true, which leaves the list empty and shows the message below.
        f->prompts.fileAnswers.append({ QString(), true });
        form.PushButton1->click();
        QVERIFY(form.fileListEntries().isEmpty());
        QCOMPARE(f->prompts.texts(),
            strings({ "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" "
                      "button." }));
        // A plain message with no icon.
        QCOMPARE(f->prompts.messages[0].icon, platform::Icon::None);
        QCOMPARE(f->prompts.messages[0].title, QStringLiteral("Wrenfield"));
    }

    void addAllAsksForTheExtensionThenTheFolder()
    {
        makeTree();
        Form1 &form = open();
        // Cancelled at the extension: nothing stored, no folder asked for.
        form.PushButton3->click();
        // tif is offered as the preset, with the title and prompt shown.
        QCOMPARE(f->prompts.inputPresets, strings({ "tif" }));
        QCOMPARE(f->prompts.inputTitles, strings({ "Wrenfield" }));
        QCOMPARE(f->prompts.inputPrompts,
            strings({ "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for "
                      "all doc files, etc.)" }));
        // Cancelling at the extension stops before the folder picker.
        QVERIFY(f->prompts.folderStarts.isEmpty());
        // <absent> is the fixture's text for a key never stored.
        QCOMPARE(f->stored(QStringLiteral("Extension")), QStringLiteral("<absent>"));

        // The extension is kept although the folder picker is cancelled.
        f->prompts.inputAnswers = strings({ "txt" });
        form.PushButton3->click();
        QCOMPARE(f->stored(QStringLiteral("Extension")), QStringLiteral("txt"));
        // The picker starts at an empty folder while none is stored.
        QCOMPARE(f->prompts.folderStarts, QStringList { QString() });
        QCOMPARE(f->stored(QStringLiteral("LastFolder")), QStringLiteral("<absent>"));
        QVERIFY(form.fileListEntries().isEmpty());

        f->prompts.inputAnswers = strings({ "txt" });
        f->prompts.folderAnswers = QStringList { tree() };
        form.PushButton3->click();
        // Only .txt files: notes.txt at the top and d.txt two levels down.
        QCOMPARE(relativeToTree(form.fileListEntries()), strings({ "notes.txt", "sub/deeper/d.txt" }));
        QCOMPARE(f->stored(QStringLiteral("LastFolder")), tree());
        QCOMPARE(f->prompts.inputPresets.last(), QStringLiteral("txt"));
        // The hourglass is gone after the scan.
        QCOMPARE(form.MousePointer(), 0);

        // The picker opens where it was left, also for a new window.
        f.get()->form.reset();
        Form1 &again = open();
        // The empty extension is answered first. The tif answer then reaches the picker, which
        // must open at tree.
        f->prompts.inputAnswers = strings({ "" });
        again.PushButton3->click();
        f->prompts.inputAnswers = strings({ "tif" });
        again.PushButton3->click();
        QCOMPARE(f->prompts.folderStarts.last(), tree());
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void addAllListsTheTreeBreadthFirst_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        // tif also finds .tiff; names starting with "~" or "." are left out.
        QTest::newRow("tif") << "tif"
                             << strings({ "top.tif", "Top2.TIFF", "a-sub/a.tif", "sub/s.tif",
                                    "sub/deeper/d.tif" });
        QTest::newRow("a dot typed first")
            << ".tif" << strings({ "top.tif", "Top2.TIFF", "a-sub/a.tif", "sub/s.tif", "sub/deeper/d.tif" });
        // * adds the text files too, but still skips ~lock.tif and .hidden.tif.
        QTest::newRow("every file") << "*"
                                    << strings({ "notes.txt", "top.tif", "Top2.TIFF", "a-sub/a.tif",
                                           "sub/s.tif", "sub/deeper/d.tif", "sub/deeper/d.txt" });
        QTest::newRow("none") << "png" << QStringList();
    }

    void addAllListsTheTreeBreadthFirst()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        makeTree();
        Form1 &form = open(strings({ "already" }));
        f->prompts.inputAnswers = QStringList { extension };
        f->prompts.folderAnswers = QStringList { tree() };
        QList<int> pointers;
        QTimer watcher;
        // Records the pointer each time the scan lets events through.
        connect(&watcher, &QTimer::timeout, this, [&] { pointers.append(form.MousePointer()); });
        watcher.start(0);
        form.PushButton3->click();
        watcher.stop();
        // New entries follow the one already in the list.
        QCOMPARE(relativeToTree(form.fileListEntries()), strings({ "already" }) + expected);
        QVERIFY(!pointers.isEmpty());
        // Every recorded value is 11, so the hourglass showed throughout the scan.
        QVERIFY(pointers.count(11) == pointers.size()); // the hourglass while it scans
        QCOMPARE(form.MousePointer(), 0);
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void dropsAreRefusedWithoutFiles()
    {
        Form1 &form = open();
        auto *text = new QMimeData;
        // Plain text is refused even when it reads like a path.
        text->setText(QStringLiteral("/etc/passwd"));
        QVERIFY(!drop(form, text));
        auto *web = new QMimeData;
        // A URL that is not a local file is refused as well.
        web->setUrls({ QUrl(QStringLiteral("https://example.com/a.tif")) });
        QVERIFY(!drop(form, web));
        QVERIFY(form.fileListEntries().isEmpty());
        // drop() takes no ownership, so the test frees both objects.
        delete text;
        delete web;
    }

    void droppedFilesAndFolders()
    {
        makeTree();
        QVERIFY(QDir().mkpath(f->path(QStringLiteral("other/inner"))));
        QVERIFY(TestFiles::write(f->path(QStringLiteral("other/inner/o.png")), "x"));
        Form1 &form = open();
        const QString missing = f->path(QStringLiteral("gone.tif"));
        const QString text = tree() + QStringLiteral("/notes.txt");
        // notes.txt and the missing gone.tif go in without a check, and sub is dropped twice.
        std::unique_ptr<QMimeData> data(filesData({ text, missing, tree() + QStringLiteral("/sub"),
            f->path(QStringLiteral("other")), tree() + QStringLiteral("/sub") }));
        // A source that offers only to move the files still gets a copy drop.
        QVERIFY(drop(form, data.get(), Qt::CopyAction | Qt::MoveAction, Qt::MoveAction));
        // Files as they are, without a test; each folder with every file below it, once.
        const QStringList sub = strings({ "sub/s.tif", "sub/deeper/d.tif", "sub/deeper/d.txt" });
        // sub's files appear twice because sub was dropped twice, and other's file lies one level
        // down.
        QCOMPARE(relativeToTree(form.fileListEntries()),
            strings({ "notes.txt" }) + QStringList { missing } + sub
                + QStringList { f->path(QStringLiteral("other/inner/o.png")) } + sub);
        QVERIFY(f->prompts.messages.isEmpty());
    }

    void aWholeTreeDroppedWithALoopInIt()
    {
        makeTree();
        // back-to-top links the deepest folder back to the tree root.
        QVERIFY(QFile::link(tree(), tree() + QStringLiteral("/sub/deeper/back-to-top")));
        Form1 &form = open();
        std::unique_ptr<QMimeData> data(filesData({ tree() }));
        QVERIFY(drop(form, data.get()));
        // Each file appears once despite the loop, with hidden and ~ names left out, in
        // breadth-first order.
        QCOMPARE(relativeToTree(form.fileListEntries()),
            strings({ "notes.txt", "top.tif", "Top2.TIFF", "a-sub/a.tif", "sub/s.tif", "sub/deeper/d.tif",
                "sub/deeper/d.txt" }));
    }
};

QTEST_MAIN(TestForm1List)
#include "tst_form1_list.moc"
