// SPDX-License-Identifier: MIT
#include "core/conversion/helpers.h"

#include "core/errors/runtimeerror.h"
#include "core/main/fileutils.h"
#include "platform/events.h"
#include "platform/filesystem.h"

#include <QFile>

namespace Helpers {

QByteArray ResourceHelperSource::load(const HelperFile &helper)
{
    QFile resource(QStringLiteral(":/helpers/") + QString::fromUtf16(helper.fileName));
    if (!resource.open(QIODevice::ReadOnly))
        throw RuntimeError(
            326, QStringLiteral("Resource with identifier '%1' not found").arg(helper.resourceId));
    return resource.readAll();
}

void DeployHelper(const QByteArray &data, const QString &path)
{
    platform::pumpEvents();
    if (Main::FileExists(path))
        return;
    const platform::OsError error = platform::writeExecutable(path, data);
    // Someone else wrote it between the test and the write: theirs stays, as if it had been
    // there before.
    if (error.failed() && error.number != 58)
        throw RuntimeError::fromOs(error);
}

} // namespace Helpers
