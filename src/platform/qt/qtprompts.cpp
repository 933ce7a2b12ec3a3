// SPDX-License-Identifier: MIT
#include "platform/qt/qtprompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(Icon icon)
{
    switch (icon) {
    case Icon::None:
        return QMessageBox::NoIcon;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// "TIFF Files (*.tif*)|*.tif*|" -> "TIFF Files (*.tif*) (*.tif*)": description and pattern
// pairs separated by "|", as the native dialog takes them.
QString toQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            continue;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A description that already names its patterns, as "TIFF Files (*.tif*)" does, is
        // shown as it is; Qt reads the patterns from its last parentheses.
        const QString named = QStringLiteral("(") + patterns + QLatin1Char(')');
        filters << (parts[i].endsWith(named) ? parts[i] : parts[i] + QLatin1Char(' ') + named);
    }
    return filters.join(QStringLiteral(";;"));
}

// Message texts break lines as Windows message boxes do: CR LF, or a lone CR, starts a new
// line. Qt breaks only at LF.
QString displayText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QtPrompts::QtPrompts(QWidget *owner)
    : m_owner(owner)
{ }

Answer QtPrompts::messageBox(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    QMessageBox box(toQtIcon(icon), title, displayText(text),
        buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, m_owner);
    const int result = box.exec();
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

QString QtPrompts::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    bool ok = false;
    const QString answer
        = QInputDialog::getText(m_owner, title, displayText(prompt), QLineEdit::Normal, preset, &ok);
    return ok ? answer : QString();
}

OpenFilesResult QtPrompts::openFiles(const QString &title, const QString &filter)
{
    const QStringList files = QFileDialog::getOpenFileNames(m_owner, title, QString(), toQtFilter(filter));
    OpenFilesResult result;
    if (files.isEmpty())
        return result;
    QString fileName;
    if (files.size() == 1) {
        fileName = QDir::toNativeSeparators(files.first());
    } else {
        fileName = QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath());
        for (const QString &file : files)
            fileName += QChar(0) + QFileInfo(file).fileName();
    }
    // Qt hands back any number of files, so a selection never overflows here (a native
    // dialog with a fixed buffer reports tooManyFiles instead).
    result.fileName = fileName;
    return result;
}

QString QtPrompts::browseForFolder(const QString &prompt, const QString &startFolder)
{
    QString folder
        = QFileDialog::getExistingDirectory(m_owner, prompt, startFolder, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return {};
    // cleanPath drops a trailing separator except on a root ("/", "C:/"), which is the form
    // the callers expect.
    folder = QDir::toNativeSeparators(QDir::cleanPath(folder));
    return folder;
}

} // namespace platform
