// SPDX-License-Identifier: MIT
#include "core/main/settingsstore.h"

#include "core/errors/runtimeerror.h"
#include "platform/filesystem.h"

#include <QSettings>
#include <QStringList>

namespace {
const QString ApplicationName = QStringLiteral("Kestrova");
const QString Section = QStringLiteral("Wrenfield");
} // namespace

namespace {

// Qt never writes over a settings file it could not parse, so a damaged file would keep every
// later change from being stored, at every start. It is moved aside, under the same name with
// ".damaged" added (where the user can still look at it), and the store starts afresh.
template<typename Open> std::unique_ptr<QSettings> openReadable(Open open)
{
    std::unique_ptr<QSettings> settings = open();
    settings->allKeys(); // the file is read, and its status known, at the first look
    if (settings->status() != QSettings::FormatError || settings->fileName().isEmpty())
        return settings;
    const QString file = settings->fileName();
    settings.reset();
    const QString aside = file + QStringLiteral(".damaged");
    platform::deleteFile(aside);
    platform::renameFile(file, aside);
    return open();
}

} // namespace

std::unique_ptr<SettingsStore> SettingsStore::openUserStore()
{
    // Organisation and application map onto the design's application name and section:
    // HKCU\Software\Kestrova\Wrenfield on Windows, Kestrova/Wrenfield.conf elsewhere.
    return std::unique_ptr<SettingsStore>(new SettingsStore(openReadable([] {
        return std::make_unique<QSettings>(
            QSettings::NativeFormat, QSettings::UserScope, ApplicationName, Section);
    })));
}

std::unique_ptr<SettingsStore> SettingsStore::openFile(const QString &path)
{
    return std::unique_ptr<SettingsStore>(new SettingsStore(
        openReadable([&path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); })));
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
