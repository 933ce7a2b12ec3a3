// SPDX-License-Identifier: MIT
// The event procedures of the main window.
#include "core/addfolder/folderpicker.h"
#include "core/errors/errortrap.h"
#include "core/filelist/filelistmodel.h"
#include "core/main/conversions.h"
#include "core/main/settingsstore.h"
#include "core/samples/samplefiles.h"
#include "form1.h"
#include "platform/environment.h"
#include "platform/prompts.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

void Form1::PushButton2_Click()
{
    m_run.PushButton2_Click(*this);
}

void Form1::PushButton5_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton5_Click "));
    trap.run(100, [&] {
        Samples::LoadSampleFiles(*m_fileList, m_services.settings, m_services.prompts, m_services.shell,
            m_services.programFolder, m_applicationTitle);
    });
}

void Form1::PushButton6_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton6_Click "));
    QString start;
    trap.run(100, [&] { start = m_services.settings.read(QStringLiteral("LastFolderDot"), QString()); });
    QString folder;
    trap.run(100, [&] {
        folder
            = AddFolder::BrowseForFolder(m_services.prompts, QStringLiteral("Please select folder:"), start);
    });
    if (!trap.test(102, [&] { return !folder.isEmpty(); }))
        return;
    trap.run(104, [&] { m_services.settings.write(QStringLiteral("LastFolderDot"), folder); });
    if (trap.test(104, [&] { return folder.endsWith(platform::separator()); }))
        trap.run(108, [&] { Text1->setText(folder); });
    else
        trap.run(106, [&] { Text1->setText(folder + platform::separator()); });
}

void Form1::PushButton7_Click()
{
    ErrorTrap trap(m_services.prompts, QStringLiteral("in Plover2021/08/31.Form1.PushButton7_Click "));
    trap.run(100, [&] {
        m_services.prompts.messageBox(
            QStringLiteral("Make sure TIFF files are TIFF files and not PNG files (for "
                           "example) with a TIFF file extension."),
            platform::Buttons::Ok, platform::Icon::None, m_applicationTitle);
    });
}

void Form1::Option1_Click()
{
    writeSetting(QStringLiteral("Option1"), Conversions::booleanText(Option1->isChecked()));
    writeSetting(QStringLiteral("Option2"), Conversions::booleanText(Option2->isChecked()));
    Frame4->setEnabled(Option1->isChecked());
}

void Form1::Option2_Click()
{
    Option1_Click();
}

void Form1::Text1_Change()
{
    writeSetting(QStringLiteral("Text1"), Text1->text());
}

void Form1::Slider1_Change()
{
    Frame3->setTitle(QStringLiteral("BMP Quality = %1").arg(Slider1->value()));
    writeSetting(QStringLiteral("JPGQuality"), QString::number(Slider1->value()));
}

bool Form1::setOptionState(QRadioButton *option, bool checked)
{
    const bool changed = option->isChecked() != checked;
    if (checked) {
        option->setChecked(true); // the other one clears itself
        return changed;
    }
    // Exclusive options never clear the selected one themselves, but the stored pair may say
    // that neither is selected.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
    return changed;
}

void Form1::writeSetting(const QString &key, const QString &value)
{
    // The change procedures have no error trap: the store is a mirror of the window, and a
    // value that could not be written is written again at the next change. A box at every
    // keystroke would help nobody.
    try {
        m_services.settings.write(key, value);
    } catch (const RuntimeError &) { }
}

const FileList &Form1::files() const
{
    return *m_fileList;
}

bool Form1::option1() const
{
    return Option1->isChecked();
}

bool Form1::option2() const
{
    return Option2->isChecked();
}

QString Form1::outputFolderText() const
{
    return Text1->text();
}

int Form1::sliderValue() const
{
    return Slider1->value();
}

void Form1::setProgressValue(double value)
{
    m_progressValue = value;
    ProgressBar1->setValue(static_cast<int>(std::lround(value)));
}

void Form1::setProgressText(const QString &text)
{
    // The bar's format expands "%p", "%v" and "%m"; a file name is shown as it is.
    QString format = text;
    format.replace(QLatin1Char('%'), QStringLiteral("%%"));
    ProgressBar1->setFormat(format);
    ProgressBar1->setAccessibleName(text);
}

void Form1::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    if (pointer == 11)
        setCursor(Qt::WaitCursor);
    else if (pointer == 99 && m_handCursor)
        setCursor(*m_handCursor);
    else
        unsetCursor();
}
