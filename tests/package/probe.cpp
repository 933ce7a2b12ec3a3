// SPDX-License-Identifier: MIT
// A test driver loaded into the installed program with LD_PRELOAD (test-package.sh): it works
// the real window through the widgets' public interface, as a user would, and writes what it
// saw to a report, so the package test needs neither a screen nor a build of the window.
//
// WRENFIELD_PROBE_SCRIPT holds one step per line:
//   expect-entries N   wait until the file list holds N entries
//   dump               report every entry of the file list ("entry<TAB>text")
//   type TEXT          put TEXT into the window's text box
//   click CAPTION      click the button or option with that caption
//   answer BUTTON      wait for a message box, report its text ("message<TAB>text"), press BUTTON
//   quit               close the window
// The report goes to WRENFIELD_PROBE_REPORT; a step that does not happen within
// WRENFIELD_PROBE_TIMEOUT seconds (default 60) ends the process with exit code 3.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class Probe : public QObject
{
public:
    Probe()
        : QObject(qApp)
        , m_steps(qEnvironmentVariable("WRENFIELD_PROBE_SCRIPT").split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        , m_report(qEnvironmentVariable("WRENFIELD_PROBE_REPORT"))
        , m_timeoutMs(qEnvironmentVariableIntValue("WRENFIELD_PROBE_TIMEOUT") * 1000)
    {
        if (m_timeoutMs <= 0)
            m_timeoutMs = 60000;
        if (!m_report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("cannot write the report: ") + m_report.errorString());
        // The timer also fires inside the window's own loops (a run, a message box).
        connect(&m_timer, &QTimer::timeout, this, &Probe::tick);
        m_timer.start(50);
        m_clock.start();
    }

private:
    void report(const QString &key, const QString &value)
    {
        m_report.write((key + QLatin1Char('\t') + value + QLatin1Char('\n')).toUtf8());
        m_report.flush();
    }

    [[noreturn]] void fail(const QString &why)
    {
        report(QStringLiteral("failed"), why);
        dump(); // what the list held, to tell why
        std::fprintf(stderr, "probe: %s\n", qPrintable(why));
        std::_Exit(3);
    }

    QWidget *window() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Wrenfield")
                && !qobject_cast<QMessageBox *>(widget))
                return widget;
        }
        return nullptr;
    }

    QAbstractItemModel *list() const
    {
        QWidget *form = window();
        const auto *view = form ? form->findChild<QAbstractItemView *>() : nullptr;
        return view ? view->model() : nullptr;
    }

    void dump()
    {
        const QAbstractItemModel *model = list();
        for (int row = 0; model && row < model->rowCount(); ++row)
            report(QStringLiteral("entry"), model->index(row, 0).data().toString());
    }

    // Runs the current step; false while it waits for something to happen.
    bool runStep(const QString &step)
    {
        const QString command = step.section(QLatin1Char(' '), 0, 0);
        const QString argument = step.section(QLatin1Char(' '), 1);
        QWidget *form = window();
        if (!form)
            return false;
        if (command == QStringLiteral("expect-entries")) {
            const QAbstractItemModel *model = list();
            return model && model->rowCount() == argument.toInt();
        }
        if (command == QStringLiteral("dump")) {
            dump();
            return true;
        }
        if (command == QStringLiteral("type")) {
            auto *box = form->findChild<QLineEdit *>();
            if (!box)
                fail(QStringLiteral("no text box"));
            box->setText(argument);
            return true;
        }
        if (command == QStringLiteral("click")) {
            for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
                if (button->text() == argument) {
                    // Queued: the click may run a whole conversion, and this timer must be
                    // free to fire inside it.
                    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
                    return true;
                }
            }
            fail(QStringLiteral("no button ") + argument);
        }
        if (command == QStringLiteral("answer")) {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return false;
            report(QStringLiteral("message"), box->text());
            for (QAbstractButton *button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == argument) {
                    button->click();
                    return true;
                }
            }
            fail(QStringLiteral("no button ") + argument + QStringLiteral(" in the message box"));
        }
        if (command == QStringLiteral("quit")) {
            report(QStringLiteral("done"), QString());
            form->close();
            return true;
        }
        fail(QStringLiteral("unknown step ") + step);
    }

    void tick()
    {
        if (m_busy)
            return;
        m_busy = true;
        while (m_next < m_steps.size()) {
            if (!runStep(m_steps[m_next])) {
                if (m_clock.elapsed() > m_timeoutMs)
                    fail(QStringLiteral("timed out at: ") + m_steps[m_next]);
                break;
            }
            ++m_next;
            m_clock.restart();
        }
        m_busy = false;
    }

    QStringList m_steps;
    QFile m_report;
    int m_timeoutMs;
    qsizetype m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

void startProbe()
{
    if (qEnvironmentVariableIsEmpty("WRENFIELD_PROBE_SCRIPT"))
        return;
    // Once the event loop runs: the window does not exist yet while QApplication is made.
    QTimer::singleShot(0, qApp, [] { new Probe; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
