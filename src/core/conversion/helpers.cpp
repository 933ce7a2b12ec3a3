// SPDX-License-Identifier: MIT
#include "core/conversion/helpers.h"

#include "core/errors/runtimeerror.h"
#include "platform/events.h"
#include "platform/filesystem.h"

#include <QResource>

namespace Helpers {

QByteArray ResourceHelperSource::load(const HelperFile &helper)
{
    // Straight from the resource, in one buffer of its size: reading it as a file would
    // unpack it once more into a buffer that grows as it reads.
    const QResource resource(QStringLiteral(":/helpers/") + QString::fromUtf16(helper.fileName));
    if (!resource.isValid())
        throw RuntimeError(
            326, QStringLiteral("Resource with identifier '%1' not found").arg(helper.resourceId));
    return resource.uncompressedData();
}

void DeployHelper(const QByteArray &data, const QString &path)
{
    platform::pumpEvents();
    // A file already under the name is not trusted as it is: a run that was ended mid-way
    // (window closed, session logged out) leaves its helpers behind, possibly half-written,
    // and an older version of the program leaves older ones. Run as found, either would spoil
    // every file of this run. So the file is compared with the bytes we carry and replaced,
    // atomically, whenever it differs.
    const platform::OsError error = platform::installExecutable(path, data);
    if (error.failed())
        throw RuntimeError::fromOs(error);
}

} // namespace Helpers
