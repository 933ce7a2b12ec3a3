// SPDX-License-Identifier: MIT
// The file list's event procedures and the ways to fill it: the add-files dialog, the folder
// adder and drops.
#include "core/addfolder/folderfiles.h"
#include "core/addfolder/folderpicker.h"
#include "core/addfolder/getsubdirectories.h"
#include "core/errors/errortrap.h"
#include "core/filelist/filelistmodel.h"
#include "core/filelist/listappender.h"
#include "core/main/fileutils.h"
#include "core/main/settingsstore.h"
#include "cursorfile.h"
#include "form1.h"
#include "platform/environment.h"
#include "platform/prompts.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

// The key code that ListView1_KeyDown acts on; listKeyDown turns Qt::Key_Delete into it, so no
// other key removes an entry.
constexpr int DeleteKey = 46;
// The error number thrown inside PushButton1_Click's trap when the dialog reports too many files,
// so that case can be told apart from other errors by number.
constexpr int TooManyFilesError = 20476;

// Counts a long job for as long as it lives.
class LongJob
{
public:
    // Held as a const local for the whole of a scan or drop; the destructor runs during stack
    // unwinding as well, so m_longJobs drops back even when the job throws.
    explicit LongJob(int &count)
        : m_count(count)
    {
        ++m_count;
    }
    ~LongJob() { --m_count; }
    // Copying is deleted so one job can never be counted down twice.
    LongJob(const LongJob &) = delete;
    LongJob &operator=(const LongJob &) = delete;

private:
    int &m_count;
};

} // namespace

// ---- Removing, clearing and reordering entries

void Form1::removeSelectedEntry()
{
    // Nothing is taken out while the hourglass shows, nor from an empty list.
    if (busy() || m_fileList->count() == 0)
        return;
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    // The file list counts from 1 and the view's rows from 0, so the selected row 0 is entry 1.
    m_fileList->remove(row + 1);
    // The entry that moved into its place is selected, so Delete can be pressed again.
    if (m_fileList->count() > 0) {
        // The selection stays at the same row, or the new last one. Example: with 3 entries and
        // row 2 removed, count is 2 and min(2, 1) selects row 1.
        const QModelIndex next = m_fileList->index(std::min(row, m_fileList->count() - 1));
        ListView1->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    }
}

// The modifiers are ignored: Shift+Delete or Ctrl+Delete also removes the entry.
void Form1::ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode == DeleteKey)
        removeSelectedEntry();
}

void Form1::ListView1_DblClick()
{
    removeSelectedEntry();
}

void Form1::PushButton4_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton4_Click "));
    trap.run(100, [&] {
        // A clear asked for while a scan runs is ignored rather than queued.
        if (!busy())
            m_fileList->clear();
    });
}

void Form1::setListPointer(int pointer)
{
    m_listPointer = pointer;
    // Only 99 tries the drag icon; any other value, like a missing icon, restores the viewport's
    // usual pointer.
    if (pointer == 99) {
        // The drag icon is read afresh at every pick-up; without a readable one the pointer
        // keeps its usual look and the drag works all the same.
        if (const auto drag = loadCursorFile(m_services.programFolder + QStringLiteral("/drag.ico"))) {
            ListView1->viewport()->setCursor(*drag);
            return;
        }
    }
    ListView1->viewport()->unsetCursor();
}

void Form1::ListView1_MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    // Any button starts the reorder drag; ListView's press handler calls this before the view
    // updates its selection.
    m_dragFlag = true;
}

void Form1::ListView1_ItemClick(int)
{
    // The row argument is ignored: the entry is taken from the selection, which the view has
    // already updated by the time ListView calls this. With nothing selected the index is invalid
    // and moves do nothing.
    setListPointer(99);
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    m_draggedEntry = selected.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(selected.first());
}

void Form1::ListView1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, QPoint position)
{
    // Moving over the list clears the hand set over a button, except while the hourglass shows.
    if (!busy())
        setMousePointer(0);
    if (!m_dragFlag)
        return;
    const QModelIndex under = ListView1->indexAt(position);
    if (!under.isValid() || !m_draggedEntry.isValid())
        return;
    const int draggedIndex = m_draggedEntry.row() + 1;
    const int underIndex = under.row() + 1;
    const QString dragged = m_fileList->text(draggedIndex);
    const QString other = m_fileList->text(underIndex);
    // Swapping equal texts (the same entry, or two entries naming the same file) would change
    // nothing.
    if (dragged == other)
        return;
    // The texts are swapped rather than rows moved, so the dragged entry advances one place for
    // each row it passes. Example: dragging row 2 over row 3 swaps them and selects row 3, which
    // becomes the dragged entry for the next move.
    m_fileList->setText(draggedIndex, other);
    m_fileList->setText(underIndex, dragged);
    ListView1->selectionModel()->setCurrentIndex(under, QItemSelectionModel::ClearAndSelect);
    m_draggedEntry = QPersistentModelIndex(under);

    // Near the list's top or bottom edge (within one row) the list shows one more entry in
    // that direction, so the drag can go on past what is visible.
    const int rowHeight = std::max(1, ListView1->visualRect(under).height());
    // rowHeight is at least 1. Example: under row 4 (underIndex 5) near the top, row 3 is scrolled
    // into view; near the bottom, row 5 is, if the list holds at least 6 entries. Row 0 and the
    // last row have nothing beyond them.
    if (position.y() < rowHeight && underIndex - 1 > 0)
        ListView1->scrollTo(m_fileList->index(underIndex - 2));
    else if (position.y() >= ListView1->viewport()->height() - rowHeight
        && m_fileList->count() >= underIndex + 1)
        ListView1->scrollTo(m_fileList->index(underIndex));
}

void Form1::ListView1_MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    // Releasing any button ends the drag and gives the list its arrow back.
    m_dragFlag = false;
    setListPointer(1);
}

void Form1::listMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position)
{
    ListView1_MouseDown(button, shift, position);
}

void Form1::listMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint position)
{
    ListView1_MouseMove(buttons, shift, position);
}

void Form1::listMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position)
{
    ListView1_MouseUp(button, shift, position);
}

void Form1::listItemClick(int row)
{
    // Passed on counting from 1, like the file list.
    ListView1_ItemClick(row + 1);
}

bool Form1::listKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Returning false leaves every other key, such as the arrows, to the view's own handling.
    if (key != Qt::Key_Delete)
        return false;
    ListView1_KeyDown(DeleteKey, shift);
    return true;
}

void Form1::listDblClick()
{
    ListView1_DblClick();
}

// ---- "Add TIFF File(s)"

void Form1::PushButton1_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton1_Click "));
    const QString title = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
    const QString filter = QStringLiteral("TIFF Files (*.tif*)|*.tif*|");
    QString fileName;
    // attempt returns the error instead of reporting it, so the too-many-files case gets its own
    // message and every other error goes to trap.report.
    if (auto error = trap.attempt(112, [&] {
            const platform::OpenFilesResult result = m_services.prompts.openFiles(title, filter);
            if (result.tooManyFiles)
                throw RuntimeError(TooManyFilesError);
            fileName = result.fileName;
        })) {
        if (error->number() == TooManyFilesError) {
            m_services.prompts.messageBox(QStringLiteral("You've selected too many files to add.\r\r"
                                                         "Please try adding via the \"Add All\" button."),
                platform::Buttons::Ok, platform::Icon::None, m_applicationTitle);
            return;
        }
        trap.report(*error);
    }
    // Reached after a reported error as well; fileName is then still empty and nothing is added.
    if (trap.test(114, [&] { return fileName.isEmpty(); }))
        return;
    QStringList parts;
    // One selected file gives one part, its full path; several give the folder first, then each
    // file name. Example: folder, a.tif, b.tif gives 3 parts, and the loop builds
    // folder+separator+a.tif and folder+separator+b.tif.
    trap.run(116, [&] { parts = fileName.split(QChar(0)); });
    if (trap.test(118, [&] { return parts.size() - 1 == 0; })) {
        QString path;
        trap.run(120, [&] { path = parts.at(0); });
        trap.run(122, [&] { m_fileList->add(path); });
        return;
    }
    if (!trap.test(124, [&] { return parts.size() - 1 >= 1; }))
        return;
    qsizetype first = 0;
    qsizetype last = -1;
    trap.run(126, [&] { first = 1; });
    trap.run(128, [&] { last = parts.size() - 1; });
    ListAppender out(*m_fileList);
    for (qsizetype i = first; i <= last; ++i) { // (134)
        QString path;
        trap.run(136, [&] { path = parts.at(0) + platform::separator() + parts.at(i); });
        trap.run(138, [&] { path = Main::CleanPath(path); });
        trap.run(140, [&] { out.add(path); });
    }
}

// ---- "Add All TIFF File(s) In Folder"

void Form1::PushButton3_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton3_Click "));
    SettingsStore &settings = m_services.settings;
    QString extension;
    trap.run(100, [&] {
        extension = m_services.prompts.inputBox(QStringLiteral("Enter file extension to load:\r\r(* for all "
                                                               "files, txt for all txt files, doc for all "
                                                               "doc files, etc.)"),
            m_applicationTitle, settings.read(QStringLiteral("Extension"), QStringLiteral("tif")));
    });
    // An empty answer stops here, before the extension is stored.
    if (trap.test(102, [&] { return extension.isEmpty(); }))
        return;
    trap.run(104, [&] { settings.write(QStringLiteral("Extension"), extension); });

    QString folder;
    trap.run(106, [&] {
        // The last folder is read from the settings again at each click, so a value written
        // elsewhere is the one the picker starts at.
        m_lastFolder = settings.read(QStringLiteral("LastFolder"), QString());
        folder = AddFolder::BrowseForFolder(
            m_services.prompts, QStringLiteral("Please select folder:"), m_lastFolder);
    });
    if (trap.test(108, [&] { return folder.isEmpty(); }))
        return;
    trap.run(110, [&] { m_lastFolder = folder; });
    trap.run(112, [&] { settings.write(QStringLiteral("LastFolder"), m_lastFolder); });

    // Counted until the function returns, so closing the window during the scan below ends the
    // program.
    const LongJob job(m_longJobs);
    trap.run(118, [&] { setMousePointer(11); });
    AddFolder::FolderCollection folders;
    trap.run(120, [&] { folders.append(folder + platform::separator()); });
    trap.run(122, [&] { AddFolder::GetSubDirectories2016(folders, true, m_services.prompts); });
    {
        ListAppender out(*m_fileList);
        AddFolder::addFolderFiles(trap, folders, AddFolder::patternForExtension(extension), out);
    }
    trap.run(142, [&] { setMousePointer(0); });
}

// ---- Drag and drop

bool Form1::listDragOver(const QMimeData &dragData)
{
    // Only a list of files may be dropped: text, pictures or web addresses show "no drop".
    if (!dragData.hasUrls())
        return false;
    const QList<QUrl> urls = dragData.urls();
    // One local file among the URLs is enough to accept; listDragDrop later skips the non-local
    // ones.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl &url) { return url.isLocalFile(); });
}

void Form1::listDragDrop(const QMimeData &dragData)
{
    QStringList paths;
    const QList<QUrl> urls = dragData.urls();
    paths.reserve(urls.size());
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    addPathsAsDropped(paths);
}

void Form1::addPathsAsDropped(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Only the first waiting drop schedules the timer. Example: two drops arriving before it fires
    // leave 2 entries and one timer, and processDrops adds both in order; drops arriving while it
    // runs are taken by its loop.
    m_pendingDrops.append(paths);
    // The drop is added once the drop event has returned: the file manager that sent it
    // waits for that answer, and a scan may take a while.
    if (!m_addingDrops && m_pendingDrops.size() == 1)
        QTimer::singleShot(0, this, &Form1::processDrops);
}

void Form1::processDrops()
{
    // Adding lets window events run, so a timer call arriving during a drop must not start a
    // second loop.
    if (m_addingDrops)
        return;
    m_addingDrops = true;
    while (!m_pendingDrops.isEmpty())
        ListView1_OLEDragDrop(m_pendingDrops.takeFirst());
    m_addingDrops = false;
}

void Form1::ListView1_OLEDragDrop(const QStringList &paths)
{
    const LongJob job(m_longJobs);
    ListAppender out(*m_fileList);
    // Folders are added with every file below them, whatever its extension.
    AddFolder::addDroppedPaths(paths, QStringLiteral("*.*"), out, m_services.prompts);
}
