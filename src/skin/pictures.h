#pragma once

#include <QImage>

// The skin's PNG pictures by number (src/res/png/<id>.png), loaded with loadPicture() or
// PictureButton::loadStateImages(). Normal, hover and pressed are the three faces of a button; the
// hover face is drawn from its picture brightened.
namespace Pictures {

enum PictureId : int
{
    // Main window title strip: left end with the game's name, middle tile, right end.
    TitleMiddle = 172,
    TitleLeft = 203,
    TitleRight = 206,

    // Main window title-bar buttons (the pressed picture of each is its normal picture).
    CloseNormal = 207,
    CloseHover = 208,
    ClosePressed = 227,
    MaximiseNormal = 220,
    MaximiseHover = 213,
    MaximisePressed = 228,
    RestoreNormal = 221,
    RestoreHover = 217,
    RestorePressed = 229,
    MinimiseNormal = 209,
    MinimiseHover = 210,
    MinimisePressed = 230,
    ServerNormal = 211,
    ServerHover = 212,
    ServerPressed = 231,
    BossKeyNormal = 223,
    BossKeyHover = 215,
    BossKeyPressed = 233,
    FullScreenNormal = 224,
    FullScreenHover = 214,
    FullScreenPressed = 234,
    RefreshNormal = 226,
    RefreshHover = 219,
    RefreshPressed = 236,
    ClearCacheNormal = 252,
    ClearCacheHover = 253,
    ClearCachePressed = 261,

    // Busy overlay: the 1 x 1 mask tile and the four animation frames, in order.
    OverlayMask = 275,
    BusyFrame1 = 276,
    BusyFrame2 = 277,
    BusyFrame3 = 278,
    BusyFrame4 = 279,

    // Message box.
    MessageBoxBackground = 304,
    MessageBoxInputBackground = 305, // 256 x 140, with the input line's well
    MessageBoxOkNormal = 314,
    MessageBoxOkLit = 313, // hover and pressed
    MessageBoxCancelNormal = 312,
    MessageBoxCancelLit = 311, // hover and pressed
    MessageBoxClose = 316,     // all three faces

    // Launcher picture and the login panel's round buttons (palette pictures).
    Launcher = 319,
    PanelMinimiseNormal = 320,
    PanelMinimiseHover = 321,
    PanelMinimisePressed = 322,
    PanelCloseNormal = 323,
    PanelCloseHover = 324,
    PanelClosePressed = 325,
};

} // namespace Pictures

// Picture `id` from the executable's PNG resources, in the premultiplied format drawing is
// quickest with; a null image when the resource is missing, empty or not a PNG (it draws nothing).
// Where `devicePixelRatio` is above 1 the picture drawn at twice the size (<id>@2x.png) is taken
// when there is one, marked with device pixel ratio 2: its size in device-independent pixels
// (deviceIndependentSize()) is the 1x picture's, so it draws at the same places and sizes, finer.
QImage loadPicture(int id, qreal devicePixelRatio);

// The same for the highest device pixel ratio of the application's screens.
QImage loadPicture(int id);

// The @2x picture's resource path beside the 1x one (":/res/png/203@2x.png").
QString hiDpiPicturePath(int id);
