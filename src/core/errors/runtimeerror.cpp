// SPDX-License-Identifier: MIT
#include "core/errors/runtimeerror.h"

#include "platform/oserror.h"

// The number's standard description comes from platform::runtimeErrorText, and the two-argument
// constructor builds the rest.
RuntimeError::RuntimeError(int number)
    : RuntimeError(number, platform::runtimeErrorText(number))
{ }

// m_what is built from m_description only after that field is set, since members initialise in
// declaration order.
RuntimeError::RuntimeError(int number, QString description)
    : m_number(number)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{ }

RuntimeError RuntimeError::fromOs(const platform::OsError &error)
{
    return RuntimeError(error.number, error.description);
}
