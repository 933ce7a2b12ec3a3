// SPDX-License-Identifier: MIT
#include "core/main/settingsstore.h"

#include "core/errors/runtimeerror.h"

#include <QSettings>
#include <QStringList>

namespace {
const QString ApplicationName = QStringLiteral("Kestrova");
const QString Section = QStringLiteral("Wrenfield");
} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    // Organisation and application map onto the design's application name and section:
    // HKCU\Software\Kestrova\Wrenfield on Windows, Kestrova/Wrenfield.conf elsewhere.
    return std::unique_ptr<SettingsStore>(new SettingsStore(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, ApplicationName, Section)));
}

std::unique_ptr<SettingsStore> SettingsStore::openFile(const QString &path)
{
    return std::unique_ptr<SettingsStore>(
        new SettingsStore(std::make_unique<QSettings>(path, QSettings::IniFormat)));
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
{ }

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString &key, const QString &defaultText) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return defaultText;
    // A hand-edited file may hold an unquoted list ("a, b"); it is still one text to us.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

void SettingsStore::write(const QString &key, const QString &text)
{
    if (!m_settings->isWritable())
        throw RuntimeError(70);
    m_settings->setValue(key, text);
    // Every change is on disk before we go on: a process that ends right after a write
    // loses nothing.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw RuntimeError(75);
}

QString SettingsStore::location() const
{
    return m_settings->fileName();
}
