// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/conversionrun.h"
#include "core/filelist/filelist.h"
#include "listview.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class SettingsStore;
class FileListModel;
namespace platform {
class Prompts;
class Shell;
} // namespace platform
namespace Helpers {
class HelperSource;
}

// What the main window works with. Tests hand in doubles and an isolated settings store.
struct Form1Services
{
    platform::Prompts &prompts;
    platform::Shell &shell;
    SettingsStore &settings;
    Helpers::HelperSource &helpers;
    QString programFolder; // the folder of the executable (Samples, HAND-M.CUR)
    // A number drawn uniformly from [0, 1) at each start; empty for the system's generator.
    std::function<double()> randomDraw;
};

// The main window: the file list, the output options, the quality slider, the progress bar
// and the buttons. Control names are the designer's names.
class Form1 : public QWidget, private RunHost, private ListViewEvents
{
    Q_OBJECT

public:
    explicit Form1(Form1Services services, QWidget *parent = nullptr);
    ~Form1() override;

    // The conversion run, for tests to reach its time limit and temporary folder.
    ConversionRun &conversionRun() { return m_run; }
    // The title of the message boxes shown without a title of their own.
    QString applicationTitle() const override { return m_applicationTitle; }
    // The window's mouse pointer: 0 default, 11 hourglass, 99 the hand (the default arrow
    // when no hand cursor was loaded).
    int MousePointer() const { return m_mousePointer; }
    // The hand cursor loaded at start-up, if any.
    const std::optional<QCursor> &handCursor() const { return m_handCursor; }
    // The address the home page opens at.
    static QString homePageAddress();
    // The title of the message boxes for a product title: words are cut from its end, at
    // least one, then more while it is longer than 40 characters; a title without a blank
    // stays whole.
    static QString applicationTitleFor(const QString &productTitle);
    // The file list's own pointer: 1 arrow, 99 the drag icon (while an entry is dragged).
    int listMousePointer() const { return m_listPointer; }
    // The progress bar's exact value (the bar itself shows it rounded).
    double progressValue() const { return m_progressValue; }
    // The file list.
    FileList &fileList();
    // The entries of the file list.
    QStringList fileListEntries() const;
    // Adds paths to the list as a drop of them would: files as they are, folders with every
    // file below them. Runs once the current event has been handled; drops that arrive while
    // one is being added wait their turn.
    void addPathsAsDropped(const QStringList &paths);
    // The reorder drag's state.
    bool DragFlag() const { return m_dragFlag; }

    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton5 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QPushButton *PushButton7 = nullptr;
    ListView *ListView1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QSlider *Slider1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

public slots:
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Slider1_Change();

public:
    // The file list's event procedures. Positions are in the list's own coordinates.
    void ListView1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position);
    void ListView1_ItemClick(int index);
    void ListView1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void ListView1_DblClick();
    // The drop itself: each path a file or a folder.
    void ListView1_OLEDragDrop(const QStringList &paths);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void createControls();
    void applyDesignedLook();
    // The Tab order, and the names and descriptions assistive tools announce.
    void orderTabStops();
    void describeControls();
    void connectSignals();
    void Form_Load();
    void SetApplicationTitle();
    void ApplySkin();
    void MaybeOpenHomePage();
    // The push buttons' and the surfaces' mouse-move procedures: the hand over a button, the
    // default pointer elsewhere, never while the hourglass shows.
    void pushButtonMouseMove();
    void surfaceMouseMove();
    void watchPointerMoves();
    void restoreOutputOptions(class ErrorTrap &trap);
    // Sets an option's state; checking one clears the other. Returns true when it changed.
    bool setOptionState(QRadioButton *option, bool checked);
    void writeSetting(const QString &key, const QString &value);
    // True while the window shows the hourglass: entries are then never taken out.
    bool busy() const { return m_mousePointer == 11; }
    void removeSelectedEntry();
    void setListPointer(int pointer);
    void processDrops();

    // ListViewEvents
    void listMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position) override;
    void listMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint position) override;
    void listMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint position) override;
    void listItemClick(int row) override;
    bool listKeyDown(int key, Qt::KeyboardModifiers shift) override;
    void listDblClick() override;
    bool listDragOver(const QMimeData &dragData) override;
    void listDragDrop(const QMimeData &dragData) override;

    // RunHost
    const FileList &files() const override;
    bool option1() const override;
    bool option2() const override;
    QString outputFolderText() const override;
    int sliderValue() const override;
    void setProgressValue(double value) override;
    void setProgressText(const QString &text) override;
    void setMousePointer(int pointer) override;
    platform::Prompts &prompts() override { return m_services.prompts; }

    Form1Services m_services;
    FileListModel *m_fileList = nullptr;
    ConversionRun m_run;
    QString m_applicationTitle;
    int m_mousePointer = 0;
    std::optional<QCursor> m_handCursor;
    int m_listPointer = 1;
    double m_progressValue = 0;
    // The reorder drag: the button is down on the list; the entry being moved (it follows
    // its text as it moves, and becomes invalid when the entry is removed).
    bool m_dragFlag = false;
    QPersistentModelIndex m_draggedEntry;
    // Drops waiting to be added, and whether one is being added now.
    QList<QStringList> m_pendingDrops;
    // The folder last chosen for "Add All TIFF File(s) In Folder".
    QString m_lastFolder;
    bool m_addingDrops = false;
    // Long jobs that let window events run (folder scans, drops): closing the window during
    // one ends the program at once.
    int m_longJobs = 0;
};
