// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <span>

// The helper programs that the conversion run writes into its temporary folder.
namespace Helpers {

// One helper: the resource it is carried in and the name it gets in the temporary folder.
struct HelperFile
{
    int resourceId;
    const char16_t *fileName;
};

// In deployment order. "nconvert.exe" is our own converter, wrenfield-convert; the scripts
// know it by that name. The Windows build adds three library rows (jpeg62.dll, libtiff3.dll,
// zlib1.dll, resources 103 to 105) that tiffsplit.exe loads from its own folder; on POSIX
// the helpers use the system's libtiff, so those rows are not part of this table.
inline constexpr HelperFile Table[] = {
    { 101, u"nconvert.exe" },
    { 102, u"tiffsplit.exe" },
};

// Where the run gets the helpers' bytes from. The program reads its own resources; tests
// hand in doubles.
class HelperSource
{
public:
    virtual ~HelperSource() = default;
    // The bytes of one helper. Throws RuntimeError when the resource is missing.
    virtual QByteArray load(const HelperFile &helper) = 0;
};

// Reads the helpers from the resources linked into the program (":/helpers/<name>").
class ResourceHelperSource final : public HelperSource
{
public:
    QByteArray load(const HelperFile &helper) override;
};

// Makes the file at path hold exactly data, executable by its owner: an identical file is
// left alone, anything else under the name is replaced atomically. Throws RuntimeError when
// the file cannot be written.
void DeployHelper(const QByteArray &data, const QString &path);

} // namespace Helpers
