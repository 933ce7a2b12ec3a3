// SPDX-License-Identifier: MIT
#pragma once

#include "core/errors/runtimeerror.h"

#include <QString>
#include <new>
#include <optional>
#include <utility>

namespace platform {
class Prompts;
}

// The address that every error report asks the user to send a screenshot to.
inline constexpr char16_t SupportAddress[] = u"support@wrenfield.example.com";

// The text of an error report: the description, the procedure's location literal, the
// number of the step that failed and the request for a screenshot.
QString composeErrorReport(const QString &description, const QString &location, int step);

// Shows the error report as a warning box titled "Application Error" and waits for OK.
void showErrorReport(
    platform::Prompts &prompts, const QString &description, const QString &location, int step);

// The error trap of one guarded procedure. Each statement runs as a numbered step; a step
// that fails shows the uniform report and the procedure goes on with its next step
// ("resume next"). A condition whose test fails counts as true, so the procedure enters the
// branch that the condition guards.
class ErrorTrap
{
public:
    // location is the procedure's literal, such as "in Plover2021/08/31.Form1.Form_Load ".
    ErrorTrap(platform::Prompts &prompts, QString location);

    // Runs step number `step`. Returns false when it failed (the report has been shown).
    template<typename Statement> bool run(int step, Statement &&statement)
    {
        if (auto error = attempt(step, std::forward<Statement>(statement))) {
            report(*error);
            return false;
        }
        return true;
    }

    // Tests a condition as step number `step`. A test that fails is reported and counts as
    // true.
    template<typename Condition> bool test(int step, Condition &&condition)
    {
        bool result = true;
        run(step, [&] { result = static_cast<bool>(condition()); });
        return result;
    }

    // Runs step number `step` without reporting a failure: the caller looks at the error
    // (for the few procedures that treat some error numbers on their own) and may report it.
    template<typename Statement> std::optional<RuntimeError> attempt(int step, Statement &&statement)
    {
        m_step = step;
        try {
            statement();
            return std::nullopt;
        } catch (const RuntimeError &error) {
            return error;
        } catch (const std::bad_alloc &) {
            return RuntimeError(7);
        } catch (const std::exception &error) {
            return RuntimeError(51, QString::fromLocal8Bit(error.what()));
        }
    }

    // Shows the report for error at the current step.
    void report(const RuntimeError &error);

    // The number of the last step reached, 0 before the first.
    int step() const { return m_step; }
    // How many reports this trap has shown.
    int failures() const { return m_failures; }

private:
    platform::Prompts &m_prompts;
    QString m_location;
    int m_step = 0;
    int m_failures = 0;
};
