// SPDX-License-Identifier: MIT
#pragma once

#include "core/conversion/helpers.h"
#include "core/main/settingsstore.h"
#include "fakes/fakeprompts.h"
#include "fakes/recordingshell.h"
#include "form1.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

// Helpers from a table; a helper missing from it comes from the program's own resources.
class TableHelperSource final : public Helpers::HelperSource
{
public:
    QHash<QString, QByteArray> bytes;
    QByteArray load(const Helpers::HelperFile &helper) override
    {
        const QString name = QString::fromUtf16(helper.fileName);
        if (bytes.contains(name))
            return bytes.value(name);
        return m_resources.load(helper);
    }

private:
    Helpers::ResourceHelperSource m_resources;
};

// A main window on fakes: its own settings file, program folder and temporary folder.
struct FormFixture
{
    QTemporaryDir dir;
    FakePrompts prompts;
    RecordingShell shell;
    TableHelperSource helpers;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Form1> form;
    // The draw behind the occasional opening of the home page: never 7 unless a test says.
    double randomDraw = 0.5;

    FormFixture() { settings = SettingsStore::openFile(dir.filePath(QStringLiteral("Wrenfield.conf"))); }

    QString programFolder() const { return dir.filePath(QStringLiteral("program")); }
    QString tempFolder() const { return dir.filePath(QStringLiteral("T")); }
    QString path(const QString &name) const { return dir.filePath(name); }

    Form1 &open()
    {
        QDir().mkpath(programFolder());
        QDir().mkpath(tempFolder());
        QFile::setPermissions(
            tempFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        form = std::make_unique<Form1>(Form1Services {
            prompts, shell, *settings, helpers, programFolder(), [this] { return randomDraw; } });
        const QString temp = tempFolder();
        form->conversionRun().setTempFolderProvider([temp] { return temp; });
        return *form;
    }

    QString stored(const QString &key) const { return settings->read(key, QStringLiteral("<absent>")); }
};
