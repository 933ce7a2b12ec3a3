// SPDX-License-Identifier: MIT
#include "core/errors/errortrap.h"
#include "fakes/fakeprompts.h"

#include <QTest>

class TestErrorTrap : public QObject
{
    Q_OBJECT

private slots:
    void reportTextIsExact()
    {
        const QString text = composeErrorReport(QStringLiteral("File not found"),
            QStringLiteral("in Plover2021/08/31.Form1.PushButton2_Click "), 192);
        QCOMPARE(text,
            QStringLiteral("File not found\r\nin Plover2021/08/31.Form1.PushButton2_Click at line 192\r\r"
                           "Please email screenshot of this message to support@wrenfield.example.com"));
        QVERIFY(composeErrorReport(QString(), QStringLiteral("in X "), 0)
                    .startsWith(QStringLiteral("\r\nin X at line 0\r\r")));
    }

    // Each run catches whatever its step throws and reports it through the prompts, then returns,
    // so the later steps still execute. failures() counts the reported steps: 100 and 104 here.
    // Every report uses the title "Application Error", the Warning icon and the Ok button.
    void failedStepsReportAndTheProcedureGoesOn()
    {
        FakePrompts prompts;
        ErrorTrap trap(prompts, QStringLiteral("in Plover2021/08/31.Form1.Form_Load "));
        QStringList done;
        trap.run(100, [&] { throw RuntimeError(53); });
        trap.run(102, [&] { done << QStringLiteral("102"); });
        trap.run(104, [&] { throw RuntimeError(13); });
        trap.run(106, [&] { done << QStringLiteral("106"); });

        QCOMPARE(done, (QStringList { QStringLiteral("102"), QStringLiteral("106") }));
        QCOMPARE(trap.failures(), 2);
        QCOMPARE(prompts.messages.size(), 2);
        QVERIFY(prompts.messages[0].text.startsWith(
            QStringLiteral("File not found\r\nin Plover2021/08/31.Form1.Form_Load at line 100\r\r")));
        QVERIFY(prompts.messages[1].text.startsWith(
            QStringLiteral("Type mismatch\r\nin Plover2021/08/31.Form1.Form_Load at line 104\r\r")));
        for (const FakePrompts::Message &m : prompts.messages) {
            QCOMPARE(m.title, QStringLiteral("Application Error"));
            QCOMPARE(m.icon, platform::Icon::Warning);
            QCOMPARE(m.buttons, platform::Buttons::Ok);
        }
    }

    // A condition that throws is reported and counts as true, so the caller enters its branch.
    // Plain false and true results pass through with no message, which leaves exactly one message,
    // for step 110.
    void failedConditionEntersItsBranch()
    {
        FakePrompts prompts;
        ErrorTrap trap(prompts, QStringLiteral("in P "));
        QVERIFY(trap.test(110, []() -> bool { throw RuntimeError(76); }));
        QVERIFY(!trap.test(112, [] { return false; }));
        QVERIFY(trap.test(114, [] { return true; }));
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY(prompts.messages[0].text.contains(QStringLiteral("Path not found\r\nin P at line 110")));
    }

    // Exceptions that are not RuntimeError still produce a report: std::bad_alloc becomes "Out of
    // memory", and a std::runtime_error keeps its own text as the description.
    void foreignExceptionsBecomeRuntimeErrors()
    {
        FakePrompts prompts;
        ErrorTrap trap(prompts, QStringLiteral("in P "));
        trap.run(120, [] { throw std::bad_alloc(); });
        trap.run(122, [] { throw std::runtime_error("disk on fire"); });
        QCOMPARE(prompts.texts().size(), 2);
        QVERIFY(prompts.texts()[0].startsWith(QStringLiteral("Out of memory\r\n")));
        QVERIFY(prompts.texts()[1].startsWith(QStringLiteral("disk on fire\r\n")));
    }

    // attempt hands the error back instead of showing it, and still records the step number, so
    // the caller decides whether to report it.
    void attemptLetsTheCallerChoose()
    {
        FakePrompts prompts;
        ErrorTrap trap(prompts, QStringLiteral("in P "));
        const auto error = trap.attempt(130, [] { throw RuntimeError(70); });
        QVERIFY(error);
        QCOMPARE(error->number(), 70);
        QCOMPARE(error->description(), QStringLiteral("Permission denied"));
        QCOMPARE(trap.step(), 130);
        QVERIFY(prompts.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "tst_errortrap.moc"
