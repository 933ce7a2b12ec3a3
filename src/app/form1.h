// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/conversionrun.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class SettingsStore;
class ListViewFileList;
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
};

// The main window: the file list, the output options, the quality slider, the progress bar
// and the buttons. Control names are the designer's names.
class Form1 : public QWidget, private RunHost
{
    Q_OBJECT

public:
    explicit Form1(Form1Services services, QWidget *parent = nullptr);
    ~Form1() override;

    // The conversion run, for tests to reach its time limit and temporary folder.
    ConversionRun &conversionRun() { return m_run; }
    // The title of the message boxes shown without a title of their own.
    QString applicationTitle() const override { return m_applicationTitle; }
    // The window's mouse pointer: 0 default, 11 hourglass.
    int MousePointer() const { return m_mousePointer; }
    // The progress bar's exact value (the bar itself shows it rounded).
    double progressValue() const { return m_progressValue; }
    // The entries of the file list.
    QStringList fileListEntries() const;

    QPushButton *PushButton1 = nullptr;
    QPushButton *PushButton2 = nullptr;
    QPushButton *PushButton3 = nullptr;
    QPushButton *PushButton4 = nullptr;
    QPushButton *PushButton5 = nullptr;
    QPushButton *PushButton6 = nullptr;
    QPushButton *PushButton7 = nullptr;
    QTreeWidget *ListView1 = nullptr;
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
    void PushButton2_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();
    void Slider1_Change();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void applyDesignedLook();
    void connectSignals();
    void Form_Load();
    void SetApplicationTitle();
    void restoreOutputOptions(class ErrorTrap &trap);
    // Sets an option's state; checking one clears the other. Returns true when it changed.
    bool setOptionState(QRadioButton *option, bool checked);
    void writeSetting(const QString &key, const QString &value);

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
    std::unique_ptr<ListViewFileList> m_fileList;
    ConversionRun m_run;
    QString m_applicationTitle;
    int m_mousePointer = 0;
    double m_progressValue = 0;
};
