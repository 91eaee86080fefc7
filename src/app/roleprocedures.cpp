#include "roleprocedures.h"

RoleProcedures DefaultRoleProcedures()
{
    RoleProcedures procedures;
    return procedures;
}
