// SPDX-License-Identifier: MIT
#include "platform/process.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace platform {
namespace {

class PosixChild final : public ChildProcess
{
public:
    explicit PosixChild(std::unique_ptr<QProcess> process)
        : m_process(std::move(process))
    { }

    ~PosixChild() override
    {
        // Neither wait for nor kill the child: QProcess would do one of the two.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->setParent(nullptr);
            QObject::connect(m_process.get(), &QProcess::finished, m_process.get(), &QObject::deleteLater);
            (void)m_process.release(); // deleted by its own finished signal
        }
    }

    bool waitForExit(int timeoutMs, const StopRequest *stop) override
    {
        if (m_process->state() == QProcess::NotRunning)
            return true;
        QEventLoop loop;
        QObject::connect(m_process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
        // The request comes from another thread: the connection queues the quit into this
        // thread's loop.
        if (stop)
            QObject::connect(stop, &StopRequest::stopRequested, &loop, &QEventLoop::quit);
        QTimer timeout;
        if (timeoutMs >= 0) {
            timeout.setSingleShot(true);
            QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
            timeout.start(timeoutMs);
        }
        // The child may have ended, or the stop been requested, between the test above and the
        // connections.
        if (m_process->state() != QProcess::NotRunning && !(stop && stop->requested()))
            loop.exec();
        return m_process->state() == QProcess::NotRunning;
    }

    int exitCode() const override
    {
        if (m_process->state() != QProcess::NotRunning)
            return StillRunning;
        if (m_process->exitStatus() == QProcess::CrashExit)
            return 128 + (m_process->exitCode() > 0 ? m_process->exitCode() : SIGKILL);
        return m_process->exitCode();
    }

    void terminate() override
    {
        if (m_process->state() == QProcess::NotRunning)
            return;
        // The child leads its own process group (see startProgram), so this also reaches the
        // tool that a script started. A polite signal first lets the tool remove its
        // temporary files; what does not end within a second is killed.
        const auto pid = static_cast<pid_t>(m_process->processId());
        if (pid > 0)
            ::kill(-pid, SIGTERM);
        if (!m_process->waitForFinished(1000)) {
            if (pid > 0)
                ::kill(-pid, SIGKILL);
            m_process->kill();
            m_process->waitForFinished(5000);
        } else if (pid > 0) {
            ::kill(-pid, SIGKILL); // the script ended; its tool may not have
        }
    }

private:
    std::unique_ptr<QProcess> m_process;
};

bool isScript(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QStringLiteral("bat") || suffix == QStringLiteral("cmd")
        || suffix == QStringLiteral("sh");
}

} // namespace

StartResult startProgram(
    const QString &file, const QString &parameters, const QString &folder, int windowStyle)
{
    Q_UNUSED(windowStyle);
    if (file.isEmpty() || file.contains(QChar(0)))
        return { 2, nullptr };
    const QFileInfo info(file);
    if (!info.exists())
        return { info.absoluteDir().exists() ? 2 : 3, nullptr };
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return { 3, nullptr };
    if (info.isDir())
        return { 5, nullptr };

    QString program;
    QStringList arguments;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    if (isScript(file)) {
        if (::access(native.constData(), R_OK) != 0)
            return { 5, nullptr };
        program = QStringLiteral("/bin/sh");
        arguments << info.absoluteFilePath();
    } else if (::access(native.constData(), X_OK) == 0) {
        program = info.absoluteFilePath();
    } else {
        return { 31, nullptr };
    }
    arguments << QProcess::splitCommand(parameters);

    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    // Console helpers: nothing to show and nothing to read. Letting them write into pipes
    // that nobody drains could block them.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, so that terminate() reaches whatever a script starts.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted(-1))
        return { 11, nullptr };
    return { 42, std::make_unique<PosixChild>(std::move(process)) };
}

} // namespace platform
