// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

class QSettings;

// The program's per-user settings: text values under the application name "Kestrova" and the
// section "Wrenfield". Every read supplies a default; every write reaches the disk before it
// returns. A store file that cannot be parsed is kept aside as "<file>.damaged" and the store
// starts empty.
class SettingsStore
{
public:
    // The current user's store (the registry on Windows, ~/.config/Kestrova/Wrenfield.conf
    // on Linux).
    static std::unique_ptr<SettingsStore> openUserStore();
    // A store in a file of its own, for tests and benchmarks.
    static std::unique_ptr<SettingsStore> openFile(const QString &path);

    ~SettingsStore();
    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored text of key, or defaultText when the key is absent.
    QString read(const QString &key, const QString &defaultText) const;
    // Creates or replaces key and writes the store to disk. Throws RuntimeError when the
    // value could not be stored.
    void write(const QString &key, const QString &text);
    // Where the values live, for the README and for diagnostics.
    QString location() const;

private:
    explicit SettingsStore(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};
