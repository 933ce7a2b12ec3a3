// SPDX-License-Identifier: MIT
#include "core/errors/errortrap.h"

#include "platform/prompts.h"

QString composeErrorReport(const QString &description, const QString &location, int step)
{
    // The step number follows the location literal directly, which therefore has to end in a
    // space; "\r\n" follows the description but "\r\r" precedes the request.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ")
        + QString::number(step) + QStringLiteral("\r\r")
        + QStringLiteral("Please email screenshot of this message to ") + QString::fromUtf16(SupportAddress);
}

void showErrorReport(
    platform::Prompts &prompts, const QString &description, const QString &location, int step)
{
    prompts.messageBox(composeErrorReport(description, location, step), platform::Buttons::Ok,
        platform::Icon::Warning, QStringLiteral("Application Error"));
}

ErrorTrap::ErrorTrap(platform::Prompts &prompts, QString location)
    : m_prompts(prompts)
    , m_location(std::move(location))
{ }

void ErrorTrap::report(const RuntimeError &error)
{
    // Counted before the box is shown, so failures() already includes this report while the box
    // waits for OK.
    ++m_failures;
    showErrorReport(m_prompts, error.description(), m_location, m_step);
}
