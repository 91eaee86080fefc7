#pragma once

#include <QByteArray>
#include <QString>

// Resources compiled into the executable, found by kind and number as the skin, the installer
// and the windows ask for them.
namespace Res {

enum class Kind
{
    Png,
    Zip,
    Icon,
    Bitmap,
    // An icon as one PNG picture (icon/<id>.png), for the desktop's entries; drawn at build time.
    DesktopIcon
};

enum ResourceId : int
{
    IDR_ZIP_DEFAULTS = 269,
    IDI_MAIN_ICON = 273,
    IDB_KEY_BITMAP = 318,
};

// Qt resource path of resource `id` of `kind` (":/res/png/319.png"), whether or not it exists.
QString resourcePath(Kind kind, int id);

bool hasResource(Kind kind, int id);

// The resource's bytes; empty when there is no such resource.
QByteArray loadResource(Kind kind, int id);

} // namespace Res
