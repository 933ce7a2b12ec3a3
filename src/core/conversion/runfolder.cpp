// SPDX-License-Identifier: MIT
#include "core/conversion/runfolder.h"

#include "core/conversion/helpers.h"
#include "core/conversion/runfiles.h"
#include "core/errors/errortrap.h"
#include "core/main/fileutils.h"

namespace RunFolder {

void prepare(ErrorTrap &trap, Helpers::HelperSource &helpers, const QString &folder)
{
    int step = 130;
    for (const Helpers::HelperFile &helper : Helpers::Table) {
        QByteArray bytes;
        // Without its bytes a helper is left as it is: the run then yields what it yields,
        // rather than a helper emptied on purpose.
        if (trap.run(step, [&] { bytes = helpers.load(helper); })) {
            const QString path = RunFiles::helper(folder, helper.fileName);
            trap.run(step + 2, [&] { Helpers::DeployHelper(bytes, path); });
        }
        step += 4;
    }
    // Scripts and answers left by a run that was ended mid-way: each is written afresh
    // before use, but never through whatever now stands under its name.
    trap.run(149, [&] {
        for (const QString &stale :
            { RunFiles::splitBatch(folder), RunFiles::convertBatch(folder), RunFiles::marker(folder),
                RunFiles::pageCountOutput(folder), RunFiles::converterErrors(folder) })
            Main::RemoveFile(stale);
    });
}

void clear(ErrorTrap &trap, const QString &folder)
{
    int cleanStep = 288;
    for (const Helpers::HelperFile &helper : Helpers::Table) {
        trap.run(cleanStep, [&] { Main::RemoveFile(RunFiles::helper(folder, helper.fileName)); });
        cleanStep += 2;
    }
    trap.run(298, [&] { Main::RemoveFile(RunFiles::convertBatch(folder)); });
    trap.run(300, [&] { Main::RemoveFile(RunFiles::splitBatch(folder)); });
    trap.run(301, [&] {
        for (const QString &answer : { RunFiles::marker(folder), RunFiles::pageCountOutput(folder),
                 RunFiles::converterErrors(folder) })
            Main::RemoveFile(answer);
    });
}

} // namespace RunFolder
