#include "roleprocedures.h"

#include "update/updatefinish.h"

RoleProcedures DefaultRoleProcedures()
{
    RoleProcedures procedures;
    procedures.finishUpdate = [](const QString& targetPath) {
        FinishUpdate(targetPath);
    };
    return procedures;
}
