// SPDX-License-Identifier: MIT
#include "consolehost.h"

#include "platform/console.h"

#include <cstdio>

ErrorConsole::ErrorConsole(bool withStatus)
    : m_withStatus(withStatus)
{ }

void ErrorConsole::writeLines(const QString &text)
{
    const QMutexLocker locker(&m_mutex);
    // Erasing first keeps the text from landing on the status line's characters; the status is
    // written again below the text, so it stays at the foot. The lock lets the run's threads share
    // one console.
    eraseStatus();
    // A trailing newline is added only when missing, so the status that follows always starts on a
    // fresh line.
    write(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    if (!m_status.isEmpty()) {
        write(m_status);
        m_statusLength = m_status.size();
    }
}

void ErrorConsole::setStatus(const QString &status)
{
    if (!m_withStatus)
        return;
    const QMutexLocker locker(&m_mutex);
    // A line longer than the terminal would wrap, and "\r" would then rewrite only its end.
    const int columns = platform::errorOutputColumns();
    // With 80 columns the status is cut to 79 characters. A column count of 1 or less leaves it
    // whole.
    m_status = columns > 1 ? status.left(columns - 1) : status;
    // Spaces rather than a terminal's erase code: every terminal and console understands them.
    QString text = QLatin1Char('\r') + m_status;
    // If the old status was 30 characters and the new one 25, five spaces blank the old tail, then
    // "\r" and the status are written again so the cursor ends after it.
    if (const qsizetype shorter = m_statusLength - m_status.size(); shorter > 0)
        text += QString(shorter, QLatin1Char(' ')) + QLatin1Char('\r') + m_status;
    write(text);
    m_statusLength = m_status.size();
}

void ErrorConsole::clearStatus()
{
    const QMutexLocker locker(&m_mutex);
    eraseStatus();
    m_status.clear();
}

void ErrorConsole::write(const QString &text)
{
    // The flush makes each line and status redraw show at once rather than when the buffer fills.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void ErrorConsole::eraseStatus()
{
    if (m_statusLength == 0)
        return;
    // Blanks exactly the characters last written and leaves the cursor at the line's start, ready
    // for the next text.
    write(QLatin1Char('\r') + QString(m_statusLength, QLatin1Char(' ')) + QLatin1Char('\r'));
    m_statusLength = 0;
}

ConsoleHost::ConsoleHost(const CommandLine::ConvertOptions &options, ErrorConsole &console)
    : m_options(options)
    , m_console(console)
{ }

QString ConsoleHost::applicationTitle() const
{
    return QStringLiteral("Wrenfield");
}

platform::Answer ConsoleHost::messageBox(
    const QString &text, platform::Buttons buttons, platform::Icon, const QString &title)
{
    // The boxes' texts break lines the Windows way.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_console.writeLines(QStringLiteral("wrenfield: %1: %2").arg(title, lines));
    // A Yes/No question gets No; every other set of buttons gets Ok.
    return buttons == platform::Buttons::YesNo ? platform::Answer::No : platform::Answer::Ok;
}
